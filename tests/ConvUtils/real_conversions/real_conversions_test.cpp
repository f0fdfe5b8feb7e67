// The gateway's conversion calls against the real drennet (LibreOffice) and
// ostrel.so. LibreOffice takes seconds per document, so the cases are few
// and the documents run two at a time.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ConvUtils/CConvUtils.h"
#include "ConvUtils/conversion_cancel.h"
#include "ConvUtils/conversion_failure.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"
#include "tests/support/images.h"
#include "tests/support/temp_registry.h"
#include "tests/support/office_samples.h"
#include "tests/support/pdf_facts.h"
#include "tests/support/read_whole_file.h"
#include "tests/support/sample_pdf.h"

namespace {

namespace fs = std::filesystem;

// How many processes have `word` as one of their arguments.
int processes_naming(const std::string& word) {
    int count = 0;
    std::error_code error;
    // The error_code overload keeps a failure to open /proc from throwing.
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string arguments = read_whole_file(entry.path() / "cmdline");
        // cmdline holds the arguments separated by NUL bytes, so word plus NUL matches an argument
        // ending in word; callers pass full paths.
        count += arguments.find(word + '\0') != std::string::npos;
    }
    return count;
}

// Each test gets a fresh registry folder holding an install folder and a documents folder. The
// install folder has links to the real drennet and ostrel.so and is registered as InstallPath. The
// documents folder's name contains blanks, so unquoted paths would split. TMPDIR, XDG_RUNTIME_DIR
// and the diagnostic log also point into the registry folder.
class RealConversions : public ::testing::Test {
protected:
    void SetUp() override {
        install_ = registry_.dir() + "/install/";
        docs_ = registry_.dir() + "/documents with blanks/";
        fs::create_directories(install_);
        fs::create_directories(docs_);
        fs::create_symlink(DRENNET_PATH, install_ + "drennet");
        fs::create_symlink(OSTREL_PATH, install_ + "ostrel.so");
        registry_.store(platform::registry_hive::local_machine, u"Software\\Zentrik\\PDF\\V1", u"InstallPath",
                        platform::text_value(platform::to_utf16(install_)));
        fs::create_directories(registry_.dir() + "/tmp");
        ::setenv("TMPDIR", (registry_.dir() + "/tmp").c_str(), 1);
        // The resident converter of this test alone; it ends when the folder goes.
        ::setenv("XDG_RUNTIME_DIR", (registry_.dir() + "/run").c_str(), 1);
        ::setenv("VEXAL_LOG", "85", 1);
        ::setenv("VEXAL_LOG_FILE", (registry_.dir() + "/diag.log").c_str(), 1);
    }
    void TearDown() override {
        // Unsets the variables SetUp sets and those single tests may set, so none carry into the
        // next test.
        for (const char* name :
             {"TMPDIR", "XDG_RUNTIME_DIR", "VEXAL_LOG", "VEXAL_LOG_FILE", "DRENNET_SOFFICE", "HANG_PIDS"})
            ::unsetenv(name);
    }

    // Runs PrintPDFWithHelper with both flags false and returns its result.
    static bool print(const std::string& source, const std::string& target) {
        return CConvUtils::PrintPDFWithHelper(platform::to_utf16(source).c_str(), platform::to_utf16(target).c_str(),
                                              false, false);
    }
    // Reads the log named by VEXAL_LOG_FILE, where failures leave their reasons.
    std::string diag_text() const { return read_whole_file(registry_.dir() + "/diag.log"); }

    temp_registry registry_;
    std::string install_;
    std::string docs_;
};

TEST_F(RealConversions, EveryKindBecomesAValidPdfTwoAtATime) {
    ASSERT_TRUE(office_samples::write_docx(docs_ + "Letter.docx", {"Docx first page text", "Docx second page text"}));
    ASSERT_TRUE(office_samples::write_odt(docs_ + "Notes.odt", {"Odt page text"}));
    ASSERT_TRUE(office_samples::write_xlsx(docs_ + "Sheet.xlsx", "Xlsx cell text"));
    std::ofstream(docs_ + "plain.txt") << "Plain text file line\n";
    ASSERT_TRUE(write_picture(docs_ + "picture.png"));
    ASSERT_TRUE(write_picture(docs_ + "photo.jpg"));
    write_sample_pdf(docs_ + "ready.pdf", {"Ready PDF page"});

    const struct {
        const char* source;
        std::vector<std::string> pages;  // what pdftotext finds on each page
    } cases[] = {
        {"Letter.docx", {"Docx first page text", "Docx second page text"}},
        {"Notes.odt", {"Odt page text"}},
        {"Sheet.xlsx", {"Xlsx cell text 42"}},
        {"plain.txt", {"Plain text file line"}},
        {"picture.png", {""}},
        {"photo.jpg", {""}},
        {"ready.pdf", {"Ready PDF page"}},
    };
    constexpr size_t count = std::size(cases);
    // Each thread writes only its own indices, and the array is read only after join.
    bool converted[count] = {};
    // Each thread converts every second case starting at `first`. With seven cases the main thread
    // does 0, 2, 4, 6 and the other does 1, 3, 5.
    auto run = [&](size_t first) {
        for (size_t i = first; i < count; i += 2)
            converted[i] = print(docs_ + cases[i].source, docs_ + cases[i].source + ".pdf");
    };
    std::thread other(run, 1);
    run(0);
    other.join();

    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].source);
        EXPECT_TRUE(converted[i]);
        pdf_facts facts = read_pdf_facts(docs_ + cases[i].source + ".pdf", registry_.dir());
        EXPECT_TRUE(facts.valid);
        // Turns newlines and tabs into spaces, then collapses every run of spaces to one; a cell's
        // text and a number split across lines become "Xlsx cell text 42".
        for (std::string& text : facts.page_texts) {  // a sheet's cells come as columns
            for (char& c : text)
                c = c == '\n' || c == '\t' ? ' ' : c;
            while (text.find("  ") != std::string::npos)
                text.erase(text.find("  "), 1);
        }
        EXPECT_EQ(facts.page_texts, cases[i].pages);
    }
    // A source that is already a PDF comes out byte for byte the same.
    EXPECT_EQ(read_whole_file(docs_ + "ready.pdf.pdf"), read_whole_file(docs_ + "ready.pdf"));
}

TEST_F(RealConversions, XpsAndOpenXpsGoThroughTheImagingLibrary) {
    ASSERT_TRUE(office_samples::write_xps(docs_ + "Scan.xps", {"First XPS page", "Second XPS page"}));
    ASSERT_TRUE(office_samples::write_xps(docs_ + "Scan.oxps", {"Only OpenXPS page"}, true));
    std::ofstream(docs_ + "broken.xps") << "not a package";

    for (const char* name : {"Scan.xps", "Scan.oxps"}) {
        SCOPED_TRACE(name);
        const std::string target = docs_ + name + ".pdf";
        EXPECT_TRUE(CConvUtils::CallP4ToPDFConvert(platform::to_utf16(docs_ + name).c_str(),
                                                   platform::to_utf16(target).c_str(), 15, 0, 0));
        EXPECT_TRUE(read_pdf_facts(target, registry_.dir()).valid);
    }
    EXPECT_EQ(read_pdf_facts(docs_ + "Scan.xps.pdf", registry_.dir()).page_texts,
              (std::vector<std::string>{"First XPS page", "Second XPS page"}));
    // A file that is not a package makes the call return false and leaves no target behind.
    EXPECT_FALSE(CConvUtils::CallP4ToPDFConvert(platform::to_utf16(docs_ + "broken.xps").c_str(),
                                                platform::to_utf16(docs_ + "broken.pdf").c_str(), 15, 0, 0));
    EXPECT_FALSE(fs::exists(docs_ + "broken.pdf"));
}

TEST_F(RealConversions, ADocumentLibreOfficeCannotReadIsFalseWithDrennetsReason) {
    // Starts with a zip signature followed by bytes that are not a valid archive.
    std::ofstream(docs_ + "damaged.docx") << "PK\x03\x04 not really a zip";

    EXPECT_FALSE(print(docs_ + "damaged.docx", docs_ + "damaged.pdf"));

    EXPECT_FALSE(fs::exists(docs_ + "damaged.pdf"));
    // A zip file, as a .docx is, that Word's import filter cannot read.
    EXPECT_NE(diag_text().find("ended with status 3: drennet: damaged.docx is not a valid .docx document\n"),
              std::string::npos)
        << diag_text();
}

TEST_F(RealConversions, AHungOfficeIsKilledWithDrennetAtTheTimeOut) {
    // An office program that starts a child and never ends. It runs in the
    // sandbox, in PID and mount namespaces of its own: the test finds its
    // processes by their arguments.
    const std::string office = registry_.dir() + "/hanging-soffice";
    const std::string marker = registry_.dir() + "/hang-marker";
    // The script starts a looping child whose arguments include the marker path and then waits
    // forever. The test passes only if both the script and the child are ended.
    std::ofstream(office) << "#!/bin/sh\nsh -c 'while :; do sleep 1; done' " << marker << " &\nwait\n";
    fs::permissions(office, fs::perms::owner_all);
    ::setenv("DRENNET_SOFFICE", office.c_str(), 1);
    temp_registry::store(platform::registry_hive::current_user, u"Software\\Zentrik\\PDF\\V1", u"ConvertTimeoutSeconds",
                         platform::dword_value(3));  // room to start on a busy machine
    std::ofstream(docs_ + "any.txt") << "text";

    EXPECT_FALSE(print(docs_ + "any.txt", docs_ + "any.pdf"));

    // Counts processes whose arguments name the script or the marker.
    auto still_running = [&] { return processes_naming(office) + processes_naming(marker); };
    // Polls for up to 1000 × 10 ms = 10 s for all of them to go.
    for (int i = 0; i < 1000 && still_running() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(still_running(), 0);
    EXPECT_NE(diag_text().find("killed after 3 s"), std::string::npos) << diag_text();
}

TEST_F(RealConversions, XpsRunsUnderTheTimeOutAndTheMemoryLimitOutsideTheGateway) {
    // Three hundred thousand references to one page: minutes of work.
    ASSERT_TRUE(office_samples::write_xps(docs_ + "Endless.xps", {"The same page again"}, false, 300000));
    ASSERT_TRUE(office_samples::write_xps(docs_ + "Small.xps", {"One page"}));
    const std::u16string key = u"Software\\Zentrik\\PDF\\V1";
    auto convert = [&](const std::string& name) {
        return CConvUtils::CallP4ToPDFConvert(platform::to_utf16(docs_ + name).c_str(),
                                              platform::to_utf16(docs_ + name + ".pdf").c_str(), 15, 0, 0);
    };

    // No process of a few libraries fits in 1 MiB.
    temp_registry::store(platform::registry_hive::current_user, key, u"ConvertMemoryMiB", platform::dword_value(1));
    EXPECT_FALSE(convert("Endless.xps"));
    EXPECT_NE(diag_text().find("ERROR: CConvUtils::CallP4ToPDFConvert() "), std::string::npos) << diag_text();
    EXPECT_NE(diag_text().find("ostrel-convert used more than 1 MiB"), std::string::npos) << diag_text();

    // Removes the memory limit and sets a 2 s timeout, so the next failure can only come from the
    // timeout.
    temp_registry::store(platform::registry_hive::current_user, key, u"ConvertMemoryMiB", std::nullopt);
    temp_registry::store(platform::registry_hive::current_user, key, u"ConvertTimeoutSeconds",
                         platform::dword_value(2));
    EXPECT_FALSE(convert("Endless.xps"));
    EXPECT_NE(diag_text().find("ostrel-convert killed after 2 s"), std::string::npos) << diag_text();
    EXPECT_FALSE(fs::exists(docs_ + "Endless.xps.pdf"));

    // A small document still converts after both failures, showing the earlier kills do not block
    // later work.
    EXPECT_TRUE(convert("Small.xps"));
    EXPECT_EQ(read_pdf_facts(docs_ + "Small.xps.pdf", registry_.dir()).page_texts,
              std::vector<std::string>{"One page"});
}

TEST_F(RealConversions, ACancelEndsAnXpsConversionMidway) {
    ASSERT_TRUE(office_samples::write_xps(docs_ + "Endless.xps", {"The same page again"}, false, 300000));
    // The person's Cancel comes from another thread here; in the gateway it
    // comes from the progress window, served while the conversion runs.
    std::thread person([] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // The cancel arrives one second into the conversion.
        cancel_conversions();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(CConvUtils::CallP4ToPDFConvert(platform::to_utf16(docs_ + "Endless.xps").c_str(),
                                                platform::to_utf16(docs_ + "Endless.pdf").c_str(), 15, 0, 0));
    person.join();
    // Runs after join, so the cancel cannot land after conversions are allowed again.
    allow_conversions();
    // 60 s is far below the minutes the full document would take.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60)) << "the work was not ended";
    EXPECT_EQ(last_conversion_failure().what, conversion_failure::kind::cancelled);
    EXPECT_FALSE(fs::exists(docs_ + "Endless.pdf"));
}

}  // namespace
