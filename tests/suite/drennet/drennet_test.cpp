#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry/registry_value.h"
#include "tests/support/temp_registry.h"
#include "tests/support/read_whole_file.h"
#include "tests/support/run_captured.h"
#include "tests/support/sample_pdf.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string base64_of(const std::string& file) {
    const temp_folder scratch("base64");
    return run_captured({"/usr/bin/base64", file}, scratch.path()).out;
}

// The running office stand-ins `office` (a script, so its processes run
// /bin/sh with the script's path first): process id -> arguments. A look
// through /proc takes a while, long enough for one run to end and the next
// to start during it: each run found is looked at again afterwards and
// counts only when it still runs then, so two counted ran at one moment.
std::map<std::string, std::string> office_runs(const std::string& office) {
    std::map<std::string, std::string> runs;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string arguments = read_whole_file(entry.path() / "cmdline");
        if (arguments.starts_with("/bin/sh" + std::string(1, '\0') + office + '\0'))
            runs[entry.path()] = arguments;
    }
    std::erase_if(runs, [](const auto& run) { return read_whole_file(run.first + "/cmdline") != run.second; });
    return runs;
}

// drennet run as a program, with a private TMPDIR and, where a case says
// so, a stand-in for LibreOffice. No case here starts the real LibreOffice.
class DrennetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TMPDIR", tmpdir_.c_str(), 1);
        fs::create_directories(tmpdir_);
    }
    void TearDown() override {
        ::unsetenv("TMPDIR");
        ::unsetenv("DRENNET_SOFFICE");
        ::unsetenv("DRENNET_BWRAP");
    }
    std::string path(const std::string& name) const { return folder_.path() + "/" + name; }
    std::string temp() const { return tmpdir_ + "/zentrik-" + std::to_string(::geteuid()); }

    captured_run drennet(std::vector<std::string> args) {
        args.insert(args.begin(), DRENNET_PATH);
        return run_captured(std::move(args), folder_.path());
    }

    temp_folder folder_{"drennet"};
    const std::string tmpdir_ = folder_.path() + "/tmp";
};

TEST_F(DrennetTest, WrongArgumentsGiveTheUsage) {
    const struct {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"none", {}},
        {"three", {"/p", "a", "b"}},
        {"five", {"/p", "a", "b", "/noviewpdf", "x"}},
        {"unknown switch", {"/x", "a", "b", "/noviewpdf"}},
        {"unknown view word", {"/p", "a", "b", "/view"}},
        {"empty source", {"/p", "", "b", "/noviewpdf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const captured_run run = drennet(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  "drennet: usage: drennet /p|/m SOURCE TARGET /noviewpdf|/viewpdf (drennet --help: all it does)\n");
    }
}

TEST_F(DrennetTest, HelpNamesEverySwitch) {
    for (const char* word : {"--help", "-h", "/?", "/HELP"}) {
        SCOPED_TRACE(word);
        const captured_run run = drennet({word});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        for (const char* part : {"drennet /p SOURCE TARGET", "/m", "/noviewpdf", "/viewpdf", "/status", "/formats", "/start"})
            EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
    }
}

TEST_F(DrennetTest, APdfIsCheckedAndCopiedWhole) {
    write_sample_pdf(path("in.pdf"), {"page one", "page two"});
    std::ofstream(path("damaged.pdf")) << "%PDF-1.4\nnot really\n";
    std::ofstream(path("out.pdf")) << "earlier";

    // Switches in any case; "/m" works as "/p".
    const captured_run copied = drennet({"/M", path("in.pdf"), path("out.pdf"), "/NoViewPdf"});
    EXPECT_EQ(copied.status, 0) << copied.err;
    EXPECT_EQ(copied.err, "");
    EXPECT_EQ(read_whole_file(path("out.pdf")), read_whole_file(path("in.pdf")));

    const captured_run damaged = drennet({"/p", path("damaged.pdf"), path("out2.pdf"), "/noviewpdf"});
    EXPECT_EQ(damaged.status, 3);
    EXPECT_TRUE(damaged.err.starts_with("drennet: " + path("damaged.pdf") + " is not a readable PDF: ")) << damaged.err;
    EXPECT_FALSE(fs::exists(path("out2.pdf")));

    const captured_run unwritable = drennet({"/p", path("in.pdf"), path("missing/out.pdf"), "/noviewpdf"});
    EXPECT_EQ(unwritable.status, 4);
    EXPECT_TRUE(unwritable.err.starts_with("drennet: cannot write " + path("missing/out.pdf") + ": "))
        << unwritable.err;
}

TEST_F(DrennetTest, EachFailureHasItsStatusAndOneLine) {
    std::ofstream(path("doc.txt")) << "content";
    std::ofstream(path("doc.odt")) << "content";
    fs::create_directories(path("folder.odt"));
    const std::string refusing = path("refusing-bwrap");
    std::ofstream(refusing) << "#!/bin/sh\necho 'bwrap: No permissions to create a new namespace' >&2\nexit 1\n";
    fs::permissions(refusing, fs::perms::owner_all);
    const std::string killed = path("killed-office");
    std::ofstream(killed) << "#!/bin/sh\nkill -KILL $$\n";
    fs::permissions(killed, fs::perms::owner_all);
    const struct {
        const char* name;
        std::string source;
        const char* office;
        std::string bwrap;  // "" for the real one
        int status;
        std::string line;
    } cases[] = {
        {"missing source", path("missing.odt"), "/bin/true", "", 2,
         "drennet: cannot read " + path("missing.odt") + ": No such file or directory\n"},
        {"a folder", path("folder.odt"), "/bin/true", "", 2,
         "drennet: cannot read " + path("folder.odt") + ": not a file\n"},
        // Told before LibreOffice would start: this one could not.
        {"not what its extension says", path("doc.odt"), "/nonexistent/soffice", "", 3,
         "drennet: doc.odt is not a valid .odt document\n"},
        {"LibreOffice missing", path("doc.txt"), "/nonexistent/soffice", "", 5,
         "drennet: cannot start LibreOffice: realpath(/nonexistent/soffice): No such file or directory\n"},
        {"LibreOffice fails", path("doc.txt"), "/bin/false", "", 5, "drennet: /bin/false ended with status 1\n"},
        {"LibreOffice killed", path("doc.txt"), killed.c_str(), "", 5,
         "drennet: " + killed + " ended (killed by signal 9)\n"},
        {"LibreOffice writes nothing", path("doc.txt"), "/bin/true", "", 3,
         "drennet: LibreOffice could not read " + path("doc.txt") + "\n"},
        {"sandbox missing", path("doc.txt"), "/bin/true", "/nonexistent/bwrap", 5,
         "drennet: cannot start the sandbox: posix_spawn(/nonexistent/bwrap): No such file or directory\n"},
        {"sandbox refused", path("doc.txt"), "/bin/true", refusing, 5,
         "drennet: cannot start the sandbox: bwrap: No permissions to create a new namespace\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("DRENNET_SOFFICE", c.office, 1);
        if (c.bwrap.empty())
            ::unsetenv("DRENNET_BWRAP");
        else
            ::setenv("DRENNET_BWRAP", c.bwrap.c_str(), 1);
        const captured_run run = drennet({"/p", c.source, path("out.pdf"), "/noviewpdf"});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.line);
        EXPECT_FALSE(fs::exists(path("out.pdf")));
    }
}

TEST_F(DrennetTest, TheSystemRefusingIsNoFaultOfTheTarget) {
    std::ofstream(path("doc.txt")) << "content";
    ::setenv("DRENNET_SOFFICE", "/bin/true", 1);
    // The fewest descriptors drennet starts with (the loader needs some,
    // and whatever the test runner left open counts): the first it opens
    // itself, its conversion turn's lock, is refused.
    captured_run run;
    for (int descriptors = 3; descriptors < 32; ++descriptors) {
        run = run_captured({"/bin/sh", "-c", "ulimit -n " + std::to_string(descriptors) + "; exec \"$0\" \"$@\"",
                            DRENNET_PATH, "/p", path("doc.txt"), path("out.pdf"), "/noviewpdf"},
                           folder_.path());
        if (run.status != 127)  // the loader could not start it
            break;
    }
    EXPECT_EQ(run.status, 5);
    EXPECT_TRUE(run.err.starts_with("drennet: cannot wait for a conversion turn: ")) << run.err;
    EXPECT_TRUE(run.err.ends_with(": Too many open files\n")) << run.err;
}

TEST_F(DrennetTest, OnlyARegularFileTheOfficeLeftIsTaken) {
    // An office taken over by its document leaves something else under the
    // PDF's name: a link to a PDF of the user's, a FIFO nobody writes to, a
    // folder. None of it becomes the target.
    write_sample_pdf(path("private.pdf"), {"the user's private page"});
    std::ofstream(path("doc.txt")) << "content";
    const struct {
        const char* name;
        std::string plant;  // shell words run with the output folder in $outdir
    } cases[] = {
        {"a link to a file of the user's", "ln -s '" + path("private.pdf") + "' \"$outdir/doc.pdf\""},
        {"a FIFO", "mkfifo \"$outdir/doc.pdf\""},
        {"a folder", "mkdir \"$outdir/doc.pdf\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string office = path("hostile-office");
        std::ofstream(office) << "#!/bin/sh\n"
                                 "for a; do [ \"$previous\" = --outdir ] && outdir=$a; previous=$a; done\n"
                              << c.plant << "\n";
        fs::permissions(office, fs::perms::owner_all);
        ::setenv("DRENNET_SOFFICE", office.c_str(), 1);
        const captured_run run = drennet({"/p", path("doc.txt"), path("out.pdf"), "/noviewpdf"});
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.err, "drennet: the office left no PDF for doc.txt\n");
        EXPECT_FALSE(fs::exists(fs::symlink_status(path("out.pdf"))));
    }
}

TEST_F(DrennetTest, RunFoldersGoAndThoseOfKilledRunsAreRemovedLater) {
    std::ofstream(path("doc.txt")) << "content";
    ::setenv("DRENNET_SOFFICE", "/bin/true", 1);
    // A folder left by a run that was killed: its process no longer exists.
    pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string abandoned = temp() + "/drennet-" + std::to_string(gone) + "-abcdef";
    const std::string living = temp() + "/drennet-" + std::to_string(::getpid()) + "-abcdef";
    fs::create_directories(abandoned + "/profile");
    fs::create_directories(living);

    (void)drennet({"/p", path("doc.txt"), path("out.pdf"), "/noviewpdf"});

    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(living));
    size_t left = 0;
    for (const auto& entry : fs::directory_iterator(temp())) {
        // The empty lock files of the conversion turns stay for the next runs.
        left += entry.path() != living && !entry.path().filename().string().starts_with("conversion-slot-");
    }
    EXPECT_EQ(left, 0u);
}

TEST_F(DrennetTest, EveryRunStartsFromATemplateMadeFromABlankDocument) {
    // An office stand-in: builds its profile ("user/built"), and a document
    // called hostile.txt plants a file in it, as a document that took the
    // office over could. It "converts" by writing the PDF "fresh" when its
    // profile came empty, "planted" when it came with the planted file,
    // else "copied". It runs in the sandbox, so the PDFs are in the script.
    const std::vector<std::string> kinds = {"fresh", "planted", "copied"};
    std::ofstream office(path("office"));
    office << "#!/bin/sh\n"
              "for a; do\n"
              "  case \"$a\" in -env:UserInstallation=file://*) profile=${a#*file://};; esac\n"
              "  [ \"$previous\" = --outdir ] && outdir=$a\n"
              "  previous=$a\n"
              "done\n"
              "if [ ! -e \"$profile/user/built\" ]; then made=fresh\n"
              "elif [ -e \"$profile/user/basic/planted\" ]; then made=planted\n"
              "else made=copied; fi\n"
              "mkdir -p \"$profile/user/basic\" && touch \"$profile/user/built\"\n"
              "case \"$previous\" in */hostile.txt) touch \"$profile/user/basic/planted\";; esac\n";
    for (const std::string& kind : kinds) {
        write_sample_pdf(path(kind + ".pdf"), {kind});
        office << "if [ $made = " << kind << " ]; then base64 -d > \"$outdir/document.pdf\" <<'EOF'\n"
               << base64_of(path(kind + ".pdf")) << "EOF\nfi\n";
    }
    office.close();
    fs::permissions(path("office"), fs::perms::owner_all);
    ::setenv("DRENNET_SOFFICE", path("office").c_str(), 1);
    std::ofstream(path("hostile.txt")) << "content";
    std::ofstream(path("doc.txt")) << "content";

    // The first document is the hostile one: the template is made before it.
    for (const char* document : {"hostile.txt", "doc.txt", "doc.txt"}) {
        SCOPED_TRACE(document);
        const captured_run converted = drennet({"/p", path(document), path("out.pdf"), "/noviewpdf"});
        EXPECT_EQ(converted.status, 0) << converted.err;
        EXPECT_EQ(read_whole_file(path("out.pdf")), read_whole_file(path("copied.pdf")));
    }
    EXPECT_TRUE(fs::exists(temp() + "/drennet.profile/user/built"));
    EXPECT_FALSE(fs::exists(temp() + "/drennet.profile/user/basic/planted"));
}

TEST_F(DrennetTest, NoMoreThanMaxConversionsRunAtOnceAndTheOthersWait) {
    const temp_registry registry;
    temp_registry::store(platform::registry_hive::current_user, u"Software\\Zentrik\\PDF\\V1", u"MaxConversions",
                         platform::dword_value(1));
    const std::string office = path("slow-office");
    std::ofstream(office) << "#!/bin/sh\nsleep 1\n";
    fs::permissions(office, fs::perms::owner_all);
    ::setenv("DRENNET_SOFFICE", office.c_str(), 1);
    std::ofstream(path("doc.txt")) << "content";

    std::vector<std::thread> runs;
    std::atomic<int> ended{0};
    for (int i = 0; i < 3; ++i) {
        runs.emplace_back([&, i] {
            const std::string scratch = path("run-" + std::to_string(i));
            fs::create_directories(scratch);
            run_captured({DRENNET_PATH, "/p", path("doc.txt"), scratch + "/out.pdf", "/noviewpdf"}, scratch);
            ++ended;
        });
    }
    // Each office run names its own output folder; count them as they come.
    // The runs that try to make the profile template (this office makes
    // none) convert a blank document of drennet's: they take a turn too, but
    // only those on doc.txt are the conversions asked for.
    std::set<std::string> seen;
    size_t most_at_once = 0;
    while (ended < 3) {
        const auto running = office_runs(office);
        most_at_once = std::max(most_at_once, running.size());
        for (const auto& run : running)
            if (run.second.ends_with(path("doc.txt") + '\0'))
                seen.insert(run.second);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (std::thread& run : runs)
        run.join();

    EXPECT_EQ(most_at_once, 1u);
    EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
