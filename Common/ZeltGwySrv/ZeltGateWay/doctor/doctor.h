#pragma once

#include <cstdio>

// `ZeltGateWay doctor`: runs every check and prints one line per check to
// `out` ("ok", "info" or "PROBLEM", the subject, what it found), under each
// problem the command that fixes it (under information, the command that
// would change it), and a last line with the count of problems.
// True when no check found a problem.
bool run_doctor(std::FILE* out);
