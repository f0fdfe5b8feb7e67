#pragma once

#include <ctime>
#include <string>

#include "platform/result/result.h"

// The per-user file the collector keeps:
// ${XDG_STATE_HOME:-$HOME/.local/state}/zentrik/analytics.log.
std::string analytics_log_path();

// "<UTC time as 2026-12-17T02:40:00Z> <payload>" and a line end.
std::string analytics_line(std::time_t when, const std::string& payload);

// Appends `line` to the file at `path` in one write, creating the file
// (0600) and its folder (0700) when needed, so collectors running at the
// same time never mix their lines.
platform::result<void> append_line(const std::string& path, const std::string& line);
