/*
 * Runs the zdms program as a child process against a WebDAV collection served by the DavServerTest
 * fixture, and compares what it prints and stores with the same commands run on a local store
 * folder. The fixture class puts ZDMS_PATH in front of each argument list and runs it with the
 * scratch folder. It hands the test's own environment to processes started side by side. It can
 * also write the library's last-sweep property straight to the server. The tests cover matching
 * output for each command, HTTP errors from the server, two writers racing for numbers, an upload
 * killed halfway, and the removal of stale unfinished versions.
 */
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "suite/connectors/webdav/dav_client.h"
#include "suite/connectors/webdav/dav_xml.h"
#include "suite/connectors/webdav/http_date.h"
#include "tests/suite/connectors/webdav/dav_server_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/read_whole_file.h"
#include "tests/support/run_captured.h"

// The process's own environment, a null-terminated array of NAME=VALUE strings; environment()
// copies it so that program_run children see the same variables as the test.
extern char** environ;

namespace {

// zdms on a collection URL, next to zdms on a store folder.
class ZdmsWebDavTest : public DavServerTest {
protected:
    // Each call starts the program and waits for it to end, then returns its exit status, stdout
    // and stderr; the caller passes only the subcommand and its arguments.
    captured_run zdms(std::vector<std::string> args) {
        args.insert(args.begin(), ZDMS_PATH);
        return run_captured(std::move(args), scratch());
    }

    // Copies entries until the null pointer that ends environ; program_run takes the environment
    // as an explicit list, so the parallel writers below get the test's variables this way.
    std::vector<std::string> environment() const {
        std::vector<std::string> all;
        for (char** entry = environ; *entry; ++entry)
            all.emplace_back(*entry);
        return all;
    }

    // Creates the store at store_url(); a failed ASSERT here ends only this helper, and gtest
    // records the failure against the running test.
    void init() {
        const captured_run made = zdms({"init", store_url()});
        ASSERT_EQ(made.status, 0) << made.err;
    }

    // The local store that each case in EveryCommandAnswersAsOnAStoreFolder runs beside the WebDAV
    // one; the first "init" case creates it, not this method.
    std::string folder_store() const { return scratch() + "/local"; }

    // Writes the time of library DB's last sweep, as a writer that swept then would have.
    void set_last_sweep(time_t when) {
        // The sweep time is patched directly over WebDAV rather than through zdms, so the next add
        // sees it exactly as if an earlier writer had swept then.
        auto url = webdav::parse_collection_url(store_url());
        ASSERT_TRUE(url.ok());
        auto client = webdav::dav_client::open(url.value());
        ASSERT_TRUE(client.ok()) << client.error().text;
        // PROPPATCH on the library collection DB/ sets the "swept" property to `when`, formatted
        // by http_date as an HTTP date.
        auto answer = client.value().send({"PROPPATCH",
                                           store_url() + "/DB/",
                                           {"Content-Type: application/xml; charset=utf-8"},
                                           webdav::proppatch_body({{"swept", webdav::http_date(when)}})});
        ASSERT_TRUE(answer.ok()) << answer.error().text;
        // 207 Multi-Status is the WebDAV reply to a processed PROPPATCH; the results for each
        // property inside the body are not checked here.
        EXPECT_EQ(answer.value().status, 207);
    }
};

// Every command gives the same output and exit status on both kinds of
// store, up to the store's own address and the author and time of a
// version, which are the server's login and clock.
TEST_F(ZdmsWebDavTest, EveryCommandAnswersAsOnAStoreFolder) {
    // Three sources, two with extensions and one without, so the way each store handles file names
    // with and without an extension is compared as well.
    const std::string letter = file("Letter.docx", "the letter");
    const std::string figures = file("Figures.xlsx", "cells");
    const std::string report = file("Report", "no extension");
    // The cases run in order and build on each other: "add two" makes DB!1000 and DB!1001, and
    // "add named" makes Mail!1000, which the later show, url and export cases read. A failing case
    // must leave nothing that a later case would see.
    const struct {
        const char* name;
        std::vector<std::string> args;  // "STORE" stands for the store
        // 0 on success, 1 when the command fails on its input or on the store, 2 for a usage error
        // such as show without an id.
        int status;
    } cases[] = {
        {"init", {"init", "STORE"}, 0},
        {"init keeps", {"init", "STORE"}, 0},
        {"add two", {"add", "STORE", "DB", letter, figures, "--customer", "7", "--folder", "Clients/7"}, 0},
        {"add named", {"add", "STORE", "Mail", report, "--name", "Quarterly report"}, 0},
        {"add missing file", {"add", "STORE", "DB", scratch() + "/none.pdf"}, 1},
        {"add bad library", {"add", "STORE", "D!B", letter}, 1},
        {"list all", {"list", "STORE"}, 0},
        {"list library", {"list", "STORE", "DB"}, 0},
        {"list missing library", {"list", "STORE", "Nope"}, 1},
        {"show", {"show", "STORE", "DB!1001"}, 0},
        {"show missing", {"show", "STORE", "DB!1009.1"}, 1},
        {"show malformed", {"show", "STORE", "DB-1000"}, 1},
        {"export missing", {"export", "STORE", "DB!1009", scratch() + "/never"}, 1},
        {"check", {"check", "STORE"}, 0},
        {"url", {"url", "STORE", "DB!1000.1", "DB!1001"}, 0},
        {"url cwa", {"url", "--cwa", "STORE", "Mail!1000"}, 0},
        {"url missing", {"url", "STORE", "DB!1009"}, 1},
        {"usage", {"show", "STORE"}, 2},
    };
    // Each case runs on the folder store first and then on the WebDAV store, so both stores go
    // through the same sequence of commands.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        captured_run runs[2];
        const std::string stores[2] = {folder_store(), store_url()};
        for (int i = 0; i < 2; ++i) {
            std::vector<std::string> args = c.args;
            // Only arguments that are exactly "STORE" are replaced; file paths and other arguments
            // pass unchanged.
            for (std::string& arg : args)
                arg = arg == "STORE" ? stores[i] : arg;
            runs[i] = zdms(args);
            EXPECT_EQ(runs[i].status, c.status) << stores[i] << ": " << runs[i].err;
        }
        // These are copies, so runs[1].out stays unchanged for the author check below.
        std::string local = runs[0].out;
        std::string dav = runs[1].out;
        // In each output, the store's address and the connector's name become fixed placeholders,
        // so only what the commands say about documents is compared.
        for (auto [text, from, to] : {std::tuple{&local, folder_store(), std::string("STORE")},
                                      std::tuple{&local, std::string("LocalDMS"), std::string("CONNECTOR")},
                                      std::tuple{&dav, store_url(), std::string("STORE")},
                                      std::tuple{&dav, std::string("WebDAV"), std::string("CONNECTOR")}}) {
            // The search restarts after the inserted text, so a replacement that contains the
            // searched text is not replaced again; for example, a match at 0 replaced by "STORE"
            // restarts the search at 5.
            for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
                text->replace(at, from.size(), to);
        }
        // Only show prints the author and creation time, and these differ between the two stores.
        if (std::string(c.name) == "show") {
            for (std::string* text : {&local, &dav}) {
                const size_t author = text->find("author: ");
                const size_t related = text->find("related: ");
                // Relies on show printing "author: " first, with the creation time between it and
                // "related: ".
                text->erase(author, related - author);  // author and created
            }
            // The unedited WebDAV output must still name the server's login as the author, so the
            // erasure above cannot hide a missing field.
            EXPECT_NE(runs[1].out.find("author: anna\n"), std::string::npos) << runs[1].out;
        }
        // After these substitutions the two outputs must match byte for byte.
        EXPECT_EQ(dav, local);
    }
    // Content is compared on its own: a version id and a bare document id must export the same
    // bytes from both stores.
    for (const char* id : {"DB!1000.1", "DB!1001", "Mail!1000.1"}) {
        SCOPED_TRACE(id);
        // The same two output paths are reused for every id, with --force on each export.
        ASSERT_EQ(zdms({"export", "--force", store_url(), id, scratch() + "/dav.out"}).status, 0);
        ASSERT_EQ(zdms({"export", "--force", folder_store(), id, scratch() + "/local.out"}).status, 0);
        EXPECT_EQ(read_whole_file(scratch() + "/dav.out"), read_whole_file(scratch() + "/local.out"));
    }
}

// A store whose parent is missing gets the server's 409 Conflict. A collection that does not exist
// gets 404. A URL that names an uploaded file rather than a collection is refused, with the file's
// name in the error.
TEST_F(ZdmsWebDavTest, InitNeedsTheParentAndAnAddressThatIsNoCollectionIsNoStore) {
    const captured_run orphan = zdms({"init", store_url() + "/deeper/still"});
    EXPECT_EQ(orphan.status, 1);
    EXPECT_NE(orphan.err.find("HTTP 409"), std::string::npos) << orphan.err;
    // http_url() is the server's root, so this path is outside the store.
    const captured_run none = zdms({"list", server().http_url() + "/no-such-store"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("HTTP 404"), std::string::npos) << none.err;
    init();
    const std::string plain = file("plain.txt", "x");
    ASSERT_EQ(zdms({"add", store_url(), "DB", plain}).status, 0);
    // The first add puts DB!1000 version 1 at DB/1000/1/plain.txt on the server, so this URL names
    // a file.
    const captured_run on_a_file = zdms({"list", store_url() + "/DB/1000/1/plain.txt"});
    EXPECT_EQ(on_a_file.status, 1);
    EXPECT_NE(on_a_file.err.find("plain.txt"), std::string::npos) << on_a_file.err;
}

// Two writers at once never take the same number, and every document
// each of them was told about is there and whole.
TEST_F(ZdmsWebDavTest, TwoProcessesAddingThirtyEachGetSixtyNumbers) {
    init();
    // Each writer gets its own 30 files, and each file's content names the writer and its
    // position, so an export shows which add made which id.
    std::vector<std::string> commands[2];
    for (int writer = 0; writer < 2; ++writer) {
        commands[writer] = {ZDMS_PATH, "add", store_url(), "DB"};
        for (int i = 0; i < 30; ++i)
            commands[writer].push_back(file("w" + std::to_string(writer) + "-" + std::to_string(i) + ".txt",
                                            "writer " + std::to_string(writer) + " document " + std::to_string(i)));
    }
    // Both processes are started before either one is waited on, so their adds overlap; each has a
    // limit of 120 s.
    program_run first(commands[0], environment(), std::chrono::seconds(120));
    program_run second(commands[1], environment(), std::chrono::seconds(120));
    ASSERT_EQ(first.finish(), 0) << first.errors();
    ASSERT_EQ(second.finish(), 0) << second.errors();

    // Holds every id either writer printed; an insert that fails means one number was handed out
    // twice.
    std::set<std::string> ids;
    for (int writer = 0; writer < 2; ++writer) {
        const std::string& out = writer == 0 ? first.output() : second.output();
        std::istringstream lines(out);
        int i = 0;
        // add prints one id per line in the order of its file arguments, so line i must export to
        // document i's content.
        for (std::string id; std::getline(lines, id); ++i) {
            SCOPED_TRACE(id);
            EXPECT_TRUE(ids.insert(id).second) << "given out twice";
            ASSERT_EQ(zdms({"export", "--force", store_url(), id, scratch() + "/out"}).status, 0);
            EXPECT_EQ(read_whole_file(scratch() + "/out"),
                      "writer " + std::to_string(writer) + " document " + std::to_string(i));
        }
        EXPECT_EQ(i, 30);
    }
    EXPECT_EQ(ids.size(), 60u);
    const captured_run listed = zdms({"list", store_url(), "DB"});
    // list prints one line per version, so exactly 60 lines means nothing extra and nothing lost.
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 60);
    // A zero status from check means the store's own consistency checks hold after the race.
    EXPECT_EQ(zdms({"check", store_url()}).status, 0);
}

// A writer killed in the middle of its upload leaves no version anyone
// lists; the next add works and takes the next number.
TEST_F(ZdmsWebDavTest, AnUploadKilledMidwayLeavesNoHalfVersion) {
    init();
    // DB!1000.1 exists first, so the add that gets killed takes 1001.
    ASSERT_EQ(zdms({"add", store_url(), "DB", file("first.txt", "first")}).status, 0);
    const std::string big = scratch() + "/big.bin";
    {
        std::ofstream out(big, std::ios::binary);
        // 256 blocks of 1 MiB give 256 MiB, large enough that the upload is still running when the
        // kill arrives.
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 256; ++i)
            out << block;
    }
    program_run writer({ZDMS_PATH, "add", store_url(), "DB", big}, environment(), std::chrono::seconds(120));
    // The version collection exists from the MKCOL until the writer is done.
    const std::string version = store_folder() + "/DB/1001/1";
    // Polls every millisecond until the version folder appears on the server's disk, for as long
    // as writer.started() holds.
    while (!std::filesystem::exists(version) && writer.started())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // SIGKILL gives the writer no chance to clean up, so what remains is what a crash would leave.
    writer.send_signal(SIGKILL);
    // A child killed by signal N is reported as 128 + N, which is 137 for SIGKILL.
    EXPECT_EQ(writer.finish(), 128 + SIGKILL) << writer.output() << writer.errors();

    const captured_run listed = zdms({"list", store_url()});
    EXPECT_EQ(listed.status, 0);
    // Only the finished first version is listed; the half-uploaded 1001 is not.
    EXPECT_EQ(listed.out, "DB!1000.1\tfirst.txt\n");
    EXPECT_EQ(zdms({"show", store_url(), "DB!1001"}).status, 1);
    const captured_run checked = zdms({"check", store_url()});
    EXPECT_EQ(checked.status, 0) << checked.out;
    // check reports the leftover version but still exits with 0.
    EXPECT_NE(checked.out.find("left behind: DB!1001.1, a version whose upload never finished"), std::string::npos)
        << checked.out;
    EXPECT_NE(checked.out.find("1 versions, 1 content files, 1 left by processes that died"), std::string::npos)
        << checked.out;

    const captured_run next = zdms({"add", store_url(), "DB", file("next.txt", "next")});
    ASSERT_EQ(next.status, 0) << next.err;
    // The killed writer had taken 1001, so the next add gets 1002.
    EXPECT_EQ(next.out, "DB!1002.1\n");  // numbers are never reused
}

// A version collection without its "complete" mark, older than ten
// minutes by the server's clock, is removed by the next writer of its
// library once the last sweep is ten minutes old; a young one is left to
// the writer still at work.
TEST_F(ZdmsWebDavTest, TheNextWriterRemovesStaleUnfinishedVersions) {
    init();
    ASSERT_EQ(zdms({"add", store_url(), "DB", file("a.txt", "a"), file("b.txt", "b")}).status, 0);
    // These are second versions made by hand beside each document's real version 1, with no
    // "complete" mark, the way a writer that stopped would leave them.
    const std::string stale = store_folder() + "/DB/1000/2";
    const std::string young = store_folder() + "/DB/1001/2";
    // Made as the server would have: owned by the account it runs as.
    struct stat server_owner {};
    ASSERT_EQ(::stat(store_folder().c_str(), &server_owner), 0);
    for (const std::string& folder : {stale, young}) {
        std::filesystem::create_directory(folder);
        std::ofstream(folder + "/half.txt") << "half";
        for (const std::string& path : {folder, folder + "/half.txt"})
            ASSERT_EQ(::chown(path.c_str(), server_owner.st_uid, server_owner.st_gid), 0);
    }
    // Sets the access and modification times to an hour ago, past the ten-minute age limit;
    // `young` keeps its current time.
    const timeval long_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimes(stale.c_str(), long_ago), 0);

    // Unfinished versions stay hidden: list shows one line per document, and show still reports
    // version 1.
    EXPECT_EQ(zdms({"list", store_url()}).out, "DB!1000.1\ta.txt\nDB!1001.1\tb.txt\n");
    const captured_run shown = zdms({"show", store_url(), "DB!1000"});
    EXPECT_NE(shown.out.find("version: 1\n"), std::string::npos) << shown.out;
    EXPECT_NE(zdms({"check", store_url()}).out.find("left behind: DB!1000.2"), std::string::npos);

    // The add of b.txt swept the library a moment ago: the next sweep waits.
    ASSERT_EQ(zdms({"add", store_url(), "DB", file("c.txt", "c")}).status, 0);
    // The sweep by the add of b.txt is too recent, so the stale folder is still there.
    EXPECT_TRUE(std::filesystem::exists(stale));

    // Moving the last sweep back by an hour makes the next add due to sweep.
    set_last_sweep(::time(nullptr) - 3600);
    ASSERT_EQ(zdms({"add", store_url(), "DB", file("d.txt", "d")}).status, 0);
    // The folder an hour old is removed, and the one only seconds old is kept.
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(young));
}

}  // namespace
