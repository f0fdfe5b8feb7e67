#pragma once

#include <chrono>
#include <cstdint>

// The converter's settings: REG_DWORD values under Software\Zentrik\PDF\V1,
// the machine's where set, else the user's, else the default. A value of 0
// where 0 would make no sense (no workers, no time) counts as not set.
struct converter_settings {
    bool resident = true;               // "ResidentConverter": 0 converts cold
    std::chrono::seconds idle{600};     // "ConverterIdleSeconds"
    unsigned workers = 1;               // "ConverterWorkers": min(4, MaxConversions)
    unsigned max_jobs = 200;            // "ConverterMaxJobs" per worker
    uint64_t memory_mib = 2048;         // "ConvertMemoryMiB" per conversion
    std::chrono::seconds timeout{180};  // "ConvertTimeoutSeconds" per conversion
};

converter_settings read_converter_settings();
