#pragma once

#include <string>

// The last line that is not empty in the log at `path`, or "" when there is
// none or the log cannot be read: what a program that ended early (the
// server at its start, a worker before it was ready) said last, which is
// why.
std::string last_said(const std::string& path);
