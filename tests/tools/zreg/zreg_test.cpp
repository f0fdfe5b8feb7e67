/*
 * Tests the zreg program at ZREG_PATH against a throwaway registry, and tests its parser
 * parse_command by calling it directly. Each ZregTest owns a temp_registry, which points
 * ZENTRIK_REGISTRY_DIR at a new folder before any run. Changes made by one run are therefore seen
 * by the next run and by platform::registry_key reads in this process. run() also chooses the
 * program's standard input. typed_answer supplies a pseudo-terminal with the answer already
 * queued, to drive the confirmation prompts.
 */
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "platform/text/utf.h"
#include "tests/support/temp_registry.h"
#include "tests/support/run_captured.h"
#include "tools/zreg/zreg_command.h"

namespace {

// Standard output after a successful change.
constexpr const char* done_line = "The operation completed successfully.\n";
// The whole of standard error for any missing key or value.
constexpr const char* not_found = "zreg: The system was unable to find the specified registry key or value.\n";

class ZregTest : public ::testing::Test {
protected:
    // stdin defaults to /dev/null, which is not a terminal, so no confirmation can be answered.
    // The registry folder is passed as run_captured's folder.
    captured_run run(std::vector<std::string> args, const std::string& stdin_path = "/dev/null") {
        args.insert(args.begin(), ZREG_PATH);
        return run_captured(std::move(args), registry_.dir(), stdin_path);
    }

    // Built before any run. Its constructor sets ZENTRIK_REGISTRY_DIR, which each zreg process
    // inherits.
    temp_registry registry_;
};

TEST_F(ZregTest, RoundTripsEveryType) {
    using bytes = std::vector<uint8_t>;
    const struct {
        const char* name;
        std::vector<std::string> value_switch;
        const char* type;
        const char* data;
        const char* shown;
        platform::registry_value stored;
    } cases[] = {
        {"REG_SZ", {"/v", "Text"}, "REG_SZ", "hello wörld", "hello wörld", platform::text_value(u"hello wörld")},
        {"default value", {"/ve"}, "REG_SZ", "def", "def", platform::text_value(u"def")},
        {"REG_EXPAND_SZ",
         {"/v", "Path"},
         "REG_EXPAND_SZ",
         "%HOME%\\bin",
         "%HOME%\\bin",
         platform::text_value(u"%HOME%\\bin", platform::reg_expand_sz)},
        {"REG_DWORD decimal", {"/v", "Dec"}, "REG_DWORD", "42", "0x2a", platform::dword_value(42)},
        {"REG_DWORD hex", {"/v", "Hex"}, "reg_dword", "0xFFFFFFFF", "0xffffffff", platform::dword_value(0xFFFFFFFF)},
        {"REG_BINARY",
         {"/v", "Bin"},
         "REG_BINARY",
         "00ff10",
         "00FF10",
         {platform::reg_binary, bytes{0x00, 0xFF, 0x10}}},
        {"REG_MULTI_SZ",
         {"/v", "List"},
         "REG_MULTI_SZ",
         "a\\0b c",
         "a\\0b c",
         platform::multi_text_value({u"a", u"b c"})},
    };
    // Each case adds, then queries with the path in lower case, then reads the value back through
    // the platform library. The query echoes the path as typed but spells out the root, so hkcu
    // becomes HKEY_CURRENT_USER.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> add = {"add", "HKCU\\Software\\RoundTrip"};
        add.insert(add.end(), c.value_switch.begin(), c.value_switch.end());
        // /f makes add overwrite without a prompt when the value already exists.
        add.insert(add.end(), {"/t", c.type, "/d", c.data, "/f"});
        const captured_run added = run(add);
        EXPECT_EQ(added.status, 0) << added.err;
        EXPECT_EQ(added.out, done_line);

        std::vector<std::string> query = {"query", "hkcu\\software\\roundtrip"};
        query.insert(query.end(), c.value_switch.begin(), c.value_switch.end());
        const captured_run queried = run(query);
        EXPECT_EQ(queried.status, 0) << queried.err;
        // /ve has no name argument and is shown as (Default). It is stored under the empty name.
        const std::string name = c.value_switch.size() == 2 ? c.value_switch[1] : "(Default)";
        // The dword cases always expect REG_DWORD because the hex case typed reg_dword. Data is
        // shown normalised: 42 as 0x2a, 0xFFFFFFFF as 0xffffffff, and binary 00ff10 as 00FF10.
        EXPECT_EQ(queried.out, "\nHKEY_CURRENT_USER\\software\\roundtrip\n    " + name + "    " +
                                   std::string(c.stored.type == platform::reg_dword ? "REG_DWORD" : c.type) + "    " +
                                   c.shown + "\n\n");

        auto key = platform::registry_key::open(platform::registry_hive::current_user, u"Software\\RoundTrip");
        ASSERT_TRUE(key.ok());
        auto value = key.value().value(c.value_switch.size() == 2 ? platform::to_utf16(c.value_switch[1]) : u"");
        ASSERT_TRUE(value.ok());
        // The typed backslash-zero separates the strings, so "a\0b c" is stored as "a" and "b c".
        EXPECT_EQ(value.value(), c.stored);
    }
}

TEST_F(ZregTest, QueryListsValuesThenSubkeysInOrder) {
    // Adding A\deeper also creates A. A value added without /t is REG_SZ. None of these adds needs
    // /f, because nothing is overwritten.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"add", "HKLM\\Software\\Vendor\\b"},
             {"add", "HKLM\\Software\\Vendor\\A\\deeper"},
             {"add", "HKLM\\Software\\Vendor", "/v", "zeta", "/t", "REG_DWORD", "/d", "1"},
             {"add", "HKLM\\Software\\Vendor", "/v", "Alpha", "/d", "x"},
         })
        ASSERT_EQ(run(args).status, 0);

    const captured_run listed = run({"query", "HKEY_LOCAL_MACHINE\\Software\\Vendor"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    // Values come first, then a blank line, then the full paths of direct subkeys only, without
    // A\deeper. Both lists come out as Alpha, zeta and A, b, although zeta and b were added first.
    EXPECT_EQ(listed.out,
              "\nHKEY_LOCAL_MACHINE\\Software\\Vendor\n"
              "    Alpha    REG_SZ    x\n"
              "    zeta    REG_DWORD    0x1\n"
              "\n"
              "HKEY_LOCAL_MACHINE\\Software\\Vendor\\A\n"
              "HKEY_LOCAL_MACHINE\\Software\\Vendor\\b\n");
}

TEST_F(ZregTest, MissingThingsExitOneWithAMessage) {
    ASSERT_EQ(run({"add", "HKCU\\Software\\Here", "/v", "Name", "/d", "x"}).status, 0);
    // Query and delete, of keys and of values, all give the same message and exit 1. HKLM has
    // never been written in this registry.
    const std::vector<std::string> cases[] = {
        {"query", "HKCU\\Software\\Missing"},
        {"query", "HKCU\\Software\\Here", "/v", "Missing"},
        {"delete", "HKCU\\Software\\Missing", "/f"},
        {"delete", "HKCU\\Software\\Here", "/v", "Missing", "/f"},
        {"query", "HKLM\\Software"},  // no machine hive file at all
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[1] + " " + args.back());
        const captured_run result = run(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, not_found);
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(ZregTest, WithoutForceAndWithoutTerminalNothingIsChanged) {
    ASSERT_EQ(run({"add", "HKCU\\Software\\Keep\\Sub", "/v", "Name", "/d", "old"}).status, 0);
    // With stdin on /dev/null, each change needing confirmation exits 1 and mentions /f. The first
    // case writes "name" and is still refused, so it counts as overwriting the existing Name.
    const std::vector<std::string> cases[] = {
        {"add", "HKCU\\Software\\Keep\\Sub", "/v", "name", "/d", "new"},
        {"delete", "HKCU\\Software\\Keep\\Sub", "/v", "Name"},
        {"delete", "HKCU\\Software\\Keep"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const captured_run result = run(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("/f"), std::string::npos) << result.err;
    }
    const captured_run kept = run({"query", "HKCU\\Software\\Keep\\Sub", "/v", "Name"});
    // Nothing refused above may have changed the old value.
    EXPECT_NE(kept.out.find("REG_SZ    old"), std::string::npos) << kept.out;

    // With /f the same deletions go through. Deleting Keep removes Sub with it, and Software
    // stays.
    EXPECT_EQ(run({"delete", "HKCU\\Software\\Keep\\Sub", "/v", "Name", "/f"}).status, 0);
    EXPECT_EQ(run({"query", "HKCU\\Software\\Keep\\Sub", "/v", "Name"}).status, 1);
    EXPECT_EQ(run({"delete", "HKCU\\Software\\Keep", "/f"}).status, 0);
    EXPECT_EQ(run({"query", "HKCU\\Software\\Keep\\Sub"}).status, 1);
    EXPECT_EQ(run({"query", "HKCU\\Software"}).status, 0);
}

// A terminal whose input already holds the typed answer.
class typed_answer {
public:
    // The answer is written into the master before any program runs. It waits as input on the
    // slave side named by ptsname until zreg opens that as stdin. O_NOCTTY keeps the terminal from
    // becoming this process's controlling terminal.
    explicit typed_answer(const std::string& answer) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master_, 0);
        EXPECT_EQ(::grantpt(master_), 0);
        EXPECT_EQ(::unlockpt(master_), 0);
        terminal_ = ::ptsname(master_);
        EXPECT_EQ(::write(master_, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
    }
    // The object must outlive the run, since its master holds the terminal open.
    ~typed_answer() { ::close(master_); }
    const std::string& terminal() const { return terminal_; }

private:
    int master_ = -1;
    std::string terminal_;
};

TEST_F(ZregTest, OnATerminalAsksBeforeOverwritingOrDeleting) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* answer;
        int status;
        const char* question;
        const char* left;  // what a query of the value shows afterwards; "" = gone
    } cases[] = {
        {"overwrite, yes",
         {"add", "HKCU\\Ask", "/v", "V", "/d", "new"},
         "y\n",
         0,
         "Value V exists, overwrite(Yes/No)? ",
         "REG_SZ    new"},
        {"overwrite, no",
         {"add", "HKCU\\Ask", "/v", "V", "/d", "new"},
         "no\n",
         1,
         "Value V exists, overwrite(Yes/No)? ",
         "REG_SZ    old"},
        {"delete value, no",
         {"delete", "HKCU\\Ask", "/v", "V"},
         "n\n",
         1,
         "Delete the registry value V (Yes/No)? ",
         "REG_SZ    old"},
        {"delete value, yes",
         {"delete", "HKCU\\Ask", "/v", "V"},
         "Yes\n",
         0,
         "Delete the registry value V (Yes/No)? ",
         ""},
        {"delete key, yes",
         {"delete", "HKCU\\Ask"},
         "y\n",
         0,
         "Permanently delete the registry key HKEY_CURRENT_USER\\Ask (Yes/No)? ",
         ""},
    };
    // Each case first resets V to old with /f, then runs with the terminal as stdin. The question
    // must be the start of standard output. A refusal (n, no) exits 1, and y or Yes goes ahead.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run({"add", "HKCU\\Ask", "/v", "V", "/d", "old", "/f"}).status, 0);
        typed_answer answer(c.answer);
        const captured_run result = run(c.args, answer.terminal());
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.out.rfind(c.question, 0), 0u) << result.out;
        const captured_run left = run({"query", "HKCU\\Ask", "/v", "V"});
        // An empty left means the query must fail because the value or key is gone. The next case
        // re-creates both with add /f.
        if (*c.left)
            EXPECT_NE(left.out.find(c.left), std::string::npos) << left.out;
        else
            EXPECT_EQ(left.status, 1);
    }
}

TEST_F(ZregTest, BadArgumentsPrintTheUsageAndExitOne) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {"nothing", {}, "no operation"},
        {"unknown operation", {"copy", "HKCU\\x"}, "unknown operation"},
        {"no key", {"query"}, "no key"},
        {"unsupported root", {"query", "HKCR\\x"}, "invalid key name"},
        {"unknown type", {"add", "HKCU\\x", "/v", "n", "/t", "REG_FOO"}, "unknown value type"},
        {"dword with letters", {"add", "HKCU\\x", "/v", "n", "/t", "REG_DWORD", "/d", "12x"}, "REG_DWORD"},
        {"dword too large", {"add", "HKCU\\x", "/v", "n", "/t", "REG_DWORD", "/d", "4294967296"}, "REG_DWORD"},
        {"odd hex digits", {"add", "HKCU\\x", "/v", "n", "/t", "REG_BINARY", "/d", "abc"}, "REG_BINARY"},
        {"switch without its value", {"add", "HKCU\\x", "/v"}, "needs a value"},
        {"/v with /ve", {"query", "HKCU\\x", "/v", "n", "/ve"}, "twice"},
        {"same switch twice", {"add", "HKCU\\x", "/f", "-F"}, "twice"},
        {"/d on a query", {"query", "HKCU\\x", "/d", "1"}, "invalid argument"},
        {"/f on a query", {"query", "HKCU\\x", "/f"}, "invalid argument"},
    };
    // parse_command runs in this process, so only its error text is checked for the reason.
    // 4294967296 is one more than the largest 32-bit value, and -F is the same switch as /f.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parse_command(c.args);
        ASSERT_FALSE(parsed.ok());
        EXPECT_NE(parsed.error().find(c.reason), std::string::npos) << parsed.error();
    }

    // Through the program, a parse error exits 1. It prints the reason with the offending word in
    // quotes, then the usage of that operation.
    const captured_run result = run({"add", "HKCU\\x", "/t", "REG_FOO"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("zreg: unknown value type \"REG_FOO\"\nusage: zreg add", 0), 0u) << result.err;
}

TEST(ZregCommand, ReadsSwitchesWithoutRegardToCase) {
    // The operation, root, switches and type are read regardless of case and whether they start
    // with / or -. The path after the root is kept as typed, doubled backslash included.
    const auto parsed =
        parse_command({"ADD", "hkey_local_machine\\Software\\\\X", "-V", "n", "/T", "reg_dword", "/D", "0x10", "/F"});
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const zreg_command& command = parsed.value();
    EXPECT_EQ(command.operation, zreg_operation::add);
    EXPECT_EQ(command.hive, platform::registry_hive::local_machine);
    EXPECT_EQ(command.path, u"Software\\\\X");
    EXPECT_EQ(command.value_name, u"n");
    // 0x10 is read as hex, giving 16.
    EXPECT_EQ(command.value, platform::dword_value(16));
    EXPECT_TRUE(command.force);

    // Data without a name goes to the default value, as the original tool does.
    const auto unnamed = parse_command({"add", "HKCU\\x", "/d", "text"});
    ASSERT_TRUE(unnamed.ok());
    EXPECT_EQ(unnamed.value().value_name, u"");
    // With neither /v nor /d there is no value name at all, so only the key is meant.
    const auto key_only = parse_command({"add", "HKCU\\x"});
    ASSERT_TRUE(key_only.ok());
    EXPECT_FALSE(key_only.value().value_name.has_value());
}

}  // namespace
