// The resident converter through the real programs. Each test has its own
// runtime folder, temporary folder and registry, so its own server; the
// server ends with the test (its socket goes with the test's folders).
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fd/unique_fd.h"
#include "platform/registry/registry.h"
#include "suite/conversion/converter_kinds.h"
#include "tests/support/images.h"
#include "tests/support/temp_registry.h"
#include "tests/support/office_samples.h"
#include "tests/support/pdf_facts.h"
#include "tests/support/process_ended.h"
#include "tests/support/run_captured.h"
#include "tests/support/sample_pdf.h"
#include "tests/support/test_mount.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What `drennet /status` says about the server and its workers.
struct converter_status {
    // Taken from the server line; it stays 0 when no line matches, as with "no converter running".
    pid_t server = 0;  // 0: no converter running
    // The documents-done count from the server line, for the server as a whole.
    unsigned documents = 0;
    // One parsed "worker PID: ready|converting, N documents, M MiB" line.
    struct worker {
        pid_t pid;
        bool converting;
        unsigned documents;
    };
    std::vector<worker> workers;
    // From "N workers starting"; 0 when that line is absent.
    unsigned starting = 0;
    // From "N documents waiting", meaning documents queued for a worker; 0 when that line is
    // absent.
    unsigned waiting = 0;
};

class ResidentConverter : public ::testing::Test {
protected:
    // Each test gets its own tmp, docs and run folders under folder_. TMPDIR and XDG_RUNTIME_DIR
    // point there, so the programs a test starts look for their socket in this test's runtime
    // folder only.
    void SetUp() override {
        fs::create_directories(folder_.path() + "/tmp");
        fs::create_directories(folder_.path() + "/docs");
        fs::create_directories(runtime());
        // The runtime folder gets owner-only access (0700), the mode the XDG base directory rules
        // require of it.
        fs::permissions(runtime(), fs::perms::owner_all);
        ::setenv("TMPDIR", (folder_.path() + "/tmp").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
        ::unsetenv("DRENNET_SOFFICE");
    }
    void TearDown() override {
        // Ended here rather than by its idle time: LibreOffice is large.
        if (const pid_t server = status().server; server > 0) {
            ::kill(server, SIGTERM);
            // Waits up to 30 s for the server to end before the environment variables are reset
            // and folder_ goes.
            wait_for([&] { return process_ended(server); }, 30s);
        }
        ::unsetenv("TMPDIR");
        ::unsetenv("XDG_RUNTIME_DIR");
    }

    std::string runtime() const { return folder_.path() + "/run"; }
    // The folder for each user under TMPDIR, named by the effective uid; worker folders are made
    // inside it.
    std::string temp() const { return folder_.path() + "/tmp/zentrik-" + std::to_string(::geteuid()); }
    // The server's socket path, inside the test's runtime folder; status and the socket tests use
    // it.
    std::string socket() const { return runtime() + "/zentrik/drennet.sock"; }
    std::string doc(const std::string& name) const { return folder_.path() + "/docs/" + name; }

    // Writes a DWORD setting under the current user's PDF key in the test's own registry; each
    // test writes a setting before the run that has to see it.
    static void set(const char16_t* name, uint32_t number) {
        temp_registry::store(platform::registry_hive::current_user, u"Software\\Zentrik\\PDF\\V1", name,
                             platform::dword_value(number));
    }

    // drennet /p SOURCE TARGET /noviewpdf, its output kept in `scratch`.
    captured_run convert(const std::string& source, const std::string& target, const std::string& scratch = "") {
        // An empty scratch means folder_ itself; runs that overlap pass their own folder so that
        // their files do not collide.
        const std::string folder = scratch.empty() ? folder_.path() : scratch;
        return run_captured({DRENNET_PATH, "/p", source, target, "/noviewpdf"}, folder);
    }

    // Runs drennet /status and fills a converter_status from the lines it recognises; other lines
    // are ignored, so with no server every field stays zero.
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
                // For example, "worker 77: converting, 3 documents, 250 MiB" adds {77, true, 3}.
                found.workers.push_back(
                    {std::stoi(match[1]), match[2] == "converting", static_cast<unsigned>(std::stoul(match[3]))});
            } else if (std::regex_match(line, match, std::regex(R"((\d+) workers? starting)"))) {
                // "workers?" and "documents?" match both the singular and the plural form.
                found.starting = static_cast<unsigned>(std::stoul(match[1]));
            } else if (std::regex_match(line, match, std::regex(R"((\d+) documents? waiting)"))) {
                found.waiting = static_cast<unsigned>(std::stoul(match[1]));
            }
        }
        return found;
    }

    // Polls every 20 ms and returns true as soon as the condition holds, or false once the limit
    // has passed; the condition is tested first, so it runs at least once even with a limit of
    // zero.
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
        // 50000 lines, enough that converting them outlasts a 2 s time-out and leaves time to kill
        // a worker halfway through the document.
        std::ofstream out(path);
        for (int line = 0; line < long_text_lines; ++line)
            out << "Line " << line << " of a long text that keeps the office busy for a while.\n";
    }
    static constexpr int long_text_lines = 50000;

    // The test's own registry, which set() writes into.
    temp_registry registry_;
    // Holds the tmp, docs and run folders, along with each test's documents and PDFs.
    temp_folder folder_{"resident"};
};

// The text pdftotext finds on each page, with runs of blanks made one
// (a sheet's cells come out as columns).
std::vector<std::string> page_texts(const std::string& pdf, const std::string& scratch) {
    // A file that is not a valid PDF is reported as a failure, and its list of pages, possibly
    // empty, is still returned.
    pdf_facts facts = read_pdf_facts(pdf, scratch);
    EXPECT_TRUE(facts.valid) << pdf;
    for (std::string& text : facts.page_texts) {
        for (char& c : text)
            c = c == '\n' || c == '\t' ? ' ' : c;
        // Newlines and tabs have already become blanks; each pass removes one blank of a pair, so
        // "a\t\tb" becomes "a  b" and then "a b".
        while (text.find("  ") != std::string::npos)
            text.erase(text.find("  "), 1);
    }
    return facts.page_texts;
}

// Each kind is converted through the server first (warm) and then with ResidentConverter set to 0
// (cold); both PDFs must give the expected page texts.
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
        // The expected text of each page after page_texts folds the blanks; a picture gives one
        // page with no text.
        std::vector<std::string> pages;
        bool warm;  // spreadsheets only with Calc's user interface files (without them Calc cannot start inside LibreOfficeKit)
    } cases[] = {
        {"Letter.docx", {"Docx first page text", "Docx second page text"}, true},
        {"Notes.odt", {"Odt page text"}, true},
        {"Slides.odp", {"First slide text", "Second slide text"}, true},
        {"Sheet.xlsx", {"Xlsx cell text 42"}, calc_ui_files().has_value()},
        {"plain.txt", {"Plain text file line"}, true},
        {"picture.png", {""}, true},
        {"photo.jpg", {""}, true},
    };
    // Only kinds with warm set to true are expected in the server's count; the spreadsheet counts
    // only where Calc's interface files exist, so the expected number depends on the machine.
    const auto warm_kinds = std::count_if(std::begin(cases), std::end(cases), [](const auto& c) { return c.warm; });

    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const captured_run warm = convert(doc(c.source), doc(std::string(c.source) + ".warm.pdf"));
        EXPECT_EQ(warm.status, 0) << warm.err;
        // A warm conversion must print nothing at all on stderr.
        EXPECT_EQ(warm.err, "");
    }
    const converter_status served = status();
    EXPECT_GT(served.server, 0);
    EXPECT_EQ(served.documents, static_cast<unsigned>(warm_kinds));

    set(u"ResidentConverter", 0);
    // With ResidentConverter at 0 the same sources are converted cold; the last check confirms
    // that the server counted none of them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const captured_run cold = convert(doc(c.source), doc(std::string(c.source) + ".cold.pdf"));
        EXPECT_EQ(cold.status, 0) << cold.err;
        const auto warm_pages = page_texts(doc(std::string(c.source) + ".warm.pdf"), folder_.path());
        EXPECT_EQ(warm_pages, c.pages);
        // The warm and cold pages must match each other as well as the expected pages.
        EXPECT_EQ(warm_pages, page_texts(doc(std::string(c.source) + ".cold.pdf"), folder_.path()));
    }
    EXPECT_EQ(status().documents, static_cast<unsigned>(warm_kinds)) << "the cold conversions went past the server";
}

TEST_F(ResidentConverter, FailuresKeepTheColdReasonsAndStatuses) {
    // A zip signature followed by junk: the start looks like a docx, but the file cannot be opened
    // as one.
    std::ofstream(doc("damaged.docx")) << "PK\x03\x04 not really a zip";
    const captured_run damaged = convert(doc("damaged.docx"), doc("damaged.pdf"));
    EXPECT_EQ(damaged.status, 3);
    // Status 3 for a document that cannot be read, 2 for a missing file and 4 for an output that
    // cannot be written; this message gives only the file name, while the other two give full
    // paths.
    EXPECT_EQ(damaged.err, "drennet: damaged.docx is not a valid .docx document\n");
    EXPECT_FALSE(fs::exists(doc("damaged.pdf")));

    const captured_run missing = convert(doc("missing.odt"), doc("missing.pdf"));
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "drennet: cannot read " + doc("missing.odt") + ": No such file or directory\n");

    ASSERT_TRUE(office_samples::write_odt(doc("Notes.odt"), {"Odt page text"}));
    const captured_run unwritable = convert(doc("Notes.odt"), doc("no-such-folder/Notes.pdf"));
    EXPECT_EQ(unwritable.status, 4);
    // The reason after the colon comes from the system, so only the start of the message is
    // compared.
    EXPECT_TRUE(unwritable.err.starts_with("drennet: cannot write " + doc("no-such-folder/Notes.pdf") + ": "))
        << unwritable.err;
}

TEST_F(ResidentConverter, TenStartedAtOnceShareOneServer) {
    set(u"ConverterWorkers", 2);
    // Ten clients are started at once from threads, each with its own scratch folder, with
    // ConverterWorkers set to 2.
    std::vector<std::thread> runs;
    std::vector<captured_run> results(10);
    for (size_t i = 0; i < results.size(); ++i) {
        const std::string name = "doc" + std::to_string(i);
        ASSERT_TRUE(office_samples::write_odt(doc(name + ".odt"), {"Page of " + name}));
        fs::create_directories(doc(name));
    }
    for (size_t i = 0; i < results.size(); ++i) {
        // i is captured by value so each thread keeps its own index; each thread writes only its
        // own slot of results, which are read after every join.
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

    // The socket must be a socket file with owner-only mode 0600, and its folder must be 0700.
    struct stat st {};
    ASSERT_EQ(::lstat(socket().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::lstat((runtime() + "/zentrik").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The process `ancestor` started, directly or not, whose program is `name`;
// 0 when there is none.
pid_t descendant_named(pid_t ancestor, const std::string& name) {
    // Reads the parent pid from /proc/PID/stat. When the file cannot be read, the line is empty,
    // rfind returns npos, npos + 1 wraps to 0, and parent stays 0, which ends the walk.
    auto parent_of = [](pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // "pid (comm) state ppid ...": the name may hold blanks, the ")" ends it.
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        // After the ")", the fields are the state and then the parent pid.
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        return parent;
    };
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        // Entries that are not numbers, such as "self", parse to 0 and are skipped by the pid <= 0
        // test.
        const pid_t pid = static_cast<pid_t>(std::strtol(entry.path().filename().c_str(), nullptr, 10));
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string program;
        // argv[0] is the text before the first NUL; it must end with "/name", so a bare name with
        // no folder does not match.
        std::getline(cmdline, program, '\0');
        if (pid <= 0 || !program.ends_with("/" + name))
            continue;
        // Walks up through the parents until pid 1 or an unreadable entry; the starting pid itself
        // is never compared, so only processes below `ancestor` can match.
        for (pid_t up = parent_of(pid); up > 1; up = parent_of(up))
            if (up == ancestor)
                return pid;
    }
    return 0;
}

TEST_F(ResidentConverter, OnlyARegularFileAWorkerLeftIsTaken) {
    // A worker taken over by its document: a stand-in that says "done" for
    // every document after leaving something else under the PDF's name. It
    // runs beside copies of drennet and drennet-server, which start the
    // programs beside them.
    const std::string programs = folder_.path() + "/programs";
    // The copies go in a folder of their own, so drennet-server there finds the script below as
    // its worker.
    fs::create_directories(programs);
    const fs::path built = fs::path(DRENNET_PATH).parent_path();
    for (const char* program : {"drennet", "drennet-server"})
        fs::copy_file(built / program, fs::path(programs) / program);
    write_sample_pdf(doc("private.pdf"), {"the user's private page"});
    // The script reads packets made of a word, a source and a PDF path separated by NUL bytes. At
    // the PDF path it makes a symlink to private.pdf, a FIFO or a folder, chosen by the source's
    // name before its first dot. It then answers status 0 with an empty message.
    std::ofstream(programs + "/drennet-worker")
        << "#!/usr/bin/python3\n"
           "import os, socket, sys\n"
           "server = socket.socket(fileno=0)\n"
           "server.send(b'ready')\n"
           "while True:\n"
           "    packet = server.recv(16384)\n"
           "    if not packet:\n"
           "        sys.exit(0)\n"
           "    word, source, pdf = packet.decode().split('\\0')\n"
           "    kind = os.path.basename(source).split('.')[0]\n"
           "    if kind == 'link':\n"
           "        os.symlink('" << doc("private.pdf") << "', pdf)\n"
           "    elif kind == 'fifo':\n"
           "        os.mkfifo(pdf)\n"
           "    else:\n"
           "        os.mkdir(pdf)\n"
           "    server.send(b'0\\0')\n";
    // owner_all makes the script executable.
    fs::permissions(programs + "/drennet-worker", fs::perms::owner_all);

    for (const char* kind : {"link", "fifo", "folder"}) {
        SCOPED_TRACE(kind);
        const std::string source = doc(std::string(kind) + ".txt");
        std::ofstream(source) << "content";
        // Run through the copied drennet, so the server that gets started uses the script as its
        // worker.
        const captured_run run =
            run_captured({programs + "/drennet", "/p", source, doc("out.pdf"), "/noviewpdf"}, folder_.path());
        // Each of the three non-regular files is refused with status 3, because no usable PDF was
        // left.
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.err, "drennet: the office left no PDF for " + std::string(kind) + ".txt\n");
        // symlink_status looks at a symlink itself rather than its target, so nothing of any type
        // may remain at out.pdf.
        EXPECT_FALSE(fs::exists(fs::symlink_status(doc("out.pdf"))));
    }
    // status() runs the built drennet, which reaches the server the copies started through the
    // same socket; that server counted all three documents.
    EXPECT_EQ(status().documents, 3u) << "not the stand-in's server";
}

TEST_F(ResidentConverter, AWorkerKilledMidDocumentFailsThatDocumentOnly) {
    write_long_text(doc("long.txt"));
    ASSERT_TRUE(office_samples::write_odt(doc("Notes.odt"), {"Odt page text"}));
    ASSERT_EQ(convert(doc("Notes.odt"), doc("first.pdf")).status, 0);  // the server and its worker run

    const struct {
        const char* name;
        bool inside;  // the office in the sandbox, not the sandbox itself
    } cases[] = {{"the sandbox", false}, {"the office inside it", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        captured_run killed;
        // doc("") is the docs folder itself, used as this run's folder.
        std::thread run([&] { killed = convert(doc("long.txt"), doc("long.pdf"), doc("")); });
        pid_t worker = 0;
        // Polls until a worker reports converting and keeps its pid. With EXPECT rather than
        // ASSERT, a timeout leaves worker at 0 and the test goes on.
        EXPECT_TRUE(wait_for(
            [&] {
                for (const auto& w : status().workers)
                    if (w.converting)
                        worker = w.pid;
                return worker > 0;
            },
            60s));
        // For the inside case, this is the process below the reported worker whose program is
        // drennet-worker; otherwise it is the reported worker itself.
        const pid_t target = c.inside && worker > 0 ? descendant_named(worker, "drennet-worker") : worker;
        EXPECT_GT(target, 0);
        if (target > 0)
            ::kill(target, SIGKILL);
        run.join();

        // Status 5, and the message names signal 9, which is SIGKILL.
        EXPECT_EQ(killed.status, 5);
        EXPECT_EQ(killed.err,
                  "drennet: LibreOffice stopped while converting " + doc("long.txt") + " (killed by signal 9)\n");
        EXPECT_FALSE(fs::exists(doc("long.pdf")));
        // The next document must still convert, on a worker other than the killed one.
        const captured_run next = convert(doc("Notes.odt"), doc("next.pdf"));
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(page_texts(doc("next.pdf"), folder_.path()), std::vector<std::string>{"Odt page text"});
        // The killed pid is gone from the worker list.
        for (const auto& w : status().workers)
            EXPECT_NE(w.pid, worker);
    }
}

TEST_F(ResidentConverter, ADocumentPastTheTimeOutIsKilledAndTheNextOneServed) {
    write_long_text(doc("long.txt"));
    ASSERT_TRUE(office_samples::write_odt(doc("Notes.odt"), {"Odt page text"}));
    ASSERT_EQ(convert(doc("Notes.odt"), doc("first.pdf")).status, 0);
    // Set for the running server: it holds from the next document on.
    set(u"ConvertTimeoutSeconds", 2);

    // With the 2 s limit the long text times out with status 5 and leaves no PDF.
    const captured_run hung = convert(doc("long.txt"), doc("long.pdf"));
    EXPECT_EQ(hung.status, 5) << hung.err;
    EXPECT_EQ(hung.err, "drennet: LibreOffice did not finish " + doc("long.txt") + " within 2 s\n");
    EXPECT_FALSE(fs::exists(doc("long.pdf")));

    set(u"ConvertTimeoutSeconds", 180);  // a fresh worker's first document may take longer than 2 s
    // With the limit back at 180 s, the next document converts on the replacement worker.
    const captured_run next = convert(doc("Notes.odt"), doc("next.pdf"));
    EXPECT_EQ(next.status, 0) << next.err;
}

TEST_F(ResidentConverter, AWorkerPastTheMemoryLimitIsKilledWithTheReason) {
    set(u"ConvertMemoryMiB", 40);  // less than any office needs
    ASSERT_TRUE(office_samples::write_odt(doc("Notes.odt"), {"Odt page text"}));
    const captured_run big = convert(doc("Notes.odt"), doc("Notes.pdf"));
    // Going over the memory limit gives status 3, with the limit in the message, and leaves no
    // PDF.
    EXPECT_EQ(big.status, 3);
    EXPECT_EQ(big.err, "drennet: Notes.odt used more than 40 MiB\n");
    EXPECT_FALSE(fs::exists(doc("Notes.pdf")));
}

TEST_F(ResidentConverter, AWorkerIsReplacedAfterItsMaximumOfDocuments) {
    set(u"ConverterMaxJobs", 2);
    ASSERT_TRUE(office_samples::write_odt(doc("Notes.odt"), {"Odt page text"}));
    // Two documents use up the worker's maximum of 2.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(convert(doc("Notes.odt"), doc("Notes.pdf")).status, 0);
    const converter_status done = status();
    ASSERT_EQ(done.workers.size(), 1u);
    const pid_t first = done.workers[0].pid;
    // Its successor starts while it still serves, then it goes.
    EXPECT_TRUE(wait_for(
        [&] {
            const converter_status now = status();
            // Done when exactly one worker is listed, it is not the first, and none is starting.
            return now.workers.size() == 1 && now.workers[0].pid != first && now.starting == 0;
        },
        120s));
    // The replaced worker's process ends within 30 s.
    EXPECT_TRUE(wait_for([&] { return process_ended(first); }, 30s));

    ASSERT_EQ(convert(doc("Notes.odt"), doc("Notes.pdf")).status, 0);
    const converter_status after = status();
    ASSERT_EQ(after.workers.size(), 1u);
    EXPECT_NE(after.workers[0].pid, first);
    // The successor counts its own documents from 1.
    EXPECT_EQ(after.workers[0].documents, 1u);
    // Its folder went with it.
    size_t worker_folders = 0;
    // Counts "worker-" entries in every "drennet-" folder of the temporary folder; only the
    // successor's entry may remain.
    for (const auto& run : fs::directory_iterator(temp()))
        if (run.path().filename().string().starts_with("drennet-") && run.is_directory())
            for (const auto& entry : fs::directory_iterator(run.path()))
                worker_folders += entry.path().filename().string().starts_with("worker-");
    // Exactly one worker folder is left, the successor's.
    EXPECT_EQ(worker_folders, 1u);
}

TEST_F(ResidentConverter, AWorkerPastItsMaximumServesUntilItsSuccessorHasStarted) {
    set(u"ConverterMaxJobs", 1);
    ASSERT_TRUE(office_samples::write_odt(doc("Notes.odt"), {"Odt page text"}));
    ASSERT_EQ(convert(doc("Notes.odt"), doc("first.pdf")).status, 0);
    const pid_t first = status().workers.at(0).pid;
    // Right after its maximum, while the successor's office starts, the
    // next document still goes to the old worker instead of waiting.
    const captured_run next = convert(doc("Notes.odt"), doc("next.pdf"));
    // This is the second document for a worker whose maximum is 1.
    EXPECT_EQ(next.status, 0) << next.err;
    const converter_status meanwhile = status();
    // This depends on timing: if the successor was already up, the case cannot be seen, and the
    // test is skipped rather than failed.
    if (meanwhile.starting == 0)
        GTEST_SKIP() << "the successor started before the next document came";
    ASSERT_FALSE(meanwhile.workers.empty());
    EXPECT_EQ(meanwhile.workers[0].pid, first);
    // The old worker took the second document past its maximum of 1 instead of making it wait.
    EXPECT_EQ(meanwhile.workers[0].documents, 2u);
}

TEST_F(ResidentConverter, AServerKilledHardIsReplacedByTheNextDrennet) {
    ASSERT_TRUE(office_samples::write_odt(doc("Notes.odt"), {"Odt page text"}));
    ASSERT_EQ(convert(doc("Notes.odt"), doc("first.pdf")).status, 0);
    const converter_status before = status();
    ASSERT_GT(before.server, 0);
    ::kill(before.server, SIGKILL);
    // The server's process must be gone before the next drennet runs.
    ASSERT_TRUE(wait_for([&] { return process_ended(before.server); }, 10s));
    EXPECT_TRUE(fs::exists(socket())) << "a killed server leaves its socket behind";

    // The next drennet has to get past the stale socket file and start a new server.
    const captured_run next = convert(doc("Notes.odt"), doc("next.pdf"));
    EXPECT_EQ(next.status, 0) << next.err;
    const converter_status after = status();
    EXPECT_GT(after.server, 0);
    EXPECT_NE(after.server, before.server);
    // The count is 1 because it belongs to the new server.
    EXPECT_EQ(after.documents, 1u);
    // The old server's worker saw its server go and ended too.
    for (const auto& w : before.workers)
        EXPECT_TRUE(wait_for([&] { return process_ended(w.pid); }, 10s)) << w.pid;
}

TEST_F(ResidentConverter, EveryClientWaitingWhenTheServerDiesIsServedByTheNext) {
    set(u"ConverterWorkers", 1);
    set(u"MaxConversions", 8);  // every document reaches the server, none waits for a turn before it
    write_long_text(doc("long.txt"));
    ASSERT_TRUE(office_samples::write_odt(doc("Notes.odt"), {"Odt page text"}));
    ASSERT_EQ(convert(doc("Notes.odt"), doc("first.pdf")).status, 0);
    const pid_t server = status().server;
    ASSERT_GT(server, 0);

    // One document keeps the only worker busy, four wait their turn.
    std::vector<std::string> names = {"long.txt"};
    for (int i = 0; i < 4; ++i) {
        names.push_back("waiting" + std::to_string(i) + ".odt");
        ASSERT_TRUE(office_samples::write_odt(doc(names.back()), {"Page of " + names.back()}));
    }
    std::vector<captured_run> results(names.size());
    std::vector<std::thread> runs;
    // results[0] is the long text, started first so that it keeps the only worker busy.
    runs.emplace_back([&] { results[0] = convert(doc(names[0]), doc(names[0] + ".pdf"), doc("")); });
    // status() runs drennet twice on each poll.
    EXPECT_TRUE(wait_for([&] { return !status().workers.empty() && status().workers[0].converting; }, 60s));
    for (size_t i = 1; i < names.size(); ++i) {
        fs::create_directories(doc("scratch" + std::to_string(i)));
        // Each of the four waiting clients has its own scratch folder.
        runs.emplace_back([&, i] {
            results[i] = convert(doc(names[i]), doc(names[i] + ".pdf"), doc("scratch" + std::to_string(i)));
        });
    }
    // All four documents are queued at the server before it is killed.
    EXPECT_TRUE(wait_for([&] { return status().waiting == 4; }, 60s));
    // The new server may start with more workers, side by side.
    set(u"ConverterWorkers", 4);
    ::kill(server, SIGKILL);
    // Each client has to recover by itself after the kill; the checks below require success and an
    // empty stderr from each.
    for (auto& run : runs)
        run.join();

    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(results[i].status, 0) << results[i].err;
        EXPECT_EQ(results[i].err, "");
        // The long text's PDF is checked only through its status.
        if (i > 0)
            EXPECT_EQ(page_texts(doc(names[i] + ".pdf"), folder_.path()),
                      std::vector<std::string>{"Page of " + names[i]});
    }
    const converter_status after = status();
    EXPECT_NE(after.server, server);
    // The new server converted all five, the long text included, so its count equals names.size().
    EXPECT_EQ(after.documents, names.size());
    // More than one worker is expected because the registry now allows four, started side by side.
    EXPECT_GT(after.workers.size(), 1u) << "the new server started its workers one after the other";
}

TEST_F(ResidentConverter, AFullTemporaryFolderIsNamedWarmAndColdAndNothingIsLeft) {
    const std::string tmp = folder_.path() + "/tmp";
    // An 8 MiB tmpfs is mounted over tmp; where it cannot be mounted, the test is skipped.
    const test_mount small = test_mount::tmpfs(tmp, "8m");
    if (!small.mounted())
        GTEST_SKIP() << small.why();
    // Created inside the new mount before it is filled, so the folder exists and only the space
    // inside it runs out.
    fs::create_directories(temp());
    fs::permissions(temp(), fs::perms::owner_all);
    // Every block taken; folders and empty files can still be made.
    {
        std::ofstream filler(tmp + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        // Writes 4 KiB blocks until a write or a flush fails, which means the tmpfs is full.
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }
    ASSERT_TRUE(office_samples::write_odt(doc("Notes.odt"), {"Odt page text"}));
    // Every failure below must include this text, which names the full folder.
    const std::string no_space = "no space left in the temporary folder " + temp();

    const captured_run warm = convert(doc("Notes.odt"), doc("warm.pdf"));
    EXPECT_EQ(warm.status, 5);
    EXPECT_NE(warm.err.find("LibreOffice did not start for " + doc("Notes.odt") + ": " + no_space), std::string::npos)
        << warm.err;
    EXPECT_FALSE(fs::exists(doc("warm.pdf")));
    // The server ended its attempts: nothing starts, no worker's folder is left.
    const converter_status gave_up = status();
    // The server stays up even though no worker could start.
    EXPECT_GT(gave_up.server, 0);
    EXPECT_EQ(gave_up.starting, 0u);
    EXPECT_TRUE(gave_up.workers.empty());
    for (const auto& run : fs::directory_iterator(temp()))
        if (run.is_directory())
            for (const auto& entry : fs::directory_iterator(run.path()))
                EXPECT_FALSE(entry.path().filename().string().starts_with("worker-")) << entry.path();
    // A document right after gets the cause at once.
    const captured_run again = convert(doc("Notes.odt"), doc("warm.pdf"));
    // The second request fails with status 5 and the same cause.
    EXPECT_EQ(again.status, 5);
    EXPECT_NE(again.err.find(no_space), std::string::npos) << again.err;

    set(u"ResidentConverter", 0);
    const captured_run cold = convert(doc("Notes.odt"), doc("cold.pdf"));
    EXPECT_EQ(cold.status, 5);
    // The cold conversion names the same cause with advice, and that is the whole of stderr.
    EXPECT_EQ(cold.err, "drennet: LibreOffice could not convert " + doc("Notes.odt") + ": " + no_space +
                            "; free some space there and try again\n");
    EXPECT_FALSE(fs::exists(doc("cold.pdf")));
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
    // Ending on its idle time removes the socket, unlike the SIGKILL case.
    EXPECT_FALSE(fs::exists(socket()));
    for (const auto& w : running.workers)
        EXPECT_TRUE(wait_for([&] { return process_ended(w.pid); }, 10s)) << w.pid;
    const captured_run none = run_captured({DRENNET_PATH, "/status"}, folder_.path());
    EXPECT_EQ(none.status, 0);
    // With no server, /status still exits with 0 and prints just this line.
    EXPECT_EQ(none.out, "no converter running\n");
}

TEST_F(ResidentConverter, ASilentConnectionDoesNotKeepTheServer) {
    set(u"ConverterIdleSeconds", 1);
    ASSERT_TRUE(office_samples::write_odt(doc("Notes.odt"), {"Odt page text"}));
    ASSERT_EQ(convert(doc("Notes.odt"), doc("Notes.pdf")).status, 0);
    const pid_t server = status().server;
    ASSERT_GT(server, 0);

    // Connected, and never a word: held open for as long as the test looks.
    const platform::unique_fd silent(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy leaves the last byte of sun_path as the zero from address{}, so the path stays
    // terminated.
    socket().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(silent.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // The server must end on its idle time even with this connection held open.
    EXPECT_TRUE(wait_for([&] { return process_ended(server); }, 60s)) << "kept alive by a connection that said nothing";
    char byte = 0;
    // recv returning 0 means the server closed its end; MSG_DONTWAIT keeps the read from blocking
    // if it did not.
    EXPECT_EQ(::recv(silent.get(), &byte, 1, MSG_DONTWAIT), 0) << "the connection is closed";
}

TEST_F(ResidentConverter, ResidentConverterZeroConvertsColdWithoutAServer) {
    set(u"ResidentConverter", 0);
    ASSERT_TRUE(office_samples::write_odt(doc("Notes.odt"), {"Odt page text"}));
    const captured_run cold = convert(doc("Notes.odt"), doc("Notes.pdf"));
    EXPECT_EQ(cold.status, 0) << cold.err;
    EXPECT_EQ(page_texts(doc("Notes.pdf"), folder_.path()), std::vector<std::string>{"Odt page text"});
    // A cold conversion starts no server, so there is no socket file.
    EXPECT_FALSE(fs::exists(socket()));
    EXPECT_EQ(status().server, 0);

    const captured_run start = run_captured({DRENNET_PATH, "/start"}, folder_.path());
    EXPECT_EQ(start.status, 0) << start.err;
    // /start exits with 0 but starts nothing while ResidentConverter is 0.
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

    // A second /start also succeeds; the unchanged pid after the conversion below shows it started
    // no other server.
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
