// The resident converter through the real programs. Each test has its own
// runtime folder, temporary folder and registry, so its own server; the
// server ends with the test (its socket goes with the test's folders).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "tests/ConvUtils/real_conversions/images.h"
#include "tests/platform/registry/temp_registry.h"
#include "tests/support/office_samples.h"
#include "tests/support/pdf_facts.h"
#include "tests/support/process_ended.h"
#include "tests/support/run_captured.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What `drennet /status` says about the server and its workers.
struct converter_status {
    pid_t server = 0;  // 0: no converter running
    unsigned documents = 0;
    struct worker {
        pid_t pid;
        bool converting;
        unsigned documents;
    };
    std::vector<worker> workers;
};

class ResidentConverter : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder_.path() + "/tmp");
        fs::create_directories(folder_.path() + "/docs");
        fs::create_directories(runtime());
        fs::permissions(runtime(), fs::perms::owner_all);
        ::setenv("TMPDIR", (folder_.path() + "/tmp").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
        ::unsetenv("DRENNET_SOFFICE");
    }
    void TearDown() override {
        // Ended here rather than by its idle time: LibreOffice is large.
        if (const pid_t server = status().server; server > 0) {
            ::kill(server, SIGTERM);
            wait_for([&] { return process_ended(server); }, 30s);
        }
        ::unsetenv("TMPDIR");
        ::unsetenv("XDG_RUNTIME_DIR");
    }

    std::string runtime() const { return folder_.path() + "/run"; }
    std::string socket() const { return runtime() + "/zentrik/drennet.sock"; }
    std::string doc(const std::string& name) const { return folder_.path() + "/docs/" + name; }

    static void set(const char16_t* name, uint32_t number) {
        temp_registry::store(platform::registry_hive::current_user, u"Software\\Zentrik\\PDF\\V1", name,
                             platform::dword_value(number));
    }

    // drennet /p SOURCE TARGET /noviewpdf, its output kept in `scratch`.
    captured_run convert(const std::string& source, const std::string& target, const std::string& scratch = "") {
        const std::string folder = scratch.empty() ? folder_.path() : scratch;
        return run_captured({DRENNET_PATH, "/p", source, target, "/noviewpdf"}, folder);
    }

    converter_status status() {
        const captured_run run = run_captured({DRENNET_PATH, "/status"}, folder_.path());
        converter_status found;
        std::smatch match;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            if (std::regex_match(
                    line, match,
                    std::regex(R"(drennet-server (\d+): \d+ workers?, (\d+) documents done, \d+ MiB in all)"))) {
                found.server = std::stoi(match[1]);
                found.documents = static_cast<unsigned>(std::stoul(match[2]));
            } else if (std::regex_match(line, match,
                                        std::regex(R"(worker (\d+): (ready|converting), (\d+) documents, \d+ MiB)"))) {
                found.workers.push_back(
                    {std::stoi(match[1]), match[2] == "converting", static_cast<unsigned>(std::stoul(match[3]))});
            }
        }
        return found;
    }

    template <typename Condition>
    static bool wait_for(Condition condition, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    // A plain text long enough to keep the office busy for seconds.
    void write_long_text(const std::string& path) const {
        std::ofstream out(path);
        for (int line = 0; line < long_text_lines; ++line)
            out << "Line " << line << " of a long text that keeps the office busy for a while.\n";
    }
    static constexpr int long_text_lines = 50000;

    temp_registry registry_;
    temp_folder folder_{"resident"};
};

// The text pdftotext finds on each page, with runs of blanks made one
// (a sheet's cells come out as columns).
std::vector<std::string> page_texts(const std::string& pdf, const std::string& scratch) {
    pdf_facts facts = read_pdf_facts(pdf, scratch);
    EXPECT_TRUE(facts.valid) << pdf;
    for (std::string& text : facts.page_texts) {
        for (char& c : text)
            c = c == '\n' || c == '\t' ? ' ' : c;
        while (text.find("  ") != std::string::npos)
            text.erase(text.find("  "), 1);
    }
    return facts.page_texts;
}

TEST_F(ResidentConverter, EveryKindConvertsWarmAsItDoesCold) {
    ASSERT_TRUE(office_samples::write_docx(doc("Letter.docx"), {"Docx first page text", "Docx second page text"}));
    ASSERT_TRUE(office_samples::write_odt(doc("Notes.odt"), {"Odt page text"}));
    ASSERT_TRUE(office_samples::write_odp(doc("Slides.odp"), {"First slide text", "Second slide text"}));
    ASSERT_TRUE(office_samples::write_xlsx(doc("Sheet.xlsx"), "Xlsx cell text"));
    std::ofstream(doc("plain.txt")) << "Plain text file line\n";
    ASSERT_TRUE(write_picture(doc("picture.png")));
    ASSERT_TRUE(write_picture(doc("photo.jpg")));
    const struct {
        const char* source;
        std::vector<std::string> pages;
        bool warm;  // spreadsheets convert cold (Calc cannot open them in LibreOfficeKit without a desktop)
    } cases[] = {
        {"Letter.docx", {"Docx first page text", "Docx second page text"}, true},
        {"Notes.odt", {"Odt page text"}, true},
        {"Slides.odp", {"First slide text", "Second slide text"}, true},
        {"Sheet.xlsx", {"Xlsx cell text 42"}, false},
        {"plain.txt", {"Plain text file line"}, true},
        {"picture.png", {""}, true},
        {"photo.jpg", {""}, true},
    };
    const auto warm_kinds = std::count_if(std::begin(cases), std::end(cases), [](const auto& c) { return c.warm; });

    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const captured_run warm = convert(doc(c.source), doc(std::string(c.source) + ".warm.pdf"));
        EXPECT_EQ(warm.status, 0) << warm.err;
        EXPECT_EQ(warm.err, "");
    }
    const converter_status served = status();
    EXPECT_GT(served.server, 0);
    EXPECT_EQ(served.documents, static_cast<unsigned>(warm_kinds));

    set(u"ResidentConverter", 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const captured_run cold = convert(doc(c.source), doc(std::string(c.source) + ".cold.pdf"));
        EXPECT_EQ(cold.status, 0) << cold.err;
        const auto warm_pages = page_texts(doc(std::string(c.source) + ".warm.pdf"), folder_.path());
        EXPECT_EQ(warm_pages, c.pages);
        EXPECT_EQ(warm_pages, page_texts(doc(std::string(c.source) + ".cold.pdf"), folder_.path()));
    }
    EXPECT_EQ(status().documents, static_cast<unsigned>(warm_kinds)) << "the cold conversions went past the server";
}

TEST_F(ResidentConverter, FailuresKeepTheColdReasonsAndStatuses) {
    std::ofstream(doc("damaged.docx")) << "PK\x03\x04 not really a zip";
    const captured_run damaged = convert(doc("damaged.docx"), doc("damaged.pdf"));
    EXPECT_EQ(damaged.status, 3);
    EXPECT_EQ(damaged.err, "drennet: damaged.docx is not a valid .docx document\n");
    EXPECT_FALSE(fs::exists(doc("damaged.pdf")));

    const captured_run missing = convert(doc("missing.odt"), doc("missing.pdf"));
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "drennet: cannot read " + doc("missing.odt") + ": No such file or directory\n");

    ASSERT_TRUE(office_samples::write_odt(doc("Notes.odt"), {"Odt page text"}));
    const captured_run unwritable = convert(doc("Notes.odt"), doc("no-such-folder/Notes.pdf"));
    EXPECT_EQ(unwritable.status, 4);
    EXPECT_TRUE(unwritable.err.starts_with("drennet: cannot write " + doc("no-such-folder/Notes.pdf") + ": "))
        << unwritable.err;
}

TEST_F(ResidentConverter, TenStartedAtOnceShareOneServer) {
    set(u"ConverterWorkers", 2);
    std::vector<std::thread> runs;
    std::vector<captured_run> results(10);
    for (size_t i = 0; i < results.size(); ++i) {
        const std::string name = "doc" + std::to_string(i);
        ASSERT_TRUE(office_samples::write_odt(doc(name + ".odt"), {"Page of " + name}));
        fs::create_directories(doc(name));
    }
    for (size_t i = 0; i < results.size(); ++i) {
        runs.emplace_back([&, i] {
            const std::string name = "doc" + std::to_string(i);
            results[i] = convert(doc(name + ".odt"), doc(name + ".pdf"), doc(name));
        });
    }
    for (auto& run : runs)
        run.join();

    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].status, 0) << results[i].err;
        const std::string name = "doc" + std::to_string(i);
        EXPECT_EQ(page_texts(doc(name + ".pdf"), doc(name)), std::vector<std::string>{"Page of " + name});
    }
    // One server served all ten: a second one would have counted some.
    const converter_status served = status();
    EXPECT_EQ(served.documents, 10u);
    EXPECT_LE(served.workers.size(), 2u) << "more workers than ConverterWorkers";

    struct stat st {};
    ASSERT_EQ(::lstat(socket().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::lstat((runtime() + "/zentrik").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ResidentConverter, AWorkerKilledMidDocumentFailsThatDocumentOnly) {
    write_long_text(doc("long.txt"));
    ASSERT_TRUE(office_samples::write_odt(doc("Notes.odt"), {"Odt page text"}));
    ASSERT_EQ(convert(doc("Notes.odt"), doc("first.pdf")).status, 0);  // the server and its worker run

    captured_run killed;
    std::thread run([&] { killed = convert(doc("long.txt"), doc("long.pdf"), doc("")); });
    pid_t worker = 0;
    EXPECT_TRUE(wait_for(
        [&] {
            for (const auto& w : status().workers)
                if (w.converting)
                    worker = w.pid;
            return worker > 0;
        },
        60s));
    if (worker > 0)
        ::kill(worker, SIGKILL);
    run.join();

    EXPECT_EQ(killed.status, 5);
    EXPECT_EQ(killed.err,
              "drennet: LibreOffice stopped while converting " + doc("long.txt") + " (killed by signal 9)\n");
    EXPECT_FALSE(fs::exists(doc("long.pdf")));
    const captured_run next = convert(doc("Notes.odt"), doc("next.pdf"));
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(page_texts(doc("next.pdf"), folder_.path()), std::vector<std::string>{"Odt page text"});
    for (const auto& w : status().workers)
        EXPECT_NE(w.pid, worker);
}

TEST_F(ResidentConverter, ADocumentPastTheTimeOutIsKilledAndTheNextOneServed) {
    write_long_text(doc("long.txt"));
    ASSERT_TRUE(office_samples::write_odt(doc("Notes.odt"), {"Odt page text"}));
    ASSERT_EQ(convert(doc("Notes.odt"), doc("first.pdf")).status, 0);
    // Set for the running server: it holds from the next document on.
    set(u"ConvertTimeoutSeconds", 2);

    const captured_run hung = convert(doc("long.txt"), doc("long.pdf"));
    EXPECT_EQ(hung.status, 5) << hung.err;
    EXPECT_EQ(hung.err, "drennet: LibreOffice did not finish " + doc("long.txt") + " within 2 s\n");
    EXPECT_FALSE(fs::exists(doc("long.pdf")));

    set(u"ConvertTimeoutSeconds", 180);  // a fresh worker's first document may take longer than 2 s
    const captured_run next = convert(doc("Notes.odt"), doc("next.pdf"));
    EXPECT_EQ(next.status, 0) << next.err;
}

TEST_F(ResidentConverter, AWorkerPastTheMemoryLimitIsKilledWithTheReason) {
    set(u"ConvertMemoryMiB", 40);  // less than any office needs
    ASSERT_TRUE(office_samples::write_odt(doc("Notes.odt"), {"Odt page text"}));
    const captured_run big = convert(doc("Notes.odt"), doc("Notes.pdf"));
    EXPECT_EQ(big.status, 3);
    EXPECT_EQ(big.err, "drennet: Notes.odt used more than 40 MiB\n");
    EXPECT_FALSE(fs::exists(doc("Notes.pdf")));
}

TEST_F(ResidentConverter, AWorkerIsReplacedAfterItsMaximumOfDocuments) {
    set(u"ConverterMaxJobs", 2);
    ASSERT_TRUE(office_samples::write_odt(doc("Notes.odt"), {"Odt page text"}));
    std::vector<pid_t> workers;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(convert(doc("Notes.odt"), doc("Notes.pdf")).status, 0);
        ASSERT_TRUE(wait_for([&] { return status().workers.size() == 1; }, 60s));
        workers.push_back(status().workers[0].pid);
    }
    // Replaced after its second document: the third went to a fresh one.
    EXPECT_NE(workers[0], workers[1]);
    EXPECT_EQ(workers[1], workers[2]);
    EXPECT_EQ(status().workers[0].documents, 1u);
}

TEST_F(ResidentConverter, AServerKilledHardIsReplacedByTheNextDrennet) {
    ASSERT_TRUE(office_samples::write_odt(doc("Notes.odt"), {"Odt page text"}));
    ASSERT_EQ(convert(doc("Notes.odt"), doc("first.pdf")).status, 0);
    const converter_status before = status();
    ASSERT_GT(before.server, 0);
    ::kill(before.server, SIGKILL);
    ASSERT_TRUE(wait_for([&] { return process_ended(before.server); }, 10s));
    EXPECT_TRUE(fs::exists(socket())) << "a killed server leaves its socket behind";

    const captured_run next = convert(doc("Notes.odt"), doc("next.pdf"));
    EXPECT_EQ(next.status, 0) << next.err;
    const converter_status after = status();
    EXPECT_GT(after.server, 0);
    EXPECT_NE(after.server, before.server);
    EXPECT_EQ(after.documents, 1u);
    // The old server's worker saw its server go and ended too.
    for (const auto& w : before.workers)
        EXPECT_TRUE(wait_for([&] { return process_ended(w.pid); }, 10s)) << w.pid;
}

TEST_F(ResidentConverter, AnIdleServerEndsAndRemovesItsSocket) {
    set(u"ConverterIdleSeconds", 1);
    ASSERT_TRUE(office_samples::write_odt(doc("Notes.odt"), {"Odt page text"}));
    ASSERT_EQ(convert(doc("Notes.odt"), doc("Notes.pdf")).status, 0);
    const converter_status running = status();
    ASSERT_GT(running.server, 0);

    // Looks at its status, as the doctor takes, are no work that keeps it.
    EXPECT_TRUE(wait_for(
        [&] {
            (void)status();
            return process_ended(running.server);
        },
        30s));
    EXPECT_FALSE(fs::exists(socket()));
    for (const auto& w : running.workers)
        EXPECT_TRUE(wait_for([&] { return process_ended(w.pid); }, 10s)) << w.pid;
    const captured_run none = run_captured({DRENNET_PATH, "/status"}, folder_.path());
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "no converter running\n");
}

TEST_F(ResidentConverter, ResidentConverterZeroConvertsColdWithoutAServer) {
    set(u"ResidentConverter", 0);
    ASSERT_TRUE(office_samples::write_odt(doc("Notes.odt"), {"Odt page text"}));
    const captured_run cold = convert(doc("Notes.odt"), doc("Notes.pdf"));
    EXPECT_EQ(cold.status, 0) << cold.err;
    EXPECT_EQ(page_texts(doc("Notes.pdf"), folder_.path()), std::vector<std::string>{"Odt page text"});
    EXPECT_FALSE(fs::exists(socket()));
    EXPECT_EQ(status().server, 0);

    const captured_run start = run_captured({DRENNET_PATH, "/start"}, folder_.path());
    EXPECT_EQ(start.status, 0) << start.err;
    EXPECT_FALSE(fs::exists(socket())) << "started though turned off";
}

TEST_F(ResidentConverter, StartRunsOneServerAheadOfTheFirstDocument) {
    const captured_run first = run_captured({DRENNET_PATH, "/start"}, folder_.path());
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    const pid_t server = status().server;
    ASSERT_GT(server, 0) << "no server after /start";
    // Its first worker starts by itself, before any document asks.
    EXPECT_TRUE(wait_for([&] { return !status().workers.empty(); }, 300s));

    const captured_run again = run_captured({DRENNET_PATH, "/start"}, folder_.path());
    EXPECT_EQ(again.status, 0) << again.err;
    ASSERT_TRUE(office_samples::write_odt(doc("Notes.odt"), {"Odt page text"}));
    const captured_run converted = convert(doc("Notes.odt"), doc("Notes.pdf"));
    EXPECT_EQ(converted.status, 0) << converted.err;
    const converter_status after = status();
    EXPECT_EQ(after.server, server) << "a second server";
    EXPECT_EQ(after.documents, 1u);
}

}  // namespace
