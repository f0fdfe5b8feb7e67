#pragma once

#include <cstdio>

// `ZeltGateWay doctor`: runs every check and prints one line per check to
// `out` ("ok" or "PROBLEM", the subject, what it found), under each
// problem the command that fixes it, and a last line with the count.
// True when everything is in order.
bool run_doctor(std::FILE* out);
