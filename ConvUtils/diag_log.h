#pragma once

#include "suite/VexalDiag/VexalDiag.h"

// The module number of every diagnostics line of the gateway.
inline constexpr int diag_module = 85;

// Writes one diagnostics line at `level` (0 information, 1 warning,
// 2 error) with the calling file and line. The format follows the
// Microsoft printf rules (%S takes a UTF-16 string). When logging is off
// the arguments are not evaluated, so building them costs nothing.
#define diag_log(level, ...)                                                                                   \
    do {                                                                                                       \
        if (isVexalLogEnabled(diag_module))                                                                    \
            VexalLogPrintAll(diag_module, static_cast<vexalLogLevel>(level), __FILE__, __LINE__, __VA_ARGS__); \
    } while (0)
