#pragma once

#include <string>

// What one check of `ZeltGateWay doctor` found: the part of the set-up it
// looked at, whether that is in order, what it saw (or what is wrong) and,
// when something is wrong, the command that puts it right.
struct finding {
    std::string subject;  // "LibreOffice", "gateway port", ...
    bool ok = false;
    std::string detail;  // one line
    std::string fix;     // a command to type; empty when ok
};

inline finding in_order(std::string subject, std::string detail) {
    return {std::move(subject), true, std::move(detail), {}};
}

inline finding wrong(std::string subject, std::string detail, std::string fix) {
    return {std::move(subject), false, std::move(detail), std::move(fix)};
}
