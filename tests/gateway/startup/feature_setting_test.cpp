/*
 * Stores Zelt_GateWay_features under gateway_key in a temporary registry and checks
 * log_page_enabled against it. The page is on when the value has the bit of value 4 set, with the
 * data read as a little-endian number of up to 4 bytes, whatever its type.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/feature_setting.h"

#include <gtest/gtest.h>

#include <optional>

#include "Common/ZeltGwySrv/ZeltGateWay/base/gateway_key.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_registry.h"

namespace {

TEST(FeatureSetting, Bit4TurnsTheLogPageOn) {
    const struct {
        const char* name;
        std::optional<platform::registry_value> value;
        bool on;
    } cases[] = {
        {"4", platform::dword_value(4), true},
        {"5", platform::dword_value(5), true},
        {"7", platform::dword_value(7), true},
        {"all bits", platform::dword_value(0xFFFFFFFF), true},
        {"0", platform::dword_value(0), false},
        {"1", platform::dword_value(1), false},
        {"2", platform::dword_value(2), false},
        {"3", platform::dword_value(3), false},
        {"missing", std::nullopt, false},
        {"type not checked", platform::registry_value{platform::reg_binary, {4, 0, 0, 0}}, true},
        {"shorter data zero-extended", platform::registry_value{platform::reg_binary, {4}}, true},
        {"data over 4 bytes reads as 0", platform::registry_value{platform::reg_qword, {4, 0, 0, 0, 0, 0, 0, 0}},
         false},
    };
    // Data longer than 4 bytes counts as 0 even when its first byte is 4; shorter data is padded
    // with zero bytes, so {4} reads as 4.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_registry registry;
        if (c.value)  // "missing" has no key at all
            registry.store(platform::registry_hive::current_user, gateway_key, u"Zelt_GateWay_features", c.value);
        EXPECT_EQ(log_page_enabled(), c.on);
    }
}

}  // namespace
