#pragma once

#include <string>
#include <vector>

// What a link run did, for the person at its end: each document that
// failed with its cause (in words, with the next step where one fits),
// each PDF stored, and whether the person cancelled. Texts are UTF-8.
class run_outcome {
public:
    // A PDF the run stored: "NAME (LIBRARY!NUMBER.VERSION)" or the local
    // path, and the file that Open shows.
    struct stored_pdf {
        std::string text;
        std::string file;
    };

    // `label` names the document ("NAME (ID)", or the id as given); an
    // empty label stands for the link as a whole.
    void add_failure(std::string label, std::string cause);
    void add_stored(std::string text, std::string file);
    void set_cancelled() { cancelled_ = true; }

    bool cancelled() const { return cancelled_; }
    bool has_failures() const { return !failures_.empty(); }
    const std::vector<stored_pdf>& stored() const { return stored_; }

    // One line per failure for standard error:
    // "ZeltGateWay: NAME (ID): CAUSE", or "ZeltGateWay: CAUSE" for the link.
    std::vector<std::string> error_lines() const;

    // The failure box's lines, one per failure: "NAME (ID): CAUSE", or
    // "The link was not run: CAUSE".
    std::vector<std::string> failure_lines() const;

    // What follows them in the box: what was stored all the same, or "".
    std::string stored_all_the_same() const;

    // The stored PDFs, one per line.
    std::string stored_text() const;

private:
    struct failure {
        std::string label;
        std::string cause;
    };

    std::vector<failure> failures_;
    std::vector<stored_pdf> stored_;
    bool cancelled_ = false;
};
