#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gateway_test {

// Gateway settings for one test: values under the gateway's key in this
// process's private registry, removed again when the object goes. Set
// them before the server starts, which reads them once.
//
//   gateway_settings settings;
//   settings.number(u"HeadTimeoutSeconds", 1);
//   running_gateway gateway(false);
class gateway_settings {
public:
    gateway_settings();
    ~gateway_settings();
    gateway_settings(const gateway_settings&) = delete;
    gateway_settings& operator=(const gateway_settings&) = delete;

    // A REG_DWORD value.
    gateway_settings& number(const std::u16string& name, uint32_t value);
    // A REG_MULTI_SZ value.
    gateway_settings& texts(const std::u16string& name, const std::vector<std::u16string>& values);

private:
    std::vector<std::u16string> names_;
};

}  // namespace gateway_test
