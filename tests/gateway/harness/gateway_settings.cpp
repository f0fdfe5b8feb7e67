/*
 * Writes each value under gateway_key in the current-user hive of the registry folder that
 * use_private_settings gives this process, and lists its name so the destructor can store nullopt
 * under each listed name when the object goes. The constructor calls use_private_settings first,
 * so no value is written before the private folder is in place.
 */
#include "tests/gateway/harness/gateway_settings.h"

#include "Common/ZeltGwySrv/ZeltGateWay/base/gateway_key.h"
#include "tests/gateway/harness/running_gateway.h"
#include "tests/support/temp_registry.h"

namespace gateway_test {

using platform::registry_hive;

gateway_settings::gateway_settings() {
    use_private_settings();
}

gateway_settings::~gateway_settings() {
    for (const std::u16string& name : names_)
        temp_registry::store(registry_hive::current_user, gateway_key, name, std::nullopt);
}

gateway_settings& gateway_settings::number(const std::u16string& name, uint32_t value) {
    temp_registry::store(registry_hive::current_user, gateway_key, name, platform::dword_value(value));
    // A name set twice is listed twice, so its removal also runs twice.
    names_.push_back(name);
    return *this;
}

gateway_settings& gateway_settings::texts(const std::u16string& name, const std::vector<std::u16string>& values) {
    temp_registry::store(registry_hive::current_user, gateway_key, name, platform::multi_text_value(values));
    names_.push_back(name);
    return *this;
}

}  // namespace gateway_test
