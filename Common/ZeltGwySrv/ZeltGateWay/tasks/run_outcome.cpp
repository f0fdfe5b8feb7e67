/*
 * Collects failures and stored PDFs in the order they were added. It formats them as lines for
 * standard error and for the failure box, and holds the cancelled flag.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/run_outcome.h"

#include <utility>

#include "platform/text/escape_controls.h"

void run_outcome::add_failure(std::string label, std::string cause) {
    failures_.push_back({std::move(label), std::move(cause)});
}

void run_outcome::add_stored(std::string text, std::string file) {
    stored_.push_back({std::move(text), std::move(file)});
}

std::vector<std::string> run_outcome::error_lines() const {
    std::vector<std::string> lines;
    // The whole line is escaped for the terminal. For example, label "Doc (7)" with cause "not
    // found" gives "ZeltGateWay: Doc (7): not found".
    for (const failure& f : failures_)
        lines.push_back("ZeltGateWay: " +
                        platform::escape_controls(f.label.empty() ? f.cause : f.label + ": " + f.cause));
    return lines;
}

std::vector<std::string> run_outcome::failure_lines() const {
    std::vector<std::string> lines;
    for (const failure& f : failures_)
        lines.push_back(f.label.empty() ? "The link was not run: " + f.cause : f.label + ": " + f.cause);
    return lines;
}

std::string run_outcome::stored_all_the_same() const {
    // An empty result when nothing was stored leaves nothing under the failure lines.
    return stored_.empty() ? std::string() : "Stored all the same:\n" + stored_text();
}

std::string run_outcome::stored_text() const {
    std::string text;
    for (const stored_pdf& pdf : stored_)
        text += (text.empty() ? "" : "\n") + pdf.text;
    return text;
}
