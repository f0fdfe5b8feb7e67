/*
 * Runs the zdms program at ZDMS_PATH against stores made in a new scratch folder for each test,
 * and checks its exit status, standard output and standard error word for word. The fixture owns
 * that temp_folder. zdms() puts the program path in front of the arguments, file() writes input
 * files into the folder, and store() names the store folder inside it, which init() creates before
 * other commands can read it. Some tests go further. They parse the printed URL with the gateway's
 * parser and ask the connector library for each document. Others edit the catalogue database
 * directly or run zdms as a second local user.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "Common/ZeltGwySrv/ZeltGateWay/url/parse_url.h"
#include "platform/sha256/sha256.h"
#include "platform/sqlite/sqlite_db.h"
#include "suite/RepolinkManager/local_dms/store_address.h"
#include "tests/suite/RepolinkManager/manager_library.h"
#include "tests/suite/RepolinkManager/store_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/read_whole_file.h"
#include "tests/support/run_captured.h"
#include "tests/support/second_user.h"
#include "tests/support/temp_folder.h"

namespace {

class ZdmsTest : public ::testing::Test {
protected:
    // args is taken by value, so inserting the program path leaves the caller's vector alone.
    // Every run gets the scratch folder as run_captured's second argument.
    captured_run zdms(std::vector<std::string> args) {
        args.insert(args.begin(), ZDMS_PATH);
        return run_captured(std::move(args), scratch_.path());
    }

    // A file in the scratch folder.
    std::string file(const std::string& name, const std::string& bytes) {
        // The file keeps the given name because zdms add reads the document's name and extension
        // from it: a.txt is listed as a.txt.
        const std::string path = scratch_.path() + "/" + name;
        write_file(path, bytes);
        return path;
    }

    // Recomputed on each call. The folder does not exist until init() runs zdms init on it.
    std::string store() const { return scratch_.path() + "/store"; }

    // An ASSERT in a helper returns only from the helper, so a failed init lets the calling test
    // go on. A successful init prints nothing.
    void init() {
        const captured_run made = zdms({"init", store()});
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(made.out, "");
    }

    // One fresh folder per fixture, so every test starts with no store.
    temp_folder scratch_{"zdms"};
};

// The README's walk-through, followed to the end: the URL zdms prints is
// read by the gateway's own parser, and each reference it yields is found
// by the LocalDMS connector at the server it yields.
TEST_F(ZdmsTest, WalkThroughGivesAUrlTheGatewayAndConnectorUnderstand) {
    init();
    const captured_run added =
        zdms({"add", store(), "DB", file("Letter.docx", "letter"), file("Figures.xlsx", "cells")});
    ASSERT_EQ(added.status, 0) << added.err;
    // Numbers start at 1000 in each database and rise by one per added file, and each new document
    // is version 1. The two files therefore become DB!1000.1 and DB!1001.1.
    EXPECT_EQ(added.out, "DB!1000.1\nDB!1001.1\n");
    const captured_run url = zdms({"url", store(), "DB!1000.1", "DB!1001.1"});
    ASSERT_EQ(url.status, 0) << url.err;
    // The first document is written as customer&database&id after the server. A later document
    // with the same customer and database follows as ?id alone. The customer is 0 because no
    // --customer was given.
    EXPECT_EQ(url.out, "zeltgateway://CP&LocalDMS&" + store() + "?0&DB&1000.1?1001.1\n");

    // The trailing newline is cut so the parser gets the bare URL.
    const auto request = parse_url(platform::to_utf16(url.out.substr(0, url.out.size() - 1)));
    ASSERT_TRUE(request);
    // The leading CP of the URL is what selects create_pdf.
    EXPECT_EQ(request->command(), gateway_command::create_pdf);
    EXPECT_EQ(request->connector_name(), u"LocalDMS");
    // The connector must reach the same store through the server string carried in the URL, or
    // GetProperties fails for each reference.
    manager_library library(REPOLINK_MANAGER_PATH);
    const auto support = library.local_dms();
    std::vector<std::string> names;
    for (const std::u16string& ref : request->to_json_refs()) {
        zentrik::safearray properties;
        ASSERT_EQ(
            support->GetProperties(zentrik::bstr(request->server()).get(), zentrik::bstr(ref).get(), properties.put()),
            S_OK);
        // The properties are read as a map keyed by property name. Name and extension come back
        // separately, so they are joined to compare with the file names that were added.
        auto got = properties_of(properties.get());
        names.push_back(got["name"] + "." + got["extension"]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Letter.docx", "Figures.xlsx"}));
}

TEST_F(ZdmsTest, AddShowListAndExport) {
    init();
    // The extension is only the part after the last dot, so Report.v2.pdf gives pdf. --name then
    // replaces the name.
    const std::string report = file("Report.v2.pdf", "%PDF report");
    // Options are accepted both as a separate word (--name X) and joined with = (--customer=...).
    const captured_run added = zdms(
        {"add", store(), "ARCH", report, "--name", "Annual report", "--folder", "Finance/2024", "--customer=ACME 7"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, "ARCH!1000.1\n");
    ASSERT_EQ(zdms({"add", store(), "DB", file("a.txt", "a")}).status, 0);

    // show accepts an id without a version and reports version 1, the only one.
    const captured_run shown = zdms({"show", store(), "ARCH!1000"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    std::vector<std::string> keys;
    std::map<std::string, std::string> values;
    // Each newline-ended line is split at its first ": ", so a value may itself contain colons.
    // Text after the last newline would be ignored.
    for (size_t start = 0, end; (end = shown.out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = shown.out.substr(start, end - start);
        const size_t colon = line.find(": ");
        ASSERT_NE(colon, std::string::npos) << line;
        keys.push_back(line.substr(0, colon));
        values[keys.back()] = line.substr(colon + 2);
    }
    // The order of the keys is part of the format and is checked apart from the values.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "extension", "version", "folder", "customer", "author",
                                              "created", "related", "size", "sha256"}));
    EXPECT_EQ(values["id"], "ARCH!1000.1");
    EXPECT_EQ(values["name"], "Annual report");
    EXPECT_EQ(values["extension"], "pdf");
    EXPECT_EQ(values["version"], "1");
    EXPECT_EQ(values["folder"], "Finance/2024");
    EXPECT_EQ(values["customer"], "ACME 7");
    EXPECT_EQ(values["related"], "");
    // size is the byte count: "%PDF report" is 4 + 1 + 6 = 11 bytes.
    EXPECT_EQ(values["size"], "11");
    EXPECT_EQ(values["sha256"], platform::sha256_hex("%PDF report"));

    // Each line is id, a tab, then name.extension. A database argument narrows the list to that
    // database.
    EXPECT_EQ(zdms({"list", store()}).out, "ARCH!1000.1\tAnnual report.pdf\nDB!1000.1\ta.txt\n");
    EXPECT_EQ(zdms({"list", store(), "DB"}).out, "DB!1000.1\ta.txt\n");

    const std::string target = scratch_.path() + "/exported.pdf";
    const captured_run exported = zdms({"export", store(), "ARCH!1000.1", target});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(read_whole_file(target), "%PDF report");
}

// A file already at the target is the user's until they say otherwise.
TEST_F(ZdmsTest, ExportReplacesAnExistingFileOnlyWithForce) {
    init();
    ASSERT_EQ(zdms({"add", store(), "DB", file("Letter.txt", "the letter")}).status, 0);
    const std::string target = scratch_.path() + "/Letter copy.txt";
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err;
        std::string content;
    } cases[] = {
        {"without --force", {"export", store(), "DB!1000.1", target}, 1,
         "zdms: " + target + " exists already; add --force to replace it\n", "mine"},
        {"--force after the file", {"export", store(), "DB!1000.1", target, "--force"}, 0, "", "the letter"},
        {"--force first", {"export", "--force", store(), "DB!1000.1", target}, 0, "", "the letter"},
        {"--force on another command", {"show", store(), "DB!1000.1", "--force"}, 2, "zdms: unknown option", "mine"},
    };
    // Every case first puts "mine" at the target, so the content afterwards shows whether export
    // replaced it. All cases share one store.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(target, "mine");
        const captured_run run = zdms(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        // starts_with lets the unknown-option case match only the opening of a message that goes
        // on with the usage.
        EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
        EXPECT_EQ(read_whole_file(target), c.content);
    }
    // No case may leave a hidden file named with a dot plus the target's name beside the target.
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".Letter copy")) << entry.path();
}

TEST_F(ZdmsTest, HelpNamesEveryCommandAndBothKindsOfStore) {
    // All three spellings must print the help to standard output, exit 0 and write nothing to
    // standard error.
    for (const char* word : {"help", "--help", "-h"}) {
        SCOPED_TRACE(word);
        const captured_run run = zdms({word});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // Only fragments are checked, so the wording between them can change.
        for (const char* part : {"zdms init STORE", "zdms add STORE", "zdms list STORE", "zdms show STORE",
                                 "zdms export STORE ID FILE [--force]", "zdms check STORE", "zdms url [--cwa]",
                                 "zdms help", "STORE is a folder", "or a WebDAV collection URL"})
            EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
    }
}

TEST_F(ZdmsTest, InitKeepsAnExistingStore) {
    init();
    ASSERT_EQ(zdms({"add", store(), "DB", file("a.txt", "a")}).status, 0);
    // A second init on the same store must succeed silently and leave its documents in place.
    init();
    EXPECT_EQ(zdms({"list", store()}).out, "DB!1000.1\ta.txt\n");
}

TEST_F(ZdmsTest, UrlFormsFollowTheGrammar) {
    init();
    ASSERT_EQ(zdms({"add", store(), "DB", file("a.txt", "a"), "--customer", "7"}).status, 0);    // DB!1000
    ASSERT_EQ(zdms({"add", store(), "DB", file("b.txt", "b"), "--customer", "7"}).status, 0);    // DB!1001
    ASSERT_EQ(zdms({"add", store(), "DB", file("c.txt", "c"), "--customer", "8"}).status, 0);    // DB!1002
    ASSERT_EQ(zdms({"add", store(), "ARCH", file("d.txt", "d"), "--customer", "8"}).status, 0);  // ARCH!1000
    // The customer a&b holds the URL's field separator and is used below to show that url refuses
    // it.
    ASSERT_EQ(zdms({"add", store(), "DB", file("e.txt", "e"), "--customer", "a&b"}).status, 0);  // DB!1003
    const std::string prefix = "zeltgateway://CP&LocalDMS&" + store();
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"DB!1000.1", "DB!1001"}, prefix + "?7&DB&1000.1?1001\n"},
        {{"DB!1000.1", "DB!1002.1", "ARCH!1000.1", "DB!1001.1"},
         prefix + "?7&DB&1000.1?8&DB&1002.1?8&ARCH&1000.1?7&DB&1001.1\n"},
        {{"--cwa", "DB!1000.1"}, "zeltgateway://CWA&LocalDMS&" + store() + "?7&DB&1000.1\n"},
    };
    // An id is printed as given, with or without version. It shares the previous part's customer
    // and database only when both match, so DB!1001.1 after ARCH!1000.1 repeats 7&DB in full.
    for (const auto& c : cases) {
        std::vector<std::string> args = {"url"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The cases list only the ids. The store goes after "url", or after "url --cwa" when the
        // case starts with that option.
        args.insert(args.begin() + (c.args[0] == "--cwa" ? 2 : 1), store());
        const captured_run url = zdms(args);
        EXPECT_EQ(url.status, 0) << url.err;
        EXPECT_EQ(url.out, c.out);
    }
    // Each of these exits 1 with nothing on standard output: a customer containing &, an unknown
    // number, an id without !, and a store folder that does not exist.
    for (const auto& refused : std::vector<std::vector<std::string>>{
             {"url", store(), "DB!1003.1"},  // its customer would split the URL
             {"url", store(), "DB!1999.1"},
             {"url", store(), "DB-1000"},
             {"url", scratch_.path() + "/nowhere", "DB!1000.1"},
         }) {
        const captured_run url = zdms(refused);
        EXPECT_EQ(url.status, 1) << refused[2];
        EXPECT_EQ(url.out, "");
        EXPECT_TRUE(url.err.starts_with("zdms: ")) << url.err;
    }
}

TEST_F(ZdmsTest, UrlOfAStoreWhosePathTheGatewayWouldChangeUsesAFileUrl) {
    // The name mixes HTTPS with ? and &, which are the URL's own separators. Whatever address zdms
    // prints, it must come back through parse_url and store_folder_from_address as exactly this
    // folder.
    const std::string folder = scratch_.path() + "/HTTPS docs?&";
    // The store is not store(), so init() cannot be used.
    ASSERT_EQ(zdms({"init", folder}).status, 0);
    ASSERT_EQ(zdms({"add", folder, "DB", file("a.txt", "a")}).status, 0);
    const captured_run url = zdms({"url", folder, "DB!1000.1"});
    ASSERT_EQ(url.status, 0) << url.err;
    const auto request = parse_url(platform::to_utf16(url.out.substr(0, url.out.size() - 1)));
    ASSERT_TRUE(request);
    ASSERT_EQ(request->documents().size(), 1u);
    EXPECT_EQ(request->documents()[0].id, u"DB!1000.1");
    auto back = local_dms::store_folder_from_address(platform::to_utf8(request->server()));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), folder);
}

TEST_F(ZdmsTest, CheckPassesASoundStoreAndNamesEachProblem) {
    init();
    ASSERT_EQ(zdms({"add", store(), "DB", file("a.txt", "a"), file("b.txt", "b")}).status, 0);
    const captured_run sound = zdms({"check", store()});
    EXPECT_EQ(sound.status, 0) << sound.err;
    // The files a and b have different content, so 2 versions need 2 content files.
    EXPECT_EQ(sound.out, store() + ": 2 versions, 2 content files: ok\n");

    // Content files sit under content/ and are named by the SHA-256 hex of their bytes, so
    // removing the one for "b" damages only DB!1001.1.
    std::filesystem::remove(store() + "/content/" + platform::sha256_hex("b"));
    const captured_run damaged = zdms({"check", store()});
    // Each problem is a line on standard output naming the version, followed by a summary that
    // says damaged. The count of problems goes to standard error.
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(damaged.out, "DB!1001.1: content " + platform::sha256_hex("b") + " is missing\n" + store() +
                               ": 2 versions, 1 content files: damaged\n");
    EXPECT_EQ(damaged.err, "zdms: check found 1 problems in " + store() + "\n");
}

TEST_F(ZdmsTest, ExitStatusTellsUsageFromFailure) {
    init();
    ASSERT_EQ(zdms({"add", store(), "DB", file("a.txt", "a")}).status, 0);
    // This looks like a store, with a content folder and a catalogue.db, but the catalogue is 2048
    // bytes of x and not a database file.
    const std::string corrupt = scratch_.path() + "/corrupt";
    std::filesystem::create_directories(corrupt + "/content");
    write_file(corrupt + "/catalogue.db", std::string(2048, 'x'));
    // The parent folders of this target do not exist, and export must fail here with status 1.
    const std::string missing_target = scratch_.path() + "/no/such/folder/out.txt";
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{}, 2},
        {{"frobnicate", store()}, 2},
        {{"show", store()}, 2},
        {{"show", store(), "DB!1000", "extra"}, 2},
        {{"add", store(), "DB"}, 2},
        {{"add", store(), "DB", "a.txt", "--name"}, 2},
        {{"list", store(), "--cwa"}, 2},
        {{"check"}, 2},
        {{"list", scratch_.path() + "/nowhere"}, 1},
        {{"list", scratch_.path()}, 1},  // a folder, but no store
        {{"list", corrupt}, 1},
        {{"add", corrupt, "DB", file("b.txt", "b")}, 1},
        {{"show", store(), "DB!1000.7"}, 1},
        {{"show", store(), "nonsense"}, 1},
        {{"add", store(), "D B", file("c.txt", "c")}, 1},
        {{"add", store(), "DB", file("d.txt", "d"), "--name", std::string(300, 'n')}, 1},
        {{"add", store(), "DB", scratch_.path() + "/missing.txt"}, 1},
        {{"export", store(), "DB!1000.1", missing_target}, 1},
        {{"export", store(), "DB!1999.1", scratch_.path() + "/never.txt"}, 1},
        {{"--help"}, 0},
    };
    // The snapshot is taken before all the cases and compared after them. No failing command may
    // change the store, including add with the database name "D B" or a 300-character name.
    const store_snapshot before = snapshot_of(store());
    for (const auto& c : cases) {
        // The trace is the command plus the third argument when there is one, mostly the database
        // or id.
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0] + " " + (c.args.size() > 2 ? c.args[2] : ""));
        const captured_run run = zdms(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        // Status 1 must give exactly one line: it starts with "zdms: " and its only newline is the
        // last character.
        if (c.status == 1) {  // one line saying why
            EXPECT_TRUE(run.err.starts_with("zdms: ") && run.err.find('\n') == run.err.size() - 1) << run.err;
        }
        if (c.status == 2) {  // why, then how to call it
            EXPECT_TRUE(run.err.starts_with("zdms: ") && run.err.find("usage: zdms") != std::string::npos) << run.err;
        }
    }
    EXPECT_EQ(snapshot_of(store()), before);
    // The refused export of the unknown DB!1999.1 must create neither the target nor a dot-named
    // temporary file beside it.
    EXPECT_FALSE(std::filesystem::exists(scratch_.path() + "/never.txt"));
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".never.txt")) << entry.path();
}

// Rows edited into the catalogue are refused by every command that reads
// them, and nothing is written on their account; check names each one.
TEST_F(ZdmsTest, DamagedRowsAreNamedAndNeverBecomePaths) {
    init();
    ASSERT_EQ(zdms({"add", store(), "DB", file("a.txt", "a")}).status, 0);
    const struct {
        const char* what;
        const char* column;
        const char* value;
        const char* why;
    } cases[] = {
        {"name climbing", "name", "../../outside", "its name is not one file name"},
        {"extension with a slash", "extension", "txt/x", "its extension is not one file name"},
        {"sha256 a path", "sha256", "../../../../etc/passwd", "its sha256 is not 64 lower-case hex digits"},
    };
    const std::string target = scratch_.path() + "/exported.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The catalogue is opened directly, outside zdms. The block ends the handle's scope
            // before zdms runs.
            auto db = platform::sqlite_db::open(store() + "/catalogue.db", SQLITE_OPEN_READWRITE);
            ASSERT_TRUE(db.ok());
            // Each case first restores the row to name a, extension txt and the SHA-256 of "a", so
            // that only this case's column is damaged.
            auto restore = db.value()->prepare(
                "UPDATE versions SET name = 'a', extension = 'txt', sha256 = ?1 WHERE number = 1000");
            ASSERT_TRUE(restore.ok() && restore.value().bind(1, platform::sha256_hex("a")).run().ok());
            // There is no WHERE, so every row changes, and the store holds only the one.
            auto edit = db.value()->prepare(std::string("UPDATE versions SET ") + c.column + " = ?1");
            ASSERT_TRUE(edit.ok() && edit.value().bind(1, std::string_view(c.value)).run().ok());
        }
        const std::string damage = "catalogue row DB!1000.1 is damaged: " + std::string(c.why);
        // Every reading command must refuse with exactly this one line. Export must not create the
        // target.
        for (const auto& args : std::vector<std::vector<std::string>>{{"list", store()},
                                                                      {"show", store(), "DB!1000.1"},
                                                                      {"export", store(), "DB!1000.1", target},
                                                                      {"url", store(), "DB!1000.1"}}) {
            const captured_run run = zdms(args);
            EXPECT_EQ(run.status, 1) << args[0];
            EXPECT_EQ(run.err, "zdms: " + damage + "\n") << args[0];
        }
        EXPECT_FALSE(std::filesystem::exists(target));
        const captured_run check = zdms({"check", store()});
        EXPECT_EQ(check.status, 1);
        // check reports the damage as its first output line rather than refusing to run.
        EXPECT_TRUE(check.out.starts_with(damage + "\n")) << check.out;
    }
}

// A store another user may only read: every reading command works for
// them, adding is refused with the reason, and the store is unchanged.
TEST_F(ZdmsTest, AnotherUserReadsAStoreTheyMayNotWrite) {
    // Making the user needs root. Elsewhere the test is skipped with the reason.
    const second_user reader;
    if (!reader.available())
        GTEST_SKIP() << reader.why();
    init();
    ASSERT_EQ(zdms({"add", store(), "DB", file("Letter.txt", "the letter")}).status, 0);
    ::chmod(scratch_.path().c_str(), 0755);
    // The reader owns only this folder. Their export goes there, and it is their HOME.
    const std::string theirs = scratch_.path() + "/reader";
    std::filesystem::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), reader.uid(), reader.gid()), 0);
    const store_snapshot before = snapshot_of(store());
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {{"list", store()}, 0, "DB!1000.1\tLetter.txt\n"},
        {{"show", store(), "DB!1000"}, 0, "id: DB!1000.1\n"},
        {{"export", store(), "DB!1000.1", theirs + "/Letter.txt"}, 0, ""},
        {{"check", store()}, 0, store() + ": 1 versions, 1 content files: ok\n"},
        {{"url", store(), "DB!1000.1"}, 0, "zeltgateway://CP&LocalDMS&" + store() + "?0&DB&1000.1\n"},
        {{"add", store(), "DB", theirs + "/Letter.txt"}, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // zdms() would run as the current user, so the full command line is built here and as_user
        // puts setpriv in front of it.
        std::vector<std::string> argv = {ZDMS_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Only PATH and HOME=theirs are passed as environment entries.
        program_run run(reader.as_user(argv), {"PATH=/usr/bin:/bin", "HOME=" + theirs});
        EXPECT_EQ(run.finish(), c.status) << run.errors();
        // starts_with lets the show case check only the first line, the id.
        EXPECT_TRUE(run.output().starts_with(c.out)) << run.output();
        if (c.status == 1) {
            // A refused add must name the store as read-only.
            EXPECT_NE(run.errors().find("read-only"), std::string::npos) << run.errors();
        }
    }
    // The export written as the reader must hold the stored bytes.
    EXPECT_EQ(read_whole_file(theirs + "/Letter.txt"), "the letter");
    EXPECT_EQ(snapshot_of(store()), before);
}

}  // namespace
