/*
 * Assembles the converter's settings from registry values, taking memory and timeout from
 * convert_policy so resident and cold conversions share them.
 */
#include "suite/conversion/converter_settings.h"

#include <algorithm>

#include "suite/conversion/convert_policy.h"

namespace {

constexpr uint32_t default_idle_seconds = 600;
constexpr uint32_t default_max_jobs = 200;
constexpr unsigned most_default_workers = 4;

}  // namespace

converter_settings read_converter_settings() {
    converter_settings settings{};
    const auto resident = conversion_setting(u"ResidentConverter");
    // Only an explicit 0 turns it off; an absent value means resident.
    settings.resident = !resident || *resident != 0;
    settings.idle = std::chrono::seconds(positive_conversion_setting(u"ConverterIdleSeconds", default_idle_seconds));
    // The default is capped at 4: 16 processors give max_conversions 8 and so 4 workers, while 2
    // processors give 1.
    settings.workers = positive_conversion_setting(u"ConverterWorkers", std::min(most_default_workers, max_conversions()));
    settings.max_jobs = positive_conversion_setting(u"ConverterMaxJobs", default_max_jobs);
    settings.memory_mib = convert_memory_mib();
    settings.timeout = convert_timeout();
    return settings;
}
