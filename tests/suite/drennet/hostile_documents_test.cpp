// drennet with the real LibreOffice on documents another person could send:
// each converts inside the sandbox without what it links, or fails as it
// should, through the resident converter and cold alike. Where a case
// relies on LibreOffice reaching out, a bare soffice outside the sandbox
// first shows that the document does reach out, so the case cannot pass
// because the document is harmless.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry/registry_value.h"
#include "tests/support/temp_registry.h"
#include "tests/support/counting_listener.h"
#include "tests/support/linked_documents.h"
#include "tests/support/office_samples.h"
#include "tests/support/pdf_facts.h"
#include "tests/support/process_ended.h"
#include "tests/support/read_whole_file.h"
#include "tests/support/run_captured.h"
#include "tests/support/sample_pdf.h"
#include "tests/support/temp_folder.h"
#include "tests/suite/drennet/warm_or_cold.h"

namespace {

namespace fs = std::filesystem;

constexpr char secret_text[] = "PAYSLIP SECRET 4242";

class HostileDocuments : public WarmOrCold {
protected:
    HostileDocuments() : WarmOrCold("hostile") {}

    void SetUp() override {
        WarmOrCold::SetUp();
        fs::create_directories(docs_);
    }

    // drennet on each source, two at a time; the PDF of each is the source
    // with ".pdf" appended.
    std::vector<captured_run> convert(const std::vector<std::string>& sources) {
        std::vector<captured_run> runs(sources.size());
        auto run = [&](size_t first) {
            for (size_t i = first; i < sources.size(); i += 2) {
                const std::string scratch = folder_.path() + "/run-" + std::to_string(i);
                fs::create_directories(scratch);
                runs[i] = run_captured({DRENNET_PATH, "/p", sources[i], sources[i] + ".pdf", "/noviewpdf"}, scratch);
            }
        };
        std::thread other(run, 1);
        run(0);
        other.join();
        return runs;
    }

    // A bare soffice, with no sandbox, converting all `sources` into
    // bare/ (one start for all of them).
    void convert_bare(const std::vector<std::string>& sources) {
        std::vector<std::string> argv = {
            "/usr/bin/soffice", "--headless",
            "--norestore",      "-env:UserInstallation=file://" + folder_.path() + "/bare-profile",
            "--convert-to",     "pdf",
            "--outdir",         bare_};
        argv.insert(argv.end(), sources.begin(), sources.end());
        fs::create_directories(folder_.path() + "/bare-run");
        const captured_run run = run_captured(argv, folder_.path() + "/bare-run");
        ASSERT_EQ(run.status, 0) << run.err;
    }

    std::string text_of(const std::string& pdf) const {
        std::string text;
        for (const std::string& page : read_pdf_facts(pdf, folder_.path()).page_texts)
            text += page + "\n";
        return text;
    }
    std::string bare_text_of(const std::string& source) const {
        return text_of(bare_ + "/" + fs::path(source).stem().string() + ".pdf");
    }

    const std::string docs_ = folder_.path() + "/store/library/";
    const std::string bare_ = folder_.path() + "/bare";
};

TEST_P(HostileDocuments, LinkedFilesStayOutOfThePdf) {
    // The private file sits two folders above the documents, as a payslip
    // in ~/Documents does for a document in a store under the home folder.
    const std::string secret = folder_.path() + "/secret.pdf";
    write_sample_pdf(secret, {secret_text});
    const std::vector<std::string> sources = {docs_ + "absolute.odt", docs_ + "relative.odt",
                                              docs_ + "absolute-link.docx", docs_ + "relative-link.docx"};
    ASSERT_TRUE(linked_documents::write_odt(sources[0], secret));
    // An OpenDocument package counts as a folder: "../" is the document's own.
    ASSERT_TRUE(linked_documents::write_odt(sources[1], "../../../secret.pdf"));
    ASSERT_TRUE(linked_documents::write_docx(sources[2], "file://" + secret));
    ASSERT_TRUE(linked_documents::write_docx(sources[3], "../../secret.pdf"));

    convert_bare(sources);
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        ASSERT_NE(bare_text_of(source).find(secret_text), std::string::npos) << "the document links nothing";
    }

    const std::vector<captured_run> runs = convert(sources);
    for (size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(sources[i]);
        EXPECT_EQ(runs[i].status, 0) << runs[i].err;
        const std::string text = text_of(sources[i] + ".pdf");
        EXPECT_NE(text.find("Visible text"), std::string::npos) << text;
        EXPECT_EQ(text.find(secret_text), std::string::npos) << text;
    }
}

TEST_P(HostileDocuments, LinkedUrlsAreNeverRequested) {
    const counting_listener listener;
    const std::string url = "http://127.0.0.1:" + std::to_string(listener.port()) + "/beacon.png";
    const std::vector<std::string> sources = {docs_ + "beacon.odt", docs_ + "beacon.docx"};
    ASSERT_TRUE(linked_documents::write_odt(sources[0], url));
    ASSERT_TRUE(linked_documents::write_docx(sources[1], url));

    const std::vector<captured_run> runs = convert(sources);
    for (size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(sources[i]);
        EXPECT_EQ(runs[i].status, 0) << runs[i].err;
        EXPECT_NE(text_of(sources[i] + ".pdf").find("Visible text"), std::string::npos);
    }
    EXPECT_EQ(listener.connections(), 0);

    convert_bare(sources);
    EXPECT_GT(listener.connections(), 0) << "the documents request nothing";
}

TEST_P(HostileDocuments, AFileThatIsNotWhatItsExtensionSaysFails) {
    std::mt19937 bytes(19);
    std::string noise(4096, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(bytes());
    for (const char* name : {"noise.docx", "noise.doc", "noise.rtf", "noise.xlsx", "noise.ppt", "Noise.ODP"})
        std::ofstream(docs_ + name, std::ios::binary) << noise;
    // Zip files, as their extensions want, but of another format.
    ASSERT_TRUE(office_samples::write_odt(docs_ + "letter.docx", {"An OpenDocument text"}));
    ASSERT_TRUE(office_samples::write_odt(docs_ + "table.ods", {"An OpenDocument text"}));

    const struct {
        const char* name;
        const char* line;
    } cases[] = {
        {"noise.docx", "drennet: noise.docx is not a valid .docx document\n"},
        {"noise.doc", "drennet: noise.doc is not a valid .doc document\n"},
        {"noise.rtf", "drennet: noise.rtf is not a valid .rtf document\n"},
        {"noise.xlsx", "drennet: noise.xlsx is not a valid .xlsx document\n"},
        {"noise.ppt", "drennet: noise.ppt is not a valid .ppt document\n"},
        {"Noise.ODP", "drennet: Noise.ODP is not a valid .odp document\n"},
        {"letter.docx", "drennet: letter.docx is not a valid .docx document\n"},
        {"table.ods", "drennet: table.ods is not a valid .ods document\n"},
    };
    std::vector<std::string> sources;
    for (const auto& c : cases)
        sources.push_back(docs_ + c.name);
    const std::vector<captured_run> runs = convert(sources);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(runs[i].status, 3);
        EXPECT_EQ(runs[i].err, cases[i].line);
        EXPECT_FALSE(fs::exists(sources[i] + ".pdf"));
    }

    // LibreOffice's own detection would have made "PDFs" of them.
    convert_bare({docs_ + "noise.docx", docs_ + "letter.docx"});
    EXPECT_TRUE(read_pdf_facts(bare_ + "/noise.pdf", folder_.path()).valid);
    EXPECT_NE(bare_text_of("letter.docx").find("An OpenDocument text"), std::string::npos);
}

TEST_P(HostileDocuments, AConversionOverTheMemoryLimitIsEnded) {
    temp_registry::store(platform::registry_hive::current_user, settings_key, u"ConvertMemoryMiB",
                         platform::dword_value(64));  // LibreOffice alone needs several times this
    ASSERT_TRUE(office_samples::write_docx(docs_ + "letter.docx", {"A letter"}));

    const captured_run run = convert({docs_ + "letter.docx"})[0];

    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "drennet: letter.docx used more than 64 MiB\n");
    EXPECT_FALSE(fs::exists(docs_ + "letter.docx.pdf"));
    // Nothing of that LibreOffice is left (the kernel may still be ending
    // it), nor of the resident converter once it is told to end: every
    // process of a conversion names its folder in the private temporary
    // folder.
    end_server();
    auto left_over = [&] {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc", error)) {
            if (read_whole_file(entry.path() / "cmdline").find(folder_.path()) != std::string::npos)
                return entry.path().string();
        }
        return std::string();
    };
    for (int i = 0; i < 1000 && !left_over().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(left_over(), "");
}

INSTANTIATE_TEST_SUITE_P(Roads, HostileDocuments, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& road) { return road.param ? "Warm" : "Cold"; });

}  // namespace
