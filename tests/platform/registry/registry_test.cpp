/*
 * Tests a registry of hives kept in database files, whose keys are backslash-separated paths
 * holding typed byte values. hive_path chooses each hive's file from environment variables.
 * registry_key::create and open reach keys; set_value, value and values write and read; subkeys
 * lists children; and delete_key_tree removes a subtree. Key and value names compare without
 * regard to letter case, beyond ASCII too, and listings sort the same way. RegistryTest uses
 * temp_registry for a scratch folder that the hive files are read from.
 */
#include "platform/registry/registry.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/process/process.h"
#include "platform/text/utf.h"
#include "tests/support/temp_registry.h"

namespace {

using platform::registry_hive;
using platform::registry_key;
using platform::registry_value;

// Short names for the two hives used throughout.
constexpr auto hkcu = registry_hive::current_user;
constexpr auto hklm = registry_hive::local_machine;

// Sets or unsets an environment variable for one test and restores it.
class scoped_env {
public:
    // Saves any earlier value, then sets the variable, or unsets it when value is nullptr.
    scoped_env(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // Puts back the saved value, or unsets the variable if it had none before.
    ~scoped_env() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

registry_key create(registry_hive hive, std::u16string_view path) {
    // Creates the key and records a non-fatal failure if that does not work.
    auto key = registry_key::create(hive, path);
    EXPECT_TRUE(key.ok()) << key.error().text();
    return std::move(key.value());
}

void set(const registry_key& key, std::u16string_view name, const registry_value& value) {
    auto done = key.set_value(name, value);
    // A fatal assertion in a helper returns only from the helper, not from the calling test.
    ASSERT_TRUE(done.ok()) << done.error().text();
}

// Collects just the names from values(), in the order it lists them.
std::vector<std::u16string> value_names(const registry_key& key) {
    auto values = key.values();
    EXPECT_TRUE(values.ok()) << values.error().text();
    std::vector<std::u16string> names;
    for (const auto& named : values.value())
        names.push_back(named.name);
    return names;
}

// The registry-folder variable wins for both hives; otherwise the machine hive has a fixed path
// and the user hive goes under XDG_CONFIG_HOME, then HOME/.config. An empty variable counts as
// unset.
TEST(HivePath, FollowsTheEnvironment) {
    const struct {
        const char* name;
        const char* registry_dir;
        const char* config_home;
        const char* home;
        registry_hive hive;
        std::string path;
    } cases[] = {
        {"registry folder, user", "/r", "/x", "/h", hkcu, "/r/HKCU.db"},
        {"registry folder, machine", "/r", "/x", "/h", hklm, "/r/HKLM.db"},
        {"machine default", nullptr, "/x", "/h", hklm, "/etc/zentrik/registry/HKLM.db"},
        {"XDG config folder", nullptr, "/x", "/h", hkcu, "/x/zentrik/registry/HKCU.db"},
        {"home folder", nullptr, nullptr, "/h", hkcu, "/h/.config/zentrik/registry/HKCU.db"},
        {"empty variables count as unset", "", "", "/h", hkcu, "/h/.config/zentrik/registry/HKCU.db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scoped_env dir("ZENTRIK_REGISTRY_DIR", c.registry_dir);
        scoped_env config("XDG_CONFIG_HOME", c.config_home);
        scoped_env home("HOME", c.home);
        // The three scoped_env objects are destroyed each iteration, restoring the environment
        // before the next row.
        EXPECT_EQ(platform::hive_path(c.hive), c.path);
    }
}

// Text is stored as UTF-16LE plus a two-byte terminator, so "Ab" becomes 'A',0,'b',0,0,0. The
// dword 0x12345678 is stored little-endian as 78 56 34 12. A list ends each string with a
// terminator and adds one more, so an empty list is just 0,0.
TEST(RegistryValue, HoldsTheBytesTheOriginalPlatformStores) {
    using bytes = std::vector<uint8_t>;
    const struct {
        const char* name;
        registry_value value;
        registry_value expected;
    } cases[] = {
        {"text with terminator", platform::text_value(u"Ab"), {platform::reg_sz, bytes{'A', 0, 'b', 0, 0, 0}}},
        {"expandable text",
         platform::text_value(u"é", platform::reg_expand_sz),
         {platform::reg_expand_sz, bytes{0xE9, 0, 0, 0}}},
        {"dword little-endian",
         platform::dword_value(0x12345678),
         {platform::reg_dword, bytes{0x78, 0x56, 0x34, 0x12}}},
        {"text list",
         platform::multi_text_value({u"a", u"bc"}),
         {platform::reg_multi_sz, bytes{'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0, 0, 0}}},
        {"empty list", platform::multi_text_value({}), {platform::reg_multi_sz, bytes{0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value, c.expected);
    }
}

// Data is read as text whatever its type. A trailing odd byte is dropped, data_as_text stops at
// the first terminator, and data_as_texts splits at terminators and stops at the empty string.
TEST(RegistryValue, ReadsTextAsAReaderIgnoringTheTypeWould) {
    using bytes = std::vector<uint8_t>;
    const struct {
        const char* name;
        bytes data;
        std::u16string text;
        std::vector<std::u16string> texts;
    } cases[] = {
        {"no terminator", {'h', 0, 'i', 0}, u"hi", {u"hi"}},
        {"odd last byte dropped", {'h', 0, 'i'}, u"h", {u"h"}},
        {"stops at the first terminator", {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}, u"a", {u"a", u"b"}},
        {"empty", {}, u"", {}},
        {"a dword's bytes", {0x2A, 0, 0, 0}, u"*", {u"*"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::data_as_text(c.data), c.text);
        EXPECT_EQ(platform::data_as_texts(c.data), c.texts);
    }
}

class RegistryTest : public ::testing::Test {
protected:
    temp_registry registry_;
};

// Written once under this path; every lookup below uses a different spelling of it.
TEST_F(RegistryTest, KeysAndNamesIgnoreLetterCaseAndExtraSeparators) {
    const registry_key written = create(hkcu, u"Software\\Zentrik\\Été");
    set(written, u"InstallPath", platform::text_value(u"/opt/zentrik/"));

    const struct {
        const char* name;
        std::u16string path;
        std::u16string value_name;
    } cases[] = {
        {"as written", u"Software\\Zentrik\\Été", u"InstallPath"},
        {"other letter case, also beyond ASCII", u"SOFTWARE\\zentrik\\éTÉ", u"installpath"},
        {"doubled, leading and trailing separators", u"\\Software\\\\Zentrik\\Été\\", u"INSTALLPATH"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto key = registry_key::open(hkcu, c.path);
        ASSERT_TRUE(key.ok()) << key.error().text();
        auto value = key.value().value(c.value_name);
        ASSERT_TRUE(value.ok()) << value.error().text();
        EXPECT_EQ(platform::data_as_text(value.value().data), u"/opt/zentrik/");
    }

    // A write under another letter case replaces the value and keeps its name.
    set(create(hkcu, u"software\\ZENTRIK\\été"), u"INSTALLPATH", platform::dword_value(7));
    // The write under other letter case changed the type to a dword but kept the first spelling of
    // the name.
    EXPECT_EQ(value_names(written), std::vector<std::u16string>{u"InstallPath"});
    EXPECT_EQ(written.value(u"installPath").value(), platform::dword_value(7));
    auto parent = registry_key::open(hkcu, u"software\\zentrik");
    ASSERT_TRUE(parent.ok());
    // The subkey also keeps the spelling it was first created with.
    EXPECT_EQ(parent.value().subkeys().value(), std::vector<std::u16string>{u"Été"});
}

// The empty name stands for the key's default value, and the unknown type 0x1234 must come back
// with its bytes unchanged.
TEST_F(RegistryTest, KeepsRawBytesOfEveryTypeAndTheDefaultValue) {
    const registry_key key = create(hkcu, u"Software\\Types");
    const std::vector<std::pair<std::u16string, registry_value>> values = {
        {u"", platform::text_value(u"default")},
        {u"binary", {platform::reg_binary, {0, 0xFF, 0x10}}},
        {u"dword", platform::dword_value(0xFFFFFFFF)},
        {u"empty", {platform::reg_binary, {}}},
        {u"expand", platform::text_value(u"%HOME%", platform::reg_expand_sz)},
        {u"multi", platform::multi_text_value({u"a", u"b"})},
        {u"odd type", {0x1234, {1, 2, 3}}},
    };
    for (const auto& [name, value] : values)
        set(key, name, value);

    auto listed = key.values();
    ASSERT_TRUE(listed.ok()) << listed.error().text();
    // The names are already in sorted order, so the listing is checked item by item against the
    // table in order.
    ASSERT_EQ(listed.value().size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(platform::to_utf8(values[i].first));
        EXPECT_EQ(listed.value()[i].name, values[i].first);
        EXPECT_EQ(listed.value()[i].value, values[i].second);
        EXPECT_EQ(key.value(values[i].first).value(), values[i].second);
    }
}

// The expected order matches comparing upper-case forms: 'C' is 0x43, '_' is 0x5F and 'É' is 0xC9,
// so "_x" falls between "c" and "é".
TEST_F(RegistryTest, EnumeratesSortedWithoutRegardToCase) {
    const registry_key key = create(hkcu, u"Order");
    // Case-sensitive order would put "_x" before "b"; folded, it sorts after "C".
    for (const char16_t* name : {u"b", u"é", u"A", u"_x", u"c"}) {
        create(hkcu, u"Order\\" + std::u16string(name));
        set(key, name, platform::dword_value(1));
    }
    // A grandchild must not show up among Order's direct subkeys.
    create(hkcu, u"Order\\b\\grandchild");

    const std::vector<std::u16string> expected = {u"A", u"b", u"c", u"_x", u"é"};
    EXPECT_EQ(key.subkeys().value(), expected);
    EXPECT_EQ(value_names(key), expected);
}

TEST_F(RegistryTest, DeletingAKeyRemovesEverythingBelowItAndNothingBeside) {
    set(create(hkcu, u"App"), u"v", platform::dword_value(1));
    set(create(hkcu, u"App\\Sub\\Deep"), u"v", platform::dword_value(2));
    // Names that share the key's text as a prefix are not below it.
    set(create(hkcu, u"App2"), u"v", platform::dword_value(3));
    set(create(hkcu, u"App Data"), u"v", platform::dword_value(4));
    set(create(hkcu, u"App]"), u"v", platform::dword_value(5));

    // The lower-case "app" still deletes App and its whole subtree.
    auto deleted = platform::delete_key_tree(hkcu, u"app");
    ASSERT_TRUE(deleted.ok()) << deleted.error().text();

    for (const char16_t* gone : {u"App", u"App\\Sub", u"App\\Sub\\Deep"}) {
        auto key = registry_key::open(hkcu, gone);
        ASSERT_FALSE(key.ok());
        EXPECT_EQ(key.error().code, ENOENT);
    }
    // Recreated, the key starts without the old values.
    EXPECT_TRUE(value_names(create(hkcu, u"App\\Sub\\Deep")).empty());
    EXPECT_TRUE(value_names(create(hkcu, u"App")).empty());
    for (const char16_t* kept : {u"App2", u"App Data", u"App]"}) {
        auto key = registry_key::open(hkcu, kept);
        ASSERT_TRUE(key.ok());
        EXPECT_TRUE(key.value().value(u"v").ok());
    }
}

TEST_F(RegistryTest, ReportsWhatIsMissingAsENOENT) {
    // The scratch folder has no machine hive file yet, so opening it is reported as missing.
    auto no_hive_file = registry_key::open(hklm, u"Software");
    ASSERT_FALSE(no_hive_file.ok());
    EXPECT_EQ(no_hive_file.error().code, ENOENT);

    const registry_key key = create(hkcu, u"Here");
    const struct {
        const char* name;
        // Each lambda turns a failed result into result<void>, so every row is checked the same
        // way.
        platform::result<void> outcome;
    } cases[] = {
        {"missing key",
         [] {
             auto key = registry_key::open(hkcu, u"Here\\Missing");
             return key.ok() ? platform::result<void>() : key.error();
         }()},
        {"missing value",
         [&] {
             auto value = key.value(u"missing");
             return value.ok() ? platform::result<void>() : value.error();
         }()},
        {"deleting a missing value", key.delete_value(u"missing")},
        {"deleting a missing key", platform::delete_key_tree(hkcu, u"Missing")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.outcome.ok());
        EXPECT_EQ(c.outcome.error().code, ENOENT);
    }

    // A path of only a separator means the root, which is refused with EINVAL rather than ENOENT.
    auto root = platform::delete_key_tree(hkcu, u"\\");
    ASSERT_FALSE(root.ok());
    EXPECT_EQ(root.error().code, EINVAL);
}

// The handle outlives its key; a write through it must fail with ENOENT and must not bring the key
// back.
TEST_F(RegistryTest, KeyDeletedWhileOpenTakesNoMoreWrites) {
    const registry_key key = create(hkcu, u"Doomed");
    ASSERT_TRUE(platform::delete_key_tree(hkcu, u"Doomed").ok());

    auto written = key.set_value(u"v", platform::dword_value(1));
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().code, ENOENT);
    EXPECT_FALSE(registry_key::open(hkcu, u"Doomed").ok());
}

TEST_F(RegistryTest, CorruptFileIsAnErrorWithAReason) {
    // 4096 bytes of 'x' in the user hive file.
    std::ofstream(registry_.dir() + "/HKCU.db") << std::string(4096, 'x');

    auto opened = registry_key::open(hkcu, u"Software");
    ASSERT_FALSE(opened.ok());
    // The error must differ from ENOENT, so a damaged file is not taken for a missing one; the
    // text names the file and the reason.
    EXPECT_NE(opened.error().code, ENOENT);
    EXPECT_NE(opened.error().text().find("HKCU.db"), std::string::npos) << opened.error().text();
    EXPECT_NE(opened.error().text().find("not a database"), std::string::npos) << opened.error().text();
    EXPECT_FALSE(registry_key::create(hkcu, u"Software").ok());
}

// The machine's hive is read by every user (Relaunchor runs as the user who
// scans), even when an installer that creates it runs with a strict umask.
TEST_F(RegistryTest, CurrentUserHiveIsUserOnlyAndTheMachineHiveReadableByAll) {
    const std::string folder = registry_.dir() + "/hives";
    scoped_env dir("ZENTRIK_REGISTRY_DIR", folder.c_str());
    // umask 077 would strip every group and other bit, so the expected modes below show they are
    // set explicitly, not left to the umask.
    const mode_t old_umask = ::umask(077);
    create(hklm, u"Software");
    create(hkcu, u"Software");
    ::umask(old_umask);
    const struct {
        std::string path;
        mode_t mode;
    } cases[] = {{folder, 0755}, {folder + "/HKCU.db", 0600}, {folder + "/HKLM.db", 0644}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        struct stat info {};
        ASSERT_EQ(::stat(c.path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.mode);
    }
}

// With the registry-folder variable unset, the user hive goes under XDG_CONFIG_HOME, and each
// missing folder on the way is created owner-only.
TEST_F(RegistryTest, MakesTheCurrentUsersMissingFoldersUserOnly) {
    const std::string config = registry_.dir() + "/config";
    scoped_env no_dir("ZENTRIK_REGISTRY_DIR", nullptr);
    scoped_env config_home("XDG_CONFIG_HOME", config.c_str());
    auto key = registry_key::create(hkcu, u"Software");
    ASSERT_TRUE(key.ok()) << key.error().text();

    const struct {
        std::string path;
        mode_t mode;
    } cases[] = {
        {config, 0700},
        {config + "/zentrik", 0700},
        {config + "/zentrik/registry", 0700},
        {config + "/zentrik/registry/HKCU.db", 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        struct stat info {};
        ASSERT_EQ(::stat(c.path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.mode);
    }
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNoValue) {
    constexpr int writes = 1000;
    std::vector<pid_t> writers;
    for (const char* prefix : {"first", "second"}) {
        // Each writer gets the key path, a name prefix and a count of 1000 writes.
        auto pid = platform::spawn({REGISTRY_WRITER_PATH, "Software\\Shared", prefix, std::to_string(writes)});
        ASSERT_TRUE(pid.ok()) << pid.error().text();
        writers.push_back(pid.value());
    }
    for (pid_t pid : writers) {
        auto status = platform::wait_for_exit(pid);
        ASSERT_TRUE(status.ok()) << status.error().text();
        EXPECT_EQ(status.value(), 0);
    }

    auto key = registry_key::open(hkcu, u"software\\shared");
    ASSERT_TRUE(key.ok()) << key.error().text();
    auto values = key.value().values();
    ASSERT_TRUE(values.ok()) << values.error().text();
    // 2 × 1000 = 2000 values means neither process lost a write to the other.
    EXPECT_EQ(values.value().size(), 2u * writes);
    for (const char16_t* prefix : {u"first", u"second"}) {
        for (int i = 0; i < writes; ++i) {
            const std::u16string name = prefix + platform::to_utf16(std::to_string(i));
            auto value = key.value().value(name);
            ASSERT_TRUE(value.ok()) << "missing " << i;
            // Each value must be the dword equal to the index in its name.
            EXPECT_EQ(value.value(), platform::dword_value(i));
        }
    }
}

}  // namespace
