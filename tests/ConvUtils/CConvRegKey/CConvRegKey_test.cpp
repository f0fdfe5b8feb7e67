/*
 * Tests CConvRegKey against a temporary registry: four-byte numbers, text, writes that create
 * keys, letter case in names, the length limit on names, and a damaged hive. Each table-driven
 * case stores a value through the fixture and then reads it with a fresh CConvRegKey. Each case
 * checks both the error code and what the reader hands back, which on any failure is the default
 * given to the constructor.
 */
#include "ConvUtils/CConvRegKey.h"

#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "tests/support/temp_registry.h"

namespace {

using platform::registry_value;

// Every case uses this one key, and store replaces or removes its "Value", so each case sees only
// what it stored.
constexpr const char16_t* key_path = u"Software\\Zentrik\\PDF\\V1\\Test";

class CConvRegKeyTest : public ::testing::Test {
protected:
    // Stores `value` as "Value" under key_path, or removes it when none.
    void store(const std::optional<registry_value>& value) {
        registry_.store(platform::registry_hive::current_user, key_path, u"Value", value);
    }

    // gtest builds a new fixture for each test, so each test has a registry of its own.
    temp_registry registry_;
};

// Data of four bytes or fewer is read as a little-endian number whatever its type, so {0x34, 0x12}
// gives 0x1234 and the text "a" begins 61 00, giving 0x61. Longer data gives more_data, and a
// missing value gives file_not_found; both come with the default.
TEST_F(CConvRegKeyTest, ReadsFourBytesWhateverTheTypeOrGivesTheDefault) {
    constexpr uint32_t fallback = 0xDEFA;
    const struct {
        const char* name;
        std::optional<registry_value> stored;
        uint32_t number;
        int32_t error;
    } cases[] = {
        {"REG_DWORD", platform::dword_value(0x12345678), 0x12345678, reg_error_success},
        {"4-byte REG_BINARY", registry_value{platform::reg_binary, {0x2A, 0, 0, 0}}, 42, reg_error_success},
        {"shorter data is zero-extended", registry_value{platform::reg_binary, {0x34, 0x12}}, 0x1234,
         reg_error_success},
        {"one character of text fits", platform::text_value(u"a"), 0x61, reg_error_success},
        {"text longer than 3 characters", platform::text_value(u"1234"), fallback, reg_error_more_data},
        {"8 bytes", registry_value{platform::reg_qword, {1, 0, 0, 0, 0, 0, 0, 0}}, fallback, reg_error_more_data},
        {"missing value", std::nullopt, fallback, reg_error_file_not_found},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.stored);
        // The name is deliberately "value" while store writes "Value", so every case also checks
        // that reads ignore letter case.
        const CConvRegKey reg(HKEY_CURRENT_USER, key_path, u"value", fallback);
        uint32_t number = 0;
        // ReadDWORD writes the default into number even when it fails, which is why each case
        // expects fallback there.
        EXPECT_EQ(reg.ReadDWORD(number), c.error);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(reg.GetDWORD(), c.number);
    }

    // A key that does not exist behaves like a missing value; GetBool is true here because the
    // default 7 is nonzero.
    const CConvRegKey missing_key(HKEY_CURRENT_USER, u"Software\\Missing", u"Value", 7);
    uint32_t number = 0;
    EXPECT_EQ(missing_key.ReadDWORD(number), reg_error_file_not_found);
    EXPECT_EQ(number, 7u);
    EXPECT_TRUE(missing_key.GetBool());
}

// Text is judged by its stored byte size, not its type. Below 2 bytes the default is given, an odd
// last byte is dropped, the terminator may be missing, and a DWORD 0x41 reads as "A". ReadString
// reports success in every case, even a missing value.
TEST_F(CConvRegKeyTest, ReadsTextByItsSizeOrGivesTheDefault) {
    using bytes = std::vector<uint8_t>;
    const struct {
        const char* name;
        std::optional<registry_value> stored;
        const char16_t* fallback;
        const char16_t* text;  // null: no text
    } cases[] = {
        {"REG_SZ", platform::text_value(u"C:/Suite/"), u"dflt", u"C:/Suite/"},
        {"size 0 gives the default", registry_value{platform::reg_sz, {}}, u"dflt", u"dflt"},
        {"size 1 gives the default", registry_value{platform::reg_sz, bytes{'x'}}, u"dflt", u"dflt"},
        {"size 2 is the empty text", platform::text_value(u""), u"dflt", u""},
        {"no terminator stored", registry_value{platform::reg_sz, bytes{'h', 0, 'i', 0}}, u"dflt", u"hi"},
        {"odd last byte dropped", registry_value{platform::reg_sz, bytes{'h', 0, 'i', 0, '!'}}, u"dflt", u"hi"},
        {"type is not looked at", platform::dword_value(0x41), u"dflt", u"A"},
        {"missing value", std::nullopt, u"dflt", u"dflt"},
        {"missing value, no default", std::nullopt, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.stored);
        CConvRegKey reg(HKEY_CURRENT_USER, key_path, u"Value", c.fallback);
        EXPECT_EQ(reg.ReadString(), reg_error_success);
        const char16_t* text = reg.GetString();
        // With no default and no value, GetString gives a null pointer, not empty text.
        if (!c.text) {
            EXPECT_EQ(text, nullptr);
            continue;
        }
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::u16string(text), c.text);
    }
}

TEST_F(CConvRegKeyTest, WriteCreatesTheWholePathAndReadsIgnoreLetterCase) {
    const CConvRegKey writer(HKEY_LOCAL_MACHINE, u"Software\\New\\Deeper\\Key", u"Number", 0);
    EXPECT_EQ(writer.WriteDWORD(0xCAFE), reg_error_success);

    // The reader spells the path and the value name in other letter cases and still finds the
    // DWORD, with type reg_dword and a size of 4 bytes.
    const CConvRegKey reader(HKEY_LOCAL_MACHINE, u"SOFTWARE\\new\\DEEPER\\key", u"nUMBER", 0);
    EXPECT_EQ(reader.GetDWORD(), 0xCAFEu);
    uint32_t type = 0;
    uint32_t size = 0;
    EXPECT_EQ(reader.QueryValueInfo(type, size), reg_error_success);
    EXPECT_EQ(type, platform::reg_dword);
    EXPECT_EQ(size, 4u);
    // The intermediate key exists afterwards, so every level of the path was created.
    EXPECT_TRUE(platform::registry_key::open(platform::registry_hive::local_machine, u"Software\\New").ok());
    // The other hive is untouched.
    EXPECT_EQ(CConvRegKey(HKEY_CURRENT_USER, u"Software\\New\\Deeper\\Key", u"Number", 5).GetDWORD(), 5u);
}

// max_name_length is 260 here. A name one longer fails with filename_exced_range on both write and
// read, and the read gives the default 9.
TEST_F(CConvRegKeyTest, NamesOverTheBufferLimitAreNeverCut) {
    const std::u16string longest(CConvRegKey::max_name_length, u'k');
    const std::u16string too_long(CConvRegKey::max_name_length + 1, u'k');
    const struct {
        const char* name;
        std::u16string subkey;
        std::u16string value_name;
        int32_t error;
    } cases[] = {
        {"260-character key", longest, u"v", reg_error_success},
        {"260-character value name", u"k", longest, reg_error_success},
        {"261-character key", too_long, u"v", reg_error_filename_exced_range},
        {"261-character value name", u"k", too_long, reg_error_filename_exced_range},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CConvRegKey reg(HKEY_CURRENT_USER, c.subkey.c_str(), c.value_name.c_str(), 9);
        EXPECT_EQ(reg.WriteDWORD(1), c.error);
        uint32_t number = 0;
        EXPECT_EQ(reg.ReadDWORD(number), c.error);
        EXPECT_EQ(number, c.error == reg_error_success ? 1u : 9u);
    }
    // Nothing reached the 260-character names the cut ones would have become.
    EXPECT_EQ(CConvRegKey(HKEY_CURRENT_USER, u"k", longest.c_str(), 9).GetDWORD(), 1u);
    EXPECT_EQ(CConvRegKey(HKEY_CURRENT_USER, longest.c_str(), u"v", 9).GetDWORD(), 1u);
}

TEST_F(CConvRegKeyTest, UnreadableHiveGivesTheDefault) {
    // Fills the hive's backing file with 4096 bytes that are not a hive. Text then falls back to
    // its default, numbers report io_failed with the default, and writes fail.
    std::ofstream(registry_.dir() + "/HKCU.db") << std::string(4096, '\x7f');

    CConvRegKey text(HKEY_CURRENT_USER, key_path, u"Value", u"dflt");
    EXPECT_EQ(std::u16string(text.GetString()), u"dflt");
    const CConvRegKey number(HKEY_CURRENT_USER, key_path, u"Value", 3);
    uint32_t read = 0;
    EXPECT_EQ(number.ReadDWORD(read), reg_error_io_failed);
    EXPECT_EQ(read, 3u);
    EXPECT_NE(number.WriteDWORD(1), reg_error_success);
}

}  // namespace
