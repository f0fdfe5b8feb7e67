#pragma once

#include <chrono>
#include <cstdint>

// The converter's settings: REG_DWORD values under Software\Zentrik\PDF\V1,
// the machine's where set, else the user's, else the default. A value of 0
// where 0 would make no sense (no workers, no time) counts as not set.
struct converter_settings {
    bool resident;                 // "ResidentConverter": 0 converts cold
    std::chrono::seconds idle;     // "ConverterIdleSeconds"
    unsigned workers;              // "ConverterWorkers"
    unsigned max_jobs;             // "ConverterMaxJobs" per worker
    uint64_t memory_mib;           // "ConvertMemoryMiB" per conversion
    std::chrono::seconds timeout;  // "ConvertTimeoutSeconds" per conversion
};

// The settings as they stand now, each with its one default (see
// read_converter_settings's definition and convert_policy.h).
converter_settings read_converter_settings();
