#pragma once

#include <string_view>

// The debugger output of the suite's components: fixed texts for the
// developer, never part of the gateway log. Each call writes `text` and a
// line break to standard error in one write, so lines of several threads
// never mix; under systemd they reach the journal, in a terminal the
// screen. A failed write is dropped: there is nowhere else to report it.
void debugger_output(std::string_view text);
