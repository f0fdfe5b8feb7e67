/*
 * Tests ReadInstallPath, which reads the machine's InstallPath value into a caller buffer. It
 * copies the value only when the whole value and its terminator fit. Otherwise it leaves the
 * buffer untouched and reports the needed size through the in/out size argument.
 */
#include <optional>

#include <gtest/gtest.h>

#include "ConvUtils/CConvUtils.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_registry.h"

namespace {

TEST(ReadInstallPath, CopiesOnlyWhatFitsWhole) {
    temp_registry registry;
    // path259 is 1 + 257 + 1 = 259 characters and needs 260 with the terminator; path300 is 300
    // characters and needs 301.
    const std::u16string path259 = u"/" + std::u16string(257, u'p') + u"/";
    const std::u16string path300 = u"/" + std::u16string(298, u'p') + u"/";
    const struct {
        const char* name;
        std::optional<std::u16string> stored;
        uint32_t size;
        int kind;
        bool found;
        uint32_t size_after;
    } cases[] = {
        {"259 characters fit 260", path259, 260, 1, true, 260},
        {"kind 0 reads the same key", path259, 260, 0, true, 260},
        {"buffer of 100 reports 260", path259, 100, 1, false, 260},
        {"one character short", path259, 259, 1, false, 260},
        {"longer than 259 is reported whole", path300, 260, 1, false, 301},
        {"and fits a larger buffer", path300, 520, 1, true, 520},
        {"empty value", u"", 260, 1, false, 0},
        {"no value", std::nullopt, 260, 1, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        registry.store(platform::registry_hive::local_machine, u"Software\\Zentrik\\PDF\\V1", u"InstallPath",
                       c.stored ? std::optional(platform::text_value(*c.stored)) : std::nullopt);
        // Filled with '#' so the untouched check catches even a partial write.
        std::u16string buffer(520, u'#');
        uint32_t size = c.size;
        EXPECT_EQ(CConvUtils::ReadInstallPath(buffer.data(), size, c.kind), c.found);
        // On success the passed size stays (260 or 520); when too small it becomes length + 1 (260
        // or 301); for an empty or missing value it becomes 0.
        EXPECT_EQ(size, c.size_after);
        if (c.found)
            EXPECT_EQ(std::u16string(buffer.c_str()), *c.stored);
        else
            EXPECT_EQ(buffer, std::u16string(520, u'#'));  // untouched
    }
}

}  // namespace
