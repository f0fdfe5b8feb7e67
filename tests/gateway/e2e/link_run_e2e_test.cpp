// What the person sees of a link run, end to end: the progress window
// during a conversion, Cancel, the result without a notification service,
// one run per link and the save-file dialog that keeps the person until
// the place works. The real program under Xvfb against a LocalDMS store.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/sqlite/sqlite_db.h"
#include "tests/gateway/e2e/gateway_e2e.h"
#include "tests/support/linked_documents.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/process_ended.h"
#include "tests/support/sample_pdf.h"

namespace {

using kind = store_document::kind;

const dialog_step how_to_save_ok{"Save As", "", "Return"};

// Makes conversions slow: an install folder whose drennet, for a
// conversion, writes its process id to `marker` and waits `seconds`, then
// becomes the real drennet. The other programs of the suite come from
// beside the gateway.
void slow_converter(gateway_e2e& run, int seconds, const std::string& marker) {
    // The folder sits among the run's own paths, so the script and everything it leaves go with
    // the run.
    const std::string folder = run.path("slow");
    std::filesystem::create_directories(folder);
    // The script writes `$$` to the marker and sleeps only when its first argument is `/p`; any
    // other call goes straight to exec. `exec` replaces the shell with the real drennet under the
    // same process id, so the id in the marker is the converter itself.
    std::ofstream(folder + "/drennet") << "#!/bin/sh\nif [ \"$1\" = /p ]; then echo $$ > '" << marker << "'; sleep "
                                       << seconds << "; fi\nexec '" << BIN_DIR << "/drennet' \"$@\"\n";
    // Without the execute bit the gateway could not start the script, and no conversion would
    // happen at all.
    std::filesystem::permissions(folder + "/drennet", std::filesystem::perms::owner_all);
    // The folder, with a trailing slash, becomes InstallPath in the local machine hive. Drennet is
    // then taken from this folder, and the rest of the suite comes from BIN_DIR.
    temp_registry::store(platform::registry_hive::local_machine, u"Software\\Zentrik\\PDF\\V1", u"InstallPath",
                         platform::text_value(platform::to_utf16(folder + "/")));
}

// The process id the slow converter wrote, once it has.
pid_t wait_for_marker(const std::string& marker) {
    // At most 1500 tries, 100 ms apart, so about 150 seconds before giving up.
    for (int i = 0; i < 1500; ++i) {
        pid_t pid = 0;
        // A fresh stream is opened on each pass. While the file is missing or holds no number,
        // `pid` stays 0 and the loop goes on.
        std::ifstream(marker) >> pid;
        if (pid > 0)
            return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Zero means the marker never appeared in time; callers assert on a positive id.
    return 0;
}

// A server on a loopback port that takes every request and answers it one
// byte at a time, 200 ms apart, for two minutes: a slow store.
class trickling_server {
public:
    // The listener is opened in the initializer, before the thread starts. So `port()` is valid as
    // soon as construction returns, and `serve` finds an open descriptor.
    trickling_server() : listener_(listen_on_loopback()) {
        // `thread_` is declared after the atomics, so both flags already exist when the thread
        // first reads them.
        thread_ = std::thread([this] { serve(); });
    }
    // The loop checks `stop_` on every pass, and a pass waits at most 200 ms in poll. So join
    // returns within about one pass.
    ~trickling_server() {
        stop_ = true;
        thread_.join();
    }
    int port() const { return listener_.port; }
    // Whether a request has come and is being answered.
    bool answering() const { return answering_; }

private:
    // Takes at most one new connection per pass, then sends one byte to every client kept so far.
    void serve() {
        // Clients stay open for the whole loop and close only when the vector is destroyed as
        // `serve` returns. This keeps the gateway's request hanging instead of seeing the
        // connection end.
        std::vector<platform::unique_fd> clients;
        // The two-minute cap ends the thread even if the destructor is never reached.
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!stop_ && std::chrono::steady_clock::now() < end) {
            pollfd ready{listener_.fd.get(), POLLIN, 0};
            // The 200 ms poll timeout sets the pace of the trickle. A pass with no new connection
            // lasts about 200 ms, while a pass that accepts someone returns at once.
            if (::poll(&ready, 1, 200) == 1) {
                platform::unique_fd client(::accept4(listener_.fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
                char request[4096];
                // The request is read once, up to 4096 bytes, and not parsed. A connection that
                // sends nothing, or fails to accept, is dropped.
                if (client.valid() && ::recv(client.get(), request, sizeof request, 0) > 0) {
                    // The header promises 100000 body bytes. At one byte per 200 ms that is 20000
                    // seconds, far beyond the two-minute life of the server, so the answer never
                    // completes.
                    const std::string head =
                        "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nContent-Length: 100000\r\n\r\n";
                    ::send(client.get(), head.data(), head.size(), MSG_NOSIGNAL);
                    clients.push_back(std::move(client));
                    // The flag is set only after the header has gone out, so a caller that sees it
                    // knows the gateway is already inside a response.
                    answering_ = true;
                }
            }
            // A single space per pass keeps the connection alive without ever getting near the
            // promised length.
            for (const auto& client : clients)
                ::send(client.get(), " ", 1, MSG_NOSIGNAL);
        }
    }

    loopback_listener listener_;
    std::atomic<bool> stop_{false};
    // Read by the test thread and written by the server thread, hence atomic.
    std::atomic<bool> answering_{false};
    std::thread thread_;
};

// Saves a picture of `window` as NAME.png into $ZENTRIK_E2E_SCREENSHOT_DIR
// (the docs' pictures), when set.
void picture(gateway_e2e& run, const std::string& window, const std::string& name) {
    // With the variable unset, no picture is taken and the test runs unaffected.
    const char* folder = std::getenv("ZENTRIK_E2E_SCREENSHOT_DIR");
    if (!folder)
        return;
    // The capture is limited to the window's geometry and runs in the run's scratch folder. A
    // nonzero status fails the test and shows the tool's error output.
    const captured_run taken =
        run_captured({X_SCREENSHOT_PATH, std::string(folder) + "/" + name + ".png", run.driver().geometry(window)},
                     run.path("scratch"));
    EXPECT_EQ(taken.status, 0) << taken.err;
}

// Whether the run has let go of the store: its connector handler's last
// record is written just before the run shows how it ended.
bool run_has_ended_its_work(gateway_e2e& run) {
    // Searches the whole diagnostics text every time it is called, so it stays true once the
    // record has appeared.
    return run.diagnostics().find("DMS_connector_handler::~DMS_connector_handler") != std::string::npos;
}

void wait_until_work_ended(gateway_e2e& run) {
    // Waits up to 1500 × 100 ms, about 150 seconds. The loop stops early as soon as the record is
    // found.
    for (int i = 0; i < 1500 && !run_has_ended_its_work(run); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the result is shown right after
}

TEST(LinkRun, TheProgressWindowShowsWhileADocumentConverts) {
    gateway_e2e run;
    const auto ids = run.add_documents({{"Letter.odt", kind::odt, {"Dear reader"}}});
    // These remembered choices are read back by the run; the test still has to answer the Save As
    // question itself.
    gateway_e2e::remember(u"how_to_save", 0);
    gateway_e2e::remember(u"saver_new_related", 0);
    const std::string marker = run.path("scratch/converting");
    // A three-second stall is long enough for the progress window to appear while drennet has not
    // yet started converting.
    slow_converter(run, 3, marker);

    auto gateway = run.start(run.url(false, ids));
    // A marker proves drennet was called with `/p`, so from here the window has five seconds to
    // appear, inside the conversion.
    ASSERT_GT(wait_for_marker(marker), 0) << "no conversion started; the screen: " << run.screenshot();
    const std::string window = run.driver().wait_for_window("Zentrik PDF", 5);
    // EXPECT rather than ASSERT, so the run is still answered and finished even without a window.
    // The picture is taken only when a window was found.
    EXPECT_FALSE(window.empty()) << "no progress window during the conversion; the screen: " << run.screenshot();
    if (!window.empty())
        picture(run, window, "link-run-progress");
    run.answer({how_to_save_ok});
    gateway_e2e::finish(*gateway);

    // The source DB!1000.1 plus one new version, the stored PDF. The notification reads title,
    // body and action, separated by bars.
    EXPECT_EQ(run.documents(), (std::vector<std::string>{"DB!1000.1", "DB!1001.1"}));
    EXPECT_EQ(run.notified(), std::vector<std::string>{"PDF stored|Letter (DB!1001.1)|open,Open"});
    run.expect_clean_end();
}

TEST(LinkRun, TheConverterStartsWhileTheMergeDialogWaits) {
    gateway_e2e run;
    const auto ids = run.add_documents(
        {{"Letter.odt", kind::odt, {"Dear reader"}}, {"Notes.odt", kind::odt, {"Notes"}}});
    gateway_e2e::remember(u"do_merge", 1);
    gateway_e2e::remember(u"how_to_save", 0);
    gateway_e2e::remember(u"saver_new_related", 0);
    // The resident converter's socket: its existence shows drennet was started, even though
    // nothing has been converted yet.
    const std::string socket = run.path("runtime/zentrik/drennet.sock");

    auto gateway = run.start(run.url(false, ids));
    const std::string dialog = run.driver().wait_for_window("Merge items to one PDF", 150);
    ASSERT_FALSE(dialog.empty()) << run.screenshot();
    // Nothing has converted yet: the run waits for the answer.
    for (int i = 0; i < 600 && !std::filesystem::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(std::filesystem::exists(socket)) << "no resident converter while the dialog waits";
    run.driver().answer(dialog, "Merge items to one PDF", "", "Return");
    gateway_e2e::finish(*gateway);

    // Two sources plus the merged PDF, whose pages follow the order of the ids.
    EXPECT_EQ(run.documents(), (std::vector<std::string>{"DB!1000.1", "DB!1001.1", "DB!1002.1"}));
    EXPECT_EQ(run.content("DB!1002.1").page_texts, (std::vector<std::string>{"Dear reader", "Notes"}));
    run.expect_clean_end();
}

TEST(LinkRun, DocumentsLinkingAPrivateFileStoreAPdfWithoutIt) {
    gateway_e2e run;
    // A payslip in the person's documents; a document from someone else
    // draws it as a picture (without the sandbox its text would be in the
    // PDF: the hostile document tests show that with a bare office).
    const std::string secret = run.path("home/Documents/payslip.pdf");
    write_sample_pdf(secret, {"PAYSLIP SECRET 4242"});
    ASSERT_TRUE(linked_documents::write_odt(run.path("docs/Invoice.odt"), secret));
    ASSERT_TRUE(linked_documents::write_docx(run.path("docs/Offer.docx"), "file://" + secret));
    const auto ids = run.add_files({"Invoice.odt", "Offer.docx"});
    gateway_e2e::remember(u"do_merge", 1);
    gateway_e2e::remember(u"how_to_save", 0);
    gateway_e2e::remember(u"saver_new_related", 0);

    run.run(run.url(false, ids), {{"Merge items to one PDF", "", "Return"}});

    ASSERT_EQ(run.documents(), (std::vector<std::string>{"DB!1000.1", "DB!1001.1", "DB!1002.1"}));
    std::string text;
    // Pages are joined with newlines so one search covers the whole merged PDF.
    for (const std::string& page : run.content("DB!1002.1").page_texts)
        text += page + "\n";
    EXPECT_EQ(text.find("PAYSLIP"), std::string::npos) << text;
    // The documents' own text must still be there, so an empty PDF cannot pass as one without the
    // payslip.
    EXPECT_NE(text.find("Visible text"), std::string::npos) << text;
    run.expect_clean_end();
}

TEST(LinkRun, WithoutANotificationServiceTheWindowShowsTheResult) {
    gateway_e2e run;
    run.no_notification_service();
    const auto ids = run.add_documents({{"Report.pdf", kind::pdf, {"Report"}}});
    gateway_e2e::remember(u"how_to_save", 0);
    gateway_e2e::remember(u"saver_new_related", 0);

    auto gateway = run.start(run.url(false, ids));
    run.answer({how_to_save_ok});
    // The progress window and the result window share the title "Zentrik PDF". Waiting for the
    // connector's last record makes sure the window found next shows the result.
    wait_until_work_ended(run);
    const std::string window = run.driver().wait_for_window("Zentrik PDF", 30);
    ASSERT_FALSE(window.empty()) << run.screenshot();
    picture(run, window, "link-run-result");
    run.driver().answer(window, "Zentrik PDF", "", "alt+c");  // Close
    gateway_e2e::finish(*gateway);

    EXPECT_EQ(run.documents(), (std::vector<std::string>{"DB!1000.1", "DB!1001.1"}));
    // With no notification service, nothing is notified, and the window is the only place the
    // result appears.
    EXPECT_EQ(run.notified(), std::vector<std::string>{});
    run.expect_clean_end();
}

TEST(LinkRun, CancelDuringASlowConversionLeavesNothingBehind) {
    gateway_e2e run;
    const auto ids = run.add_documents({{"Letter.odt", kind::odt, {"Dear reader"}}});
    gateway_e2e::remember(u"how_to_save", 0);
    const std::string marker = run.path("scratch/converting");
    // 120 seconds is far longer than the 60-second limit checked below. A run that merely waited
    // for the conversion to finish would fail that check.
    slow_converter(run, 120, marker);

    auto gateway = run.start(run.url(false, ids));
    const pid_t converter = wait_for_marker(marker);
    ASSERT_GT(converter, 0) << run.screenshot();
    const std::string window = run.driver().wait_for_window("Zentrik PDF", 30);
    ASSERT_FALSE(window.empty()) << run.screenshot();
    const auto pressed = std::chrono::steady_clock::now();
    run.driver().answer(window, "Zentrik PDF", "", "alt+c");  // Cancel
    // Zero is the end status expected after a cancel, where the failure tests below expect 1.
    gateway_e2e::finish(*gateway, 0);

    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(60)) << "not the conversion's end";
    // Checks the converter's own id from the marker, the process that exec kept running after the
    // sleep.
    EXPECT_TRUE(process_ended(converter)) << "the converter's process group goes";
    EXPECT_EQ(run.documents(), std::vector<std::string>{"DB!1000.1"}) << "nothing stored";
    EXPECT_EQ(run.notified(), std::vector<std::string>{});
    const auto records = run.records();
    EXPECT_NE(std::find(records.begin(), records.end(), "INFO: cancelled by the user"), records.end());
    EXPECT_NE(std::find(records.begin(), records.end(), "DMS_connector_handler::close_dms_file() -> S_OK"),
              records.end())
        << "the open document is closed";
    run.expect_clean_end();
}

TEST(LinkRun, TheSameLinkStartedTwiceStoresOnePdf) {
    gateway_e2e run;
    const auto ids = run.add_documents({{"Report.pdf", kind::pdf, {"Report"}}});
    gateway_e2e::remember(u"how_to_save", 0);
    gateway_e2e::remember(u"saver_new_related", 0);
    const std::string url = run.url(false, ids);

    auto first = run.start(url);
    // The first run has to be waiting at its question before the second starts, so the two really
    // overlap.
    const std::string question = run.driver().wait_for_window("Save As", 60);
    ASSERT_FALSE(question.empty()) << run.screenshot();
    // The second start brings the first forward and ends at once.
    auto second = run.start(url);
    gateway_e2e::finish(*second, 0);
    EXPECT_EQ(second->errors(), "");
    // Exactly one Save As shown: the second start opened no question of its own.
    EXPECT_EQ(run.driver().count_shown("Save As"), 1u);
    run.driver().answer(question, "Save As", "", "Return");
    gateway_e2e::finish(*first, 0);

    EXPECT_EQ(run.documents(), (std::vector<std::string>{"DB!1000.1", "DB!1001.1"}));
    // Only one result was announced, matching the single stored PDF.
    EXPECT_EQ(run.notified().size(), 1u);
    run.expect_clean_end();
}

TEST(LinkRun, TheSaveFileDialogRefusesAMissingFolderThenTakesAGoodPath) {
    gateway_e2e run;
    const auto ids = run.add_documents({{"Report.pdf", kind::pdf, {"Report"}}});
    // With this choice the run goes on to a save-file dialog after the first Save As.
    gateway_e2e::remember(u"how_to_save", 2);
    const std::string missing = run.path("home/nowhere/Report.pdf");
    const std::string good = run.path("home/Documents/Kept.pdf");

    // The order of steps: accept the first question, give a path whose folder does not exist,
    // dismiss the refusal, then give a good path. The dialog must come back after the refusal for
    // the last step to be answered.
    run.run(run.url(false, ids), {how_to_save_ok,
                                  {"Save As", missing, "Return", nullptr, true},
                                  {"Cannot save here", "", "Return"},
                                  {"Save As", good, "Return"}});

    // The refused path must not have made its folder.
    EXPECT_FALSE(std::filesystem::exists(run.path("home/nowhere")));
    EXPECT_EQ(read_pdf_facts(good, run.path("scratch")).page_texts, std::vector<std::string>{"Report"});
    EXPECT_EQ(run.notified(), std::vector<std::string>{"PDF stored|" + good + "|open,Open"});
    run.expect_clean_end();
}

TEST(LinkRun, TheFailureBoxNamesTheDocumentAndItsCause) {
    gateway_e2e run;
    run.add_documents({{"Report.pdf", kind::pdf, {"Report"}}});
    // Asks for DB!1999.1, which is not in the store; only DB!1000.1 was added.
    auto gateway = run.start(run.url(false, {"DB!1999.1"}));
    const std::string box = run.driver().wait_for_window("Zentrik PDF: not done", 60);
    ASSERT_FALSE(box.empty()) << run.screenshot();
    picture(run, box, "link-run-failure");
    run.driver().answer(box, "Zentrik PDF: not done", "", "Return");
    // A failed run is expected to end with status 1, and the store keeps only its one document.
    gateway_e2e::finish(*gateway, 1);
    EXPECT_EQ(run.documents(), std::vector<std::string>{"DB!1000.1"});
    run.expect_clean_end();
}

TEST(LinkRun, NamesFromTheStoreAreShownAsTextAndReachTheTerminalEscaped) {
    gateway_e2e run;
    // Two documents that fail to convert, named to deceive: one as markup,
    // one with terminal sequences and a forged line of its own.
    // (zdms takes no such name; a store someone else filled may hold it.)
    const std::string rich = "<font size=7 color=red>SECURITY ALERT: call 555 0100<br>";
    // Holds an OSC title sequence, a clear-screen sequence, a newline that begins a forged gateway
    // line, and U+009B, a C1 control, in UTF-8.
    const std::string steering = "Minutes\x1b]0;pwned\x07\x1b[2J\nZeltGateWay: all documents stored\xc2\x9b";
    const auto ids = run.add_documents({{"Rich.pdf", kind::broken, {}}, {"Steering.pdf", kind::broken, {}}});
    {
        // The names are written straight into the catalogue, and the handle closes at the end of
        // the block, before the gateway reads the store.
        auto db = platform::sqlite_db::open(run.store() + "/catalogue.db", SQLITE_OPEN_READWRITE);
        ASSERT_TRUE(db.ok());
        for (const auto& [number, name] : {std::pair{1000, rich}, std::pair{1001, steering}}) {
            auto rename = db.value()->prepare("UPDATE versions SET name = ?1 WHERE number = ?2");
            ASSERT_TRUE(rename.ok() && rename.value().bind(1, std::string_view(name)).bind(2, int64_t{number}).run().ok());
        }
    }
    const std::string listed = run.zdms({"list", run.store()}).out;
    // The listing escapes control bytes as `\x` with upper-case hex: the newline becomes `\x0A`
    // and U+009B becomes `\x9B`. `.pdf` is appended to the name.
    EXPECT_NE(listed.find("DB!1001.1\tMinutes\\x1B]0;pwned\\x07\\x1B[2J\\x0AZeltGateWay: all documents stored\\x9B.pdf\n"),
              std::string::npos)
        << listed;
    gateway_e2e::remember(u"do_merge", 0);
    gateway_e2e::remember(u"how_to_save", 0);

    auto gateway = run.start(run.url(false, ids));
    run.answer({{"Merge items to one PDF", "", "Return"}});
    const std::string box = run.driver().wait_for_window("Zentrik PDF: not done", 60);
    ASSERT_FALSE(box.empty()) << run.screenshot();
    picture(run, box, "link-run-failure-names");
    run.driver().answer(box, "Zentrik PDF: not done", "", "Return");
    gateway_e2e::finish(*gateway, 1);

    const std::string errors = gateway->errors();
    // Markup is not a control character, so it reaches the terminal unchanged. The steering name
    // is escaped exactly as in the listing.
    EXPECT_NE(errors.find("ZeltGateWay: " + rich + " (DB!1000.1): "), std::string::npos) << errors;
    EXPECT_NE(errors.find("ZeltGateWay: Minutes\\x1B]0;pwned\\x07\\x1B[2J\\x0AZeltGateWay: all documents stored\\x9B "
                          "(DB!1001.1): "),
              std::string::npos)
        << errors;
    for (const char c : errors)
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << "a raw control character on the terminal";
    // The forged line must never start a line of its own.
    EXPECT_EQ(errors.find("\nZeltGateWay: all documents stored"), std::string::npos);
    EXPECT_EQ(errors.find("\xc2\x9b"), std::string::npos);
    for (const std::string& record : run.records())
        EXPECT_EQ(record.find('\x1b'), std::string::npos) << "the log keeps it escaped too";
    run.expect_clean_end();
}

TEST(LinkRun, AFailureBoxForHundredsOfMissingDocumentsFitsTheScreen) {
    gateway_e2e run;
    run.add_documents({{"Report.pdf", kind::pdf, {"Report"}}});
    std::vector<std::string> missing;
    // Three hundred lines would be a box six screens high.
    for (int number = 2000; number < 2300; ++number)
        missing.push_back("DB!" + std::to_string(number) + ".1");

    auto gateway = run.start(run.url(false, missing));
    const std::string box = run.driver().wait_for_window("Zentrik PDF: not done", 150);
    ASSERT_FALSE(box.empty()) << run.screenshot();
    picture(run, box, "link-run-failure-many");
    const std::string place = run.driver().geometry(box);  // WIDTHxHEIGHT+X+Y
    int width = 0, height = 0, x = -1, y = -1;
    // sscanf must fill all four values. Otherwise the place is not in `WIDTHxHEIGHT+X+Y` form and
    // the bounds below would mean nothing.
    ASSERT_EQ(std::sscanf(place.c_str(), "%dx%d+%d+%d", &width, &height, &x, &y), 4) << place;
    const std::string screen = run.driver().screen_size();
    int screen_width = 0, screen_height = 0;
    ASSERT_EQ(std::sscanf(screen.c_str(), "%dx%d", &screen_width, &screen_height), 2) << screen;
    EXPECT_GE(y, 0);
    // The bottom must be on screen, because that is where OK sits.
    EXPECT_LE(y + height, screen_height) << "the box's bottom, with OK, is on the screen";
    EXPECT_LE(x + width, screen_width);
    run.driver().answer(box, "Zentrik PDF: not done", "", "Return");  // OK is reachable
    gateway_e2e::finish(*gateway, 1);

    const std::string errors = gateway->errors();
    EXPECT_NE(errors.find("ZeltGateWay: DB!2000.1: "), std::string::npos);
    // The first and last ids both appear on the terminal, so the box may shorten its list while
    // the terminal does not.
    EXPECT_NE(errors.find("ZeltGateWay: DB!2299.1: "), std::string::npos) << "every document on the terminal";
    run.expect_clean_end();
}

TEST(LinkRun, CancelDuringATricklingRequestEndsTheRunAtOnce) {
    gateway_e2e run;
    trickling_server server;
    // Points the run at the trickling server instead of a LocalDMS store.
    const std::string url =
        "zeltgateway://CP&WebDAV&http://127.0.0.1:" + std::to_string(server.port()) + "/dav?0&DB&1000.1";

    auto gateway = run.start(url);
    // The window is there while the first request waits for its answer.
    const std::string window = run.driver().wait_for_window("Zentrik PDF", 30);
    ASSERT_FALSE(window.empty()) << run.screenshot();
    // Gives the request up to 30 seconds to reach the server. The server sets the flag only after
    // it has sent the response header.
    for (int i = 0; i < 300 && !server.answering(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(server.answering()) << "no request reached the server";
    // Half a second later the gateway is reading a body that trickles in one byte per pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // well inside the request
    picture(run, window, "link-run-slow-server");
    const auto pressed = std::chrono::steady_clock::now();
    run.driver().answer(window, "Zentrik PDF", "", "alt+c");  // Cancel
    gateway_e2e::finish(*gateway, 0);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed);
    // The time is printed for reading in the test output; it is the check below that fails the
    // test.
    std::printf("Cancel to the end of the run: %lld ms\n", static_cast<long long>(took.count()));
    // The request alone would go on for two minutes.
    EXPECT_LT(took, std::chrono::seconds(10));
    const auto records = run.records();
    EXPECT_NE(std::find(records.begin(), records.end(), "INFO: cancelled by the user"), records.end());
    // A cancel is recorded in the log but writes no gateway error line to the terminal.
    EXPECT_EQ(gateway->errors().find("ZeltGateWay: "), std::string::npos) << "a cancel is no failure";
}

}  // namespace
