#pragma once

#include <string>

// What one check of `ZeltGateWay doctor` found: the part of the set-up it
// looked at, how that stands, what it saw (or what is wrong) and the command
// that puts it right (for information: the command that would change it).
struct finding {
    enum class verdict {
        ok,
        information,  // worth knowing, but nothing the suite needs
        problem,
    };

    std::string subject;  // "LibreOffice", "gateway port", ...
    verdict state = verdict::problem;
    std::string detail;  // one line
    std::string fix;     // a command to type; empty when ok

    bool is_problem() const { return state == verdict::problem; }
};

inline finding in_order(std::string subject, std::string detail) {
    return {std::move(subject), finding::verdict::ok, std::move(detail), {}};
}

inline finding wrong(std::string subject, std::string detail, std::string fix) {
    return {std::move(subject), finding::verdict::problem, std::move(detail), std::move(fix)};
}

inline finding for_information(std::string subject, std::string detail, std::string command) {
    return {std::move(subject), finding::verdict::information, std::move(detail), std::move(command)};
}
