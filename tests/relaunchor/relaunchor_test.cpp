// Runs the Relaunchor program as the scanner software would: an extension
// registered with zreg in a registry folder of the test's own, an INI file
// listing scanned files, and a probe application that records each start.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fd/unique_fd.h"
#include "platform/process/process.h"
#include "platform/text/utf.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf16le_file.h"

namespace {

namespace fs = std::filesystem;

using text_map = std::map<std::string, std::string>;
using argv_list = std::vector<std::vector<std::string>>;

// Registry key under which register_extensions writes one subkey per registration, named Ext0,
// Ext1 and so on in list order.
constexpr const char* extension_key = "HKLM\\SOFTWARE\\PFU\\ScanSnap Extension";

// One extension subkey: the program the scanner software starts (the
// default value) and the application Relaunchor hands the files to.
struct registration {
    // Written as the subkey's default value; a case in which no entry names the program expects
    // exit 1.
    std::string program;
    // By default the probe link made by prepare_case.
    std::string adapter = "{adapter}";
    // Value types given to the registry tool; the cases that store either value as REG_EXPAND_SZ
    // expect exit 1 and no start.
    std::string program_type = "REG_SZ";
    std::string adapter_type = "REG_SZ";
};

// How the INI text is written: as given, or converted to UTF-16LE with a byte order mark.
enum class encoding {
    utf8,
    utf16le
};

// `text` with every "{name}" of `tokens` replaced by its value.
std::string expand(std::string text, const text_map& tokens) {
    // Tokens are applied in map order, each over the whole text, and the search resumes after the
    // inserted value, so a value that holds its own name cannot loop. For example, with {dir} =
    // /t, "{dir}/a.pdf" becomes "/t/a.pdf".
    for (const auto& [name, value] : tokens) {
        for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
            text.replace(at, name.size(), value);
    }
    return text;
}

void write_file(const std::string& path, const std::string& bytes) {
    // Streaming a std::string writes all its bytes, NUL bytes included, so UTF-16LE content
    // survives.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string upper(std::string text) {
    // Only ASCII letters change; the cast through unsigned char keeps bytes above 0x7F valid for
    // toupper. The registered value then differs from the real path only in letter case.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Length in UTF-16 units, the unit of Relaunchor's path limits.
std::size_t units(const std::string& utf8) {
    // A multi-byte UTF-8 character counts once, and a character beyond the BMP counts twice.
    return platform::to_utf16(utf8).size();
}

// Environment strings that add exactly `bytes` bytes, in pieces below the
// kernel's limit for one string.
std::vector<std::string> padding(std::size_t bytes) {
    std::vector<std::string> strings;
    // Each piece is at most 100000 bytes including its name, so 250000 bytes give pieces of
    // 100000, 100000 and 50000.
    for (int i = 0; bytes > 0; ++i) {
        const std::string name = "PAD" + std::to_string(i) + "=";
        const std::size_t length = std::min<std::size_t>(bytes, 100000);
        strings.push_back(name + std::string(length > name.size() ? length - name.size() : 0, 'x'));
        bytes -= length;
    }
    return strings;
}

// Starts `program` (/usr/bin/true behind a link) with `file` and `environment`:
// true when the kernel refuses it for lack of argument space.
bool too_big_to_start(const std::string& program, const std::string& file,
                      const std::vector<std::string>& environment) {
    // Only an E2BIG failure counts as too big, and any other failure to start gives false. A
    // program that did start is waited for, so no child is left over.
    const auto pid = platform::spawn({program, file}, environment);
    if (!pid.ok())
        return pid.error().code == E2BIG;
    (void)platform::wait_for_exit(pid.value());
    return false;
}

class RelaunchorRun : public ::testing::Test {
protected:
    // A fresh folder for one case, with the adapter applications, links to
    // Relaunchor and the long names the cases refer to as tokens.
    text_map prepare_case(const std::string& dir) {
        fs::create_directories(dir + "/records");
        fs::create_directories(dir + "/my apps");
        // Two links to the probe: one plain, and one with blanks in both its folder and its name.
        fs::create_symlink(ADAPTER_PROBE_PATH, dir + "/probe");
        fs::create_symlink(ADAPTER_PROBE_PATH, dir + "/my apps/probe app");
        // Measuring with this program then costs the same argument bytes as starting the probe on
        // the same file.
        fs::create_symlink("/usr/bin/true", dir + "/twins");  // as long a name as "probe"
        // Other names for the program under test: link checks matching through a link, and R keeps
        // the program's own argument bytes small in the argument-space case.
        fs::create_symlink(self_, dir + "/link");
        fs::create_symlink(self_, dir + "/R");

        const fs::path self(self_);
        // Appending /. keeps naming the same folder while making the path longer. The loop stops
        // once the path together with the file name reaches 270 units, so the final path has at
        // least 271 units, which is more than 520 bytes as UTF-16.
        std::string padded = self.parent_path().string();
        while (units(padded) + units(self.filename().string()) < 270)
            padded += "/.";
        padded += "/" + self.filename().string();

        std::string deep = dir;
        // Adds 40-character folders until the INI path inside reaches at least 260 units, a length
        // for which the cases expect exit 3.
        while (units(deep + "/scan.ini") < 260)
            deep += "/" + std::string(40, 'd');
        fs::create_directories(deep);

        // Leaves exactly 259 units for the wide file path. Each U+20AC is one unit but three
        // bytes, so the path keeps within the unit limit while taking about three times as many
        // bytes of argument space.
        const std::size_t room = 259 - units(dir + "/") - units(".pdf");
        std::string wide;
        for (std::size_t i = 0; i < room; ++i)
            wide += "\xE2\x82\xAC";  // U+20AC, three bytes in UTF-8

        // {long_file} has units(dir) + 1 + 259 - units(dir) = 260 units, one over the limit;
        // {dotdot_self} steps up and back down into the same folder; the folder of
        // {missing_adapter} is never made.
        return {
            {"{dir}", dir},
            {"{self}", self_},
            {"{SELF}", upper(self_)},
            {"{self_padded}", padded},
            {"{dotdot_self}", (self.parent_path() / ".." / self.parent_path().filename() / self.filename()).string()},
            {"{adapter}", dir + "/probe"},
            {"{spaced_adapter}", dir + "/my apps/probe app"},
            {"{missing_adapter}", dir + "/none/probe"},
            {"{long_file}", dir + "/" + std::string(259 - units(dir), 'f')},
            {"{wide_file}", dir + "/" + wide + ".pdf"},
            {"{deep}", deep},
        };
    }

    std::vector<std::string> environment(const std::string& dir) const {
        // Points the registry tool at a registry folder inside the case and tells the probe where
        // to write its records.
        return {"ZENTRIK_REGISTRY_DIR=" + dir + "/registry", "RELAUNCHOR_PROBE_DIR=" + dir + "/records"};
    }

    void run_zreg(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        // A failed assertion here returns only from this helper, so the case goes on and its later
        // checks show the effect.
        std::vector<std::string> argv = {ZREG_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto pid = platform::spawn(argv, env);
        ASSERT_TRUE(pid.ok()) << pid.error().text();
        const auto status = platform::wait_for_exit(pid.value());
        ASSERT_TRUE(status.ok()) << status.error().text();
        ASSERT_EQ(status.value(), 0) << "zreg " << ::testing::PrintToString(args);
    }

    void register_extensions(const std::vector<registration>& entries, const text_map& tokens,
                             const std::vector<std::string>& env) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const registration& r = entries[i];
            const std::string key = std::string(extension_key) + "\\Ext" + std::to_string(i);
            run_zreg({"add", key, "/ve", "/t", r.program_type, "/d", expand(r.program, tokens), "/f"}, env);
            run_zreg({"add", key, "/v", "Adapter", "/t", r.adapter_type, "/d", expand(r.adapter, tokens), "/f"}, env);
        }
    }

    // The smallest padding of the environment with which the adapter cannot
    // be started on `big_file` for lack of argument space while it still
    // can on `small_file`; measured with a program of the same path length.
    std::vector<std::string> fill_argument_space(std::vector<std::string> env, const std::string& twin,
                                                 const std::string& small_file, const std::string& big_file) {
        auto with = [&](std::size_t bytes) {
            std::vector<std::string> padded = env;
            const auto extra = padding(bytes);
            padded.insert(padded.end(), extra.begin(), extra.end());
            return padded;
        };
        // Binary search with the invariant that the big file can still be started with fits bytes
        // of padding but is refused with fails bytes; fits = 0 is taken as given, and fails = 8
        // MiB is checked first.
        std::size_t fits = 0;
        std::size_t fails = 8u << 20;
        EXPECT_TRUE(too_big_to_start(twin, big_file, with(fails)));
        // Ends when the two bounds are adjacent, after about 23 halvings of 8 MiB, so fails is the
        // smallest padding that is refused.
        while (fails - fits > 1) {
            const std::size_t middle = fits + (fails - fits) / 2;
            (too_big_to_start(twin, big_file, with(middle)) ? fails : fits) = middle;
        }
        // The small file must still start with that padding; otherwise the case could not tell the
        // two files apart.
        EXPECT_FALSE(too_big_to_start(twin, small_file, with(fails)));
        return with(fails);
    }

    struct outcome {
        // Stays -1 when the program could not be started.
        int exit_code = -1;
        bool ini_kept = false;
        argv_list starts;  // the argument vector of every started application, sorted
        // Peak resident size in KiB, as wait4 reports it for the program.
        long max_rss_kib = 0;
    };

    // Runs Relaunchor and waits for it and every application it started:
    // they all inherit the write end of a pipe, which reads as ended once
    // the last of them has exited.
    outcome run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& ini_path,
                const std::string& records) {
        int ends[2];
        // Both ends are created close-on-exec, and only the write end is then made inheritable, so
        // the program and what it starts hold that end while no child keeps the read end.
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        platform::unique_fd read_end(ends[0]);
        platform::unique_fd write_end(ends[1]);
        ::fcntl(write_end.get(), F_SETFD, 0);

        outcome result;
        const auto pid = platform::spawn(argv, env);
        // The test closes its own copy right after starting the program, or the pipe could never
        // read as ended.
        write_end.reset();
        EXPECT_TRUE(pid.ok()) << pid.error().text();
        if (!pid.ok())
            return result;
        int status = 0;
        rusage usage{};
        EXPECT_EQ(::wait4(pid.value(), &status, 0, &usage), pid.value());
        // Death by a signal is reported as 128 plus the signal number, as shells do.
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.max_rss_kib = usage.ru_maxrss;

        pollfd p{read_end.get(), POLLIN, 0};
        char byte;
        // poll returns 1 once the pipe has ended, and read then gives 0 bytes; a minute without
        // that fails the case.
        EXPECT_EQ(::poll(&p, 1, 60'000), 1) << "started applications did not end";
        EXPECT_EQ(::read(read_end.get(), &byte, 1), 0);

        // symlink_status counts a link as present even when its target is missing or is a special
        // file.
        result.ini_kept = fs::exists(fs::symlink_status(ini_path));
        // Each record holds the working folder and then the argument vector, NUL-separated; the
        // first field must equal the test's own folder, so started applications keep the working
        // folder.
        for (const auto& record : fs::directory_iterator(records)) {
            std::ifstream in(record.path(), std::ios::binary);
            std::vector<std::string> fields;
            for (std::string field; std::getline(in, field, '\0');)
                fields.push_back(field);
            EXPECT_EQ(fields.at(0), fs::current_path().string()) << "working folder";
            result.starts.emplace_back(fields.begin() + 1, fields.end());
        }
        // Records arrive in directory order, so the starts are sorted and their order is not
        // compared.
        std::sort(result.starts.begin(), result.starts.end());
        return result;
    }

    temp_folder folder_{"rl"};
    // Declared after folder_, so it is set once the folder exists; canonical resolves links, so
    // the expanded tokens hold real paths.
    const std::string root_ = fs::canonical(folder_.path()).string();
    const std::string self_ = fs::canonical(RELAUNCHOR_PATH).string();
};

TEST_F(RelaunchorRun, HandsEachListedFileToTheRegisteredApplication) {
    // Exit codes the cases expect: 1 when no entry matches or its values have the wrong type or
    // length, 3 for a missing or unusable list or INI path, 4 for a listed entry that is missing,
    // 5 for a file path that is refused, and 6 when the adapter cannot be started.
    const std::string two_files = "[Files]\nFileCount=2\nFile1={dir}/a.pdf\nFile2={dir}/b.pdf\n";
    const argv_list two_starts = {{"{adapter}", "{dir}/a.pdf"}, {"{adapter}", "{dir}/b.pdf"}};
    const struct {
        const char* name;
        std::vector<registration> extensions;
        std::string ini;  // empty: no INI file
        int exit_code;
        bool ini_kept;
        argv_list starts;
        encoding ini_encoding = encoding::utf8;
        std::string ini_path = "{dir}/scan.ini";
        std::string command_line = "{ini}";
        // The path the program is started through, which it must match against the registered
        // values.
        std::string relaunchor = "{self}";
        // Set only in the last case, whose second file has too many bytes to start with the padded
        // environment.
        bool fill_argument_space = false;
    } cases[] = {
        {"no entry names this program", {{"{dir}/other"}}, two_files, 1, true, {}},
        {"no extension key at all", {}, two_files, 1, true, {}},
        {"the matching entry is not the first",
         {{"{dir}/other", "{missing_adapter}"}, {"{self}"}},
         two_files,
         0,
         false,
         two_starts},
        {"default value in other letter case", {{"{SELF}"}}, two_files, 0, false, two_starts},
        {"default value is a link to the program", {{"{dir}/link"}}, two_files, 0, false, two_starts},
        {"program started through a path with ..",
         {{"{self}"}},
         two_files,
         0,
         false,
         two_starts,
         encoding::utf8,
         "{dir}/scan.ini",
         "{ini}",
         "{dotdot_self}"},
        {"Adapter stored as REG_EXPAND_SZ",
         {{"{self}", "{adapter}", "REG_SZ", "REG_EXPAND_SZ"}},
         two_files,
         1,
         true,
         {}},
        {"default value stored as REG_EXPAND_SZ", {{"{self}", "{adapter}", "REG_EXPAND_SZ"}}, two_files, 1, true, {}},
        {"default value over 520 bytes", {{"{self_padded}"}}, two_files, 1, true, {}},
        {"FileCount missing", {{"{self}"}}, "[Files]\nFile1={dir}/a.pdf\n", 3, false, {}},
        {"FileCount 0", {{"{self}"}}, "[Files]\nFileCount=0\nFile1={dir}/a.pdf\n", 3, false, {}},
        {"INI file missing", {{"{self}"}}, "", 3, false, {}},
        {"FileCount 3 with File2 missing",
         {{"{self}"}},
         "[Files]\nFileCount=3\nFile1={dir}/a.pdf\nFile3={dir}/c.pdf\n",
         4,
         false,
         {{"{adapter}", "{dir}/a.pdf"}}},
        {"blanks in the adapter path and the second file",
         {{"{self}", "{spaced_adapter}"}},
         "[Files]\nFileCount=2\nFile1={dir}/a.pdf\nFile2={dir}/my scans/b.pdf\n",
         0,
         false,
         {{"{spaced_adapter}", "{dir}/a.pdf"}, {"{spaced_adapter}", "{dir}/my scans/b.pdf"}}},
        {"tab in a file path",
         {{"{self}"}},
         "[Files]\nFileCount=1\nFile1={dir}/a\tb.pdf\n",
         0,
         false,
         {{"{adapter}", "{dir}/a\tb.pdf"}}},
        {"INI path in double quotes",
         {{"{self}"}},
         two_files,
         0,
         false,
         two_starts,
         encoding::utf8,
         "{dir}/my scan.ini",
         "\"{ini}\""},
        {"UTF-16LE INI",
         {{"{self}"}},
         "[Files]\r\nFileCount=1\r\nFile1={dir}/\xE6\x97\xA5 \xC3\xA4.pdf\r\n",
         0,
         false,
         {{"{adapter}", "{dir}/\xE6\x97\xA5 \xC3\xA4.pdf"}},
         encoding::utf16le},
        {"file path of 260 characters",
         {{"{self}"}},
         "[Files]\nFileCount=2\nFile1={dir}/a.pdf\nFile2={long_file}\n",
         5,
         false,
         {{"{adapter}", "{dir}/a.pdf"}}},
        {"INI path of 260 characters or more", {{"{self}"}}, two_files, 3, true, {}, encoding::utf8, "{deep}/scan.ini"},
        {"adapter that does not exist", {{"{self}", "{missing_adapter}"}}, two_files, 6, false, {}},
        {"adapter that cannot be started on the second of three files",
         {{"{self}"}},
         "[Files]\nFileCount=3\nFile1={dir}/a.pdf\nFile2={wide_file}\nFile3={dir}/c.pdf\n",
         6,
         false,
         {{"{adapter}", "{dir}/a.pdf"}},
         encoding::utf8,
         "{dir}/s.ini",
         "{ini}",
         "{dir}/R",
         true},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own numbered folder, so nothing carries over between cases.
        const std::string dir = root_ + "/" + std::to_string(number++);
        text_map tokens = prepare_case(dir);
        std::vector<std::string> env = environment(dir);
        register_extensions(c.extensions, tokens, env);

        const std::string ini_path = expand(c.ini_path, tokens);
        const std::string ini = expand(c.ini, tokens);
        if (!ini.empty())
            write_file(ini_path, c.ini_encoding == encoding::utf16le ? utf16le_with_bom(platform::to_utf16(ini)) : ini);
        // Added after ini_path is expanded, so {ini} may appear in the command line but not in the
        // INI path itself.
        tokens["{ini}"] = ini_path;

        // Pads the environment so that a.pdf still starts but the wide file cannot, which the case
        // expects to stop the program at the second file with exit 6 and no third start.
        if (c.fill_argument_space)
            env = fill_argument_space(env, dir + "/twins", dir + "/a.pdf", tokens.at("{wide_file}"));
        // The command line is a single argument, quotes included, as the case with the quoted INI
        // path needs.
        const outcome result =
            run({expand(c.relaunchor, tokens), expand(c.command_line, tokens)}, env, ini_path, dir + "/records");

        argv_list expected;
        for (const auto& start : c.starts)
            expected.push_back({expand(start[0], tokens), expand(start[1], tokens)});
        // Sorted in the same way as the recorded starts.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(result.exit_code, c.exit_code);
        EXPECT_EQ(result.ini_kept, c.ini_kept);
        EXPECT_EQ(result.starts, expected);
    }
}

// INI files that are no lists, and names that are no text: each is refused
// at once, in little memory, and never turned into another file's name.
TEST_F(RelaunchorRun, RefusesWhatIsNoListAndPathsThatAreNotText) {
    // Set against a 500 MiB list, so a program that read the whole list into memory could not
    // pass.
    constexpr long memory_bound_kib = 64 * 1024;  // far below the sizes involved
    const std::string valid_list = "[Files]\nFileCount=1\nFile1={dir}/a.pdf\n";
    const struct {
        const char* name;
        std::function<void(const std::string& ini, const text_map& tokens)> make;
        int exit_code;
        bool ini_kept;
        argv_list starts;
        std::string ini_path = "{dir}/scan.ini";
        std::string left_alone = "";  // a file that must still be there
    } cases[] = {
        {"/dev/zero through a link",
         [](const std::string& ini, const text_map&) { fs::create_symlink("/dev/zero", ini); },
         3,
         true,
         {}},
        {"a FIFO nobody writes",
         [](const std::string& ini, const text_map&) { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); },
         3,
         true,
         {}},
        {"a 500 MB file",
         [&](const std::string& ini, const text_map& tokens) {
             // A valid list made 500 MiB long; the case expects exit 3 with the list deleted, so
             // size alone is refused.
             write_file(ini, expand(valid_list, tokens));
             fs::resize_file(ini, 500u << 20);  // sparse: costs no disk
         },
         3,
         false,
         {}},
        {"a file path that is not UTF-8",
         [&](const std::string& ini, const text_map& tokens) {
             // The first file is started before the byte E9 in the second stops the program with
             // exit 5.
             write_file(ini, expand("[Files]\nFileCount=2\nFile1={dir}/a.pdf\nFile2={dir}/caf\xE9.pdf\n", tokens));
         },
         5,
         false,
         {{"{adapter}", "{dir}/a.pdf"}}},
        {"a file path with a lone surrogate in a UTF-16LE list",
         [&](const std::string& ini, const text_map& tokens) {
             std::u16string list = platform::to_utf16(expand("[Files]\r\nFileCount=1\r\nFile1={dir}/x", tokens));
             // A lone high surrogate, which the conversion to UTF-16LE keeps as it is.
             list += char16_t(0xD800);
             list += u".pdf\r\n";
             write_file(ini, utf16le_with_bom(list));
         },
         5,
         false,
         {}},
        {"a real U+FFFD in a file path is text like any other",
         [&](const std::string& ini, const text_map& tokens) {
             // A U+FFFD that is already in the list must not be taken for a replaced byte.
             write_file(ini, expand("[Files]\nFileCount=1\nFile1={dir}/caf\xEF\xBF\xBD.pdf\n", tokens));
         },
         0,
         false,
         {{"{adapter}", "{dir}/caf\xEF\xBF\xBD.pdf"}}},
        {"an INI path that is not UTF-8",
         [&](const std::string& ini, const text_map& tokens) {
             // The real INI name ends in the byte E9; the case expects exit 3 without the file
             // that a replaced name would point to being opened or deleted.
             write_file(ini, expand(valid_list, tokens));
             // Where a replaced name would lead.
             write_file(expand("{dir}/caf\xEF\xBF\xBD.ini", tokens), expand(valid_list, tokens));
         },
         3,
         true,
         {},
         "{dir}/caf\xE9.ini",
         "{dir}/caf\xEF\xBF\xBD.ini"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The refused- prefix keeps these folders apart from those of the other test in the same
        // root.
        const std::string dir = root_ + "/refused-" + std::to_string(number++);
        text_map tokens = prepare_case(dir);
        const std::vector<std::string> env = environment(dir);
        register_extensions({{"{self}"}}, tokens, env);
        const std::string ini_path = expand(c.ini_path, tokens);
        // make creates whatever stands at the INI path; opening the FIFO for reading blocks while
        // it has no writer, and /dev/zero never ends.
        c.make(ini_path, tokens);

        const outcome result = run({self_, ini_path}, env, ini_path, dir + "/records");

        argv_list expected;
        for (const auto& start : c.starts)
            expected.push_back({expand(start[0], tokens), expand(start[1], tokens)});
        EXPECT_EQ(result.exit_code, c.exit_code);
        EXPECT_EQ(result.ini_kept, c.ini_kept);
        EXPECT_EQ(result.starts, expected);
        // Checked in every case, so each refusal must also stay within the memory bound.
        EXPECT_LT(result.max_rss_kib, memory_bound_kib);
        if (!c.left_alone.empty())
            EXPECT_TRUE(fs::exists(expand(c.left_alone, tokens))) << "a name the program was not given is left alone";
    }
}

}  // namespace
