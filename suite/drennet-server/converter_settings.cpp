/*
 * Fills converter_settings from the conversion settings, passing a default for each value not set;
 * the memory limit and time-out come from the shared conversion policy.
 */
#include "suite/drennet-server/converter_settings.h"

#include <algorithm>

#include "suite/convert_policy/convert_policy.h"

converter_settings read_converter_settings() {
    converter_settings settings;
    const auto resident = conversion_setting(u"ResidentConverter");
    // Resident unless the value is set to 0, so a missing value counts as on.
    settings.resident = !resident || *resident != 0;
    settings.idle = std::chrono::seconds(positive_conversion_setting(u"ConverterIdleSeconds", 600));
    settings.workers = positive_conversion_setting(u"ConverterWorkers", std::min(4u, max_conversions()));
    settings.max_jobs = positive_conversion_setting(u"ConverterMaxJobs", 200);
    settings.memory_mib = convert_memory_mib();
    settings.timeout = convert_timeout();
    return settings;
}
