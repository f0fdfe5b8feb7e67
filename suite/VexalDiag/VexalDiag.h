#pragma once

// The suite's diagnostics library, as its callers see it. Lines are written
// only for modules listed in the environment variable VEXAL_LOG
// (comma-separated numbers, or "all"), to the file named by VEXAL_LOG_FILE
// or else to standard error. Safe for concurrent callers: each call writes
// one whole line.

extern "C" {

enum vexalLogLevel {
    vexalLogInfo = 0,
    vexalLogWarning = 1,
    vexalLogError = 2,
};

// True when lines of `module` are written. Cheap: test it before computing
// any argument of the message.
bool isVexalLogEnabled(int module);

// Formats one line and writes it with the time, level, `file` and `line`.
// `format` follows the Microsoft printf rules: %s takes a UTF-8 string and
// %S (also %ls, %ws) a UTF-16 string (const char16_t*); %C takes a UTF-16
// character; with "h" (%hs, %hS, %hC) both are narrow. %n is not supported
// and prints nothing.
void VexalLogPrintAll(int module, vexalLogLevel level, const char* file, int line, const char* format, ...);
}
