#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/read_whole_file.h"
#include "tests/support/run_captured.h"
#include "tests/support/sample_pdf.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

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
        EXPECT_EQ(run.err, "drennet: usage: drennet /p|/m SOURCE TARGET /noviewpdf|/viewpdf\n");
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
    std::ofstream(path("doc.odt")) << "content";
    fs::create_directories(path("folder.odt"));
    const struct {
        const char* name;
        std::string source;
        const char* office;
        int status;
        std::string line;
    } cases[] = {
        {"missing source", path("missing.odt"), "/bin/true", 2,
         "drennet: cannot read " + path("missing.odt") + ": No such file or directory\n"},
        {"a folder", path("folder.odt"), "/bin/true", 2,
         "drennet: cannot read " + path("folder.odt") + ": not a file\n"},
        {"LibreOffice missing", path("doc.odt"), "/nonexistent/soffice", 5,
         "drennet: cannot start LibreOffice: posix_spawn(/nonexistent/soffice): No such file or directory\n"},
        {"LibreOffice fails", path("doc.odt"), "/bin/false", 5, "drennet: /bin/false ended with status 1\n"},
        {"LibreOffice writes nothing", path("doc.odt"), "/bin/true", 3,
         "drennet: LibreOffice could not read " + path("doc.odt") + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("DRENNET_SOFFICE", c.office, 1);
        const captured_run run = drennet({"/p", c.source, path("out.pdf"), "/noviewpdf"});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.line);
        EXPECT_FALSE(fs::exists(path("out.pdf")));
    }
}

TEST_F(DrennetTest, RunFoldersGoAndThoseOfKilledRunsAreRemovedLater) {
    std::ofstream(path("doc.odt")) << "content";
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

    (void)drennet({"/p", path("doc.odt"), path("out.pdf"), "/noviewpdf"});

    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(living));
    size_t left = 0;
    for (const auto& entry : fs::directory_iterator(temp()))
        left += entry.path() != living;
    EXPECT_EQ(left, 0u);
}

TEST_F(DrennetTest, LaterRunsStartFromTheProfileTheFirstOneBuilt) {
    // An office stand-in: notes whether its profile came filled, builds it,
    // and "converts" by copying a ready PDF into the output folder.
    write_sample_pdf(path("made.pdf"), {"made"});
    const std::string office = path("office");
    std::ofstream(office)
        << "#!/bin/sh\n"
           "for a; do\n"
           "  case \"$a\" in -env:UserInstallation=file://*) profile=${a#*file://};; esac\n"
           "  [ \"$previous\" = --outdir ] && outdir=$a\n"
           "  previous=$a\n"
           "done\n"
           "if [ -e \"$profile/user/built\" ]; then echo copied; else echo fresh; fi >> \"$OFFICE_NOTES\"\n"
           "mkdir -p \"$profile/user\" && touch \"$profile/user/built\"\n"
           "cp \"$MADE_PDF\" \"$outdir/document.pdf\"\n";
    fs::permissions(office, fs::perms::owner_all);
    ::setenv("DRENNET_SOFFICE", office.c_str(), 1);
    ::setenv("OFFICE_NOTES", path("notes").c_str(), 1);
    ::setenv("MADE_PDF", path("made.pdf").c_str(), 1);
    std::ofstream(path("doc.odt")) << "content";

    for (int run = 0; run < 3; ++run) {
        const captured_run converted = drennet({"/p", path("doc.odt"), path("out.pdf"), "/noviewpdf"});
        EXPECT_EQ(converted.status, 0) << converted.err;
    }
    ::unsetenv("OFFICE_NOTES");
    ::unsetenv("MADE_PDF");

    EXPECT_EQ(read_whole_file(path("notes")), "fresh\ncopied\ncopied\n");
    EXPECT_EQ(read_whole_file(path("out.pdf")), read_whole_file(path("made.pdf")));
    EXPECT_TRUE(fs::exists(temp() + "/drennet.profile/user/built"));
}

}  // namespace
