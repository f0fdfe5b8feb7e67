/*
 * Runs the local DMS pieces in-process, with no child programs: parsing and printing of document
 * ids, document names taken from a title or a file, store addresses, and the store with its
 * numbering, failures, check and cache copies. Each store test builds a store_fixture, opens a
 * store from it and adds documents through upload_of. Tests that touch the cache point
 * XDG_CACHE_HOME at a folder inside the fixture before anything reads it and unset it at their
 * end, so copies and leftovers come only from the test itself.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/sha256/sha256.h"
#include "suite/RepolinkManager/local_dms/cache_copy.h"
#include "suite/RepolinkManager/local_dms/document_id.h"
#include "suite/RepolinkManager/local_dms/document_names.h"
#include "suite/RepolinkManager/local_dms/store.h"
#include "suite/RepolinkManager/local_dms/store_address.h"
#include "suite/RepolinkManager/local_dms/store_check.h"
#include "tests/suite/RepolinkManager/store_fixture.h"
#include "tests/support/read_whole_file.h"

namespace {

using namespace local_dms;

// The title is empty, so name and extension come from the file path alone: "/tmp/Letter.docx"
// gives name "Letter" and extension "docx", as the name table below shows.
upload upload_of(const std::string& file, const std::string& folder = "") {
    return {file, name_from_title("", file), folder};
}

// A version of 0 written out is refused, but a missing version part reads as 0. Leading zeros are
// accepted, so "DB!01000.02" gives number 1000 and version 2.
TEST(DocumentIdTest, ReadsAndWritesIds) {
    const struct {
        const char* text;
        bool valid;
        document_id id;
    } cases[] = {
        {"DB!1000.2", true, {"DB", 1000, 2}},
        {"DB!1000", true, {"DB", 1000, 0}},
        {"my_lib-2.x!7.1", true, {"my_lib-2.x", 7, 1}},
        {"DB!01000.02", true, {"DB", 1000, 2}},
        {"DB!1000.0", false, {}},
        {"DB!1000.", false, {}},
        {"DB!", false, {}},
        {"!1000.1", false, {}},
        {"DB", false, {}},
        {"DB!10a0.1", false, {}},
        {"DB!-5.1", false, {}},
        {"D B!1000.1", false, {}},
        {"DB!1000.1.1", false, {}},
        {"DB!1234567890123456789.1", false, {}},  // 19 digits: past int64_t
        {"", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto id = parse_document_id(c.text);
        ASSERT_EQ(id.ok(), c.valid);
        if (!c.valid) {
            // Every refusal must be invalid_argument and not some other kind.
            EXPECT_EQ(id.error().kind, failure_kind::invalid_argument);
            continue;
        }
        EXPECT_EQ(id.value(), c.id);
    }
    // text() drops the version part when it is 0, so "DB!1000" parses to version 0 and prints back
    // unchanged.
    EXPECT_EQ((document_id{"DB", 1000, 2}.text()), "DB!1000.2");
    EXPECT_EQ((document_id{"DB", 1000, 0}.text()), "DB!1000");
    // Library names may be at most 64 bytes long: 64 pass, 65 fail.
    EXPECT_FALSE(valid_library_name(std::string(65, 'a')));
    EXPECT_TRUE(valid_library_name(std::string(64, 'a')));
}

// The extension is the part after the last dot, so "archive.tar.gz" gives "archive.tar" and "gz".
// A title with a dot wins over the file; a title without one takes the file's extension ("Report"
// with "/tmp/x.pdf" gives "pdf"); a trailing dot leaves the extension empty; a leading dot belongs
// to the name.
TEST(DocumentNamesTest, NameAndExtensionFromTitleOrFile) {
    const struct {
        const char* title;
        const char* file;
        const char* name;
        const char* extension;
    } cases[] = {
        {"Report.pdf", "/tmp/x.bin", "Report", "pdf"},
        {"Report.v2.pdf", "/tmp/x.bin", "Report.v2", "pdf"},
        {"", "/tmp/Letter.docx", "Letter", "docx"},
        {"", "/tmp/archive.tar.gz", "archive.tar", "gz"},
        {"Report", "/tmp/x.pdf", "Report", "pdf"},
        {"Report.", "/tmp/x.pdf", "Report", ""},
        {"", "/tmp/README", "README", ""},
        {".profile", "/tmp/x", ".profile", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " | " + c.file);
        const document_name name = name_from_title(c.title, c.file);
        EXPECT_EQ(name.name, c.name);
        EXPECT_EQ(name.extension, c.extension);
    }
}

// The limit counts name, dot and extension together: 251 + 1 + 3 = 255 bytes passes, while 252
// makes 256 and fails. Empty names, "..", slashes and line breaks fail as invalid_argument rather
// than as too long.
TEST(DocumentNamesTest, RefusesNamesThatCannotBeFiles) {
    const struct {
        document_name name;
        bool valid;
        failure_kind kind;
    } cases[] = {
        {{"Report", "pdf"}, true, {}},
        {{std::string(251, 'a'), "pdf"}, true, {}},  // 255 bytes as a file name
        {{std::string(252, 'a'), "pdf"}, false, failure_kind::name_too_long},
        {{std::string(300, 'a'), ""}, false, failure_kind::name_too_long},
        {{"", "pdf"}, false, failure_kind::invalid_argument},
        {{"..", ""}, false, failure_kind::invalid_argument},
        {{"a/b", "pdf"}, false, failure_kind::invalid_argument},
        {{"line\nbreak", "pdf"}, false, failure_kind::invalid_argument},
    };
    for (const auto& c : cases) {
        // Only the first 20 characters go into the trace, so the 300-character rows stay readable.
        SCOPED_TRACE(c.name.name.substr(0, 20) + "." + c.name.extension);
        auto checked = check_document_name(c.name);
        ASSERT_EQ(checked.ok(), c.valid);
        if (!c.valid) {
            EXPECT_EQ(checked.error().kind, c.kind);
        }
    }
}

// The scheme matches in any case, the host may be empty or localhost, and percent escapes are
// decoded. Relative paths, other schemes, other hosts, a cut-off escape and an escape that decodes
// to a NUL byte are all refused as invalid_argument.
TEST(StoreAddressTest, PathsAndFileUrls) {
    const struct {
        const char* address;
        const char* folder;  // nullptr: refused
    } cases[] = {
        {"/srv/dms", "/srv/dms"},
        {"file:///srv/dms", "/srv/dms"},
        {"FILE:///srv/dms", "/srv/dms"},
        {"file://localhost/srv/my%20dms", "/srv/my dms"},
        {"file:///a%3Fb%26c", "/a?b&c"},
        {"relative/dms", nullptr},
        {"", nullptr},
        {"https://server/dms", nullptr},
        {"file://otherhost/srv", nullptr},
        {"file:///bad%2", nullptr},
        {"file:///nul%00byte", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto folder = store_folder_from_address(c.address);
        ASSERT_EQ(folder.ok(), c.folder != nullptr);
        if (c.folder) {
            EXPECT_EQ(folder.value(), c.folder);
        } else {
            EXPECT_EQ(folder.error().kind, failure_kind::invalid_argument);
        }
    }
}

TEST(StoreAddressTest, AddressForUrlSurvivesTheGrammar) {
    EXPECT_EQ(store_address_for("/srv/dms"), "/srv/dms");
    EXPECT_EQ(store_address_for("/srv/a:https"), "/srv/a:https");  // a colon: the scheme repair leaves it
    for (const char* folder : {"/srv/HTTPS-docs", "/srv/a?b", "/srv/a&b", "/srv/my docs/https"}) {
        SCOPED_TRACE(folder);
        const std::string address = store_address_for(folder);
        EXPECT_TRUE(address.starts_with("file://"));
        EXPECT_EQ(address.find_first_of("?& "), std::string::npos);
        auto back = store_folder_from_address(address);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(back.value(), folder);
    }
}

// Numbers count from 1000 separately in each library: DB takes 1000 and 1001, ARCHIVE starts again
// at 1000, and DB continues at 1002. Every new document starts at version 1.
TEST(StoreTest, NumbersFrom1000PerLibraryAndVersionsFrom1) {
    store_fixture fixture;
    store dms = fixture.open();
    const std::string file = fixture.file("Letter.docx", "letter");
    const struct {
        const char* library;
        const char* id;
    } adds[] = {{"DB", "DB!1000.1"}, {"DB", "DB!1001.1"}, {"ARCHIVE", "ARCHIVE!1000.1"}, {"DB", "DB!1002.1"}};
    for (const auto& add : adds) {
        auto id = dms.add_document(add.library, upload_of(file), "7", std::nullopt, true);
        ASSERT_TRUE(id.ok()) << id.error().text;
        EXPECT_EQ(id.value().text(), add.id);
    }
    const std::string second = fixture.file("Letter v2.docx", "letter, second draft");
    // add_version appends one past the highest version whether the id names version 1 or version
    // 0, so the document goes 1, 2, 3.
    auto v2 = dms.add_version({"DB", 1001, 1}, upload_of(second));
    ASSERT_TRUE(v2.ok()) << v2.error().text;
    EXPECT_EQ(v2.value().text(), "DB!1001.2");
    auto v3 = dms.add_version({"DB", 1001, 0}, upload_of(file));
    ASSERT_TRUE(v3.ok());
    EXPECT_EQ(v3.value().text(), "DB!1001.3");

    // Version 0 in find resolves to the latest version, here 3.
    auto latest = dms.find({"DB", 1001, 0});
    ASSERT_TRUE(latest.ok());
    EXPECT_EQ(latest.value().id.text(), "DB!1001.3");
    auto second_version = dms.find({"DB", 1001, 2});
    ASSERT_TRUE(second_version.ok());
    EXPECT_EQ(second_version.value().name, "Letter v2");
    EXPECT_EQ(second_version.value().customer, "7");
    // The size is the byte count of "letter, second draft" (7 + 1 + 6 + 1 + 5 = 20), and the
    // content file is named by the hex SHA-256 of those bytes.
    EXPECT_EQ(second_version.value().size, 20);
    EXPECT_EQ(second_version.value().sha256, platform::sha256_hex("letter, second draft"));
    EXPECT_EQ(read_whole_file(dms.content_folder() + "/" + second_version.value().sha256), "letter, second draft");

    // An empty library lists every library, in order of library, then number, then version, so
    // ARCHIVE comes before DB.
    auto all = dms.list("");
    ASSERT_TRUE(all.ok());
    std::vector<std::string> ids;
    for (const auto& version : all.value())
        ids.push_back(version.id.text());
    // Four versions share the bytes "letter" and one holds the second draft, so two content files
    // exist.
    EXPECT_EQ(ids, (std::vector<std::string>{"ARCHIVE!1000.1", "DB!1000.1", "DB!1001.1", "DB!1001.2", "DB!1001.3",
                                             "DB!1002.1"}));
    // The same content is one file.
    EXPECT_EQ(snapshot_of(fixture.store_path()).content.size(), 2u);
}

// The snapshot is taken after one document is in. Each failing call below must leave it exactly as
// it was, including never storing the bytes of b.txt.
TEST(StoreTest, MissingThingsAreNotFoundAndChangeNothing) {
    store_fixture fixture;
    store dms = fixture.open();
    const std::string file = fixture.file("a.txt", "a");
    ASSERT_TRUE(dms.add_document("DB", upload_of(file), "", std::nullopt, true).ok());
    const store_snapshot before = snapshot_of(fixture.store_path());
    const std::string other = fixture.file("b.txt", "new bytes that must not reach the store");

    EXPECT_EQ(dms.find({"DB", 1001, 0}).error().kind, failure_kind::not_found);
    EXPECT_EQ(dms.find({"DB", 1000, 2}).error().kind, failure_kind::not_found);
    EXPECT_EQ(dms.find({"XX", 1000, 1}).error().kind, failure_kind::not_found);
    EXPECT_EQ(dms.list("XX").error().kind, failure_kind::not_found);
    EXPECT_EQ(dms.add_document("XX", upload_of(other), "", std::nullopt, false).error().kind, failure_kind::not_found);
    // An id argument that names a missing document or a missing version also fails as not_found.
    EXPECT_EQ(dms.add_document("DB", upload_of(other), "", document_id{"DB", 1001, 0}, false).error().kind,
              failure_kind::not_found);
    EXPECT_EQ(dms.add_document("DB", upload_of(other), "", document_id{"DB", 1000, 5}, false).error().kind,
              failure_kind::not_found);
    EXPECT_EQ(dms.add_version({"DB", 1001, 0}, upload_of(other)).error().kind, failure_kind::not_found);
    // A source file that does not exist is not_found as well.
    EXPECT_EQ(dms.add_version({"DB", 1000, 0}, upload_of(fixture.folder() + "/missing.pdf")).error().kind,
              failure_kind::not_found);
    // A name too long to be a file name fails before any content is written.
    EXPECT_EQ(dms.add_document("DB", {other, {std::string(300, 'x'), "pdf"}, ""}, "", std::nullopt, false).error().kind,
              failure_kind::name_too_long);
    EXPECT_EQ(dms.add_document("DB", upload_of(fixture.folder()), "", std::nullopt, false).error().kind,
              failure_kind::invalid_argument);  // a folder is no document
    EXPECT_EQ(snapshot_of(fixture.store_path()), before);
}

// A missing folder, a plain file and a folder with no catalogue are not_found; anything with a
// catalogue that is not a sound store of this kind is corrupt.
TEST(StoreTest, OpenRefusesWhatIsNotAStore) {
    store_fixture fixture;
    const std::string plain = fixture.folder() + "/plain";
    std::filesystem::create_directory(plain);
    const std::string garbage = fixture.folder() + "/garbage";
    std::filesystem::create_directories(garbage + "/content");
    write_file(garbage + "/catalogue.db", std::string(4096, 'z'));
    const std::string foreign = fixture.folder() + "/foreign";
    std::filesystem::create_directories(foreign + "/content");
    {
        // A real SQLite file, but somebody else's.
        auto db = platform::sqlite_db::open(foreign + "/catalogue.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db.value()->exec("CREATE TABLE notes(text TEXT)").ok());
    }
    const std::string damaged = fixture.folder() + "/damaged";
    std::filesystem::copy(fixture.store_path(), damaged, std::filesystem::copy_options::recursive);
    // The catalogue alone: a WAL beside it would supply intact pages.
    std::filesystem::remove(damaged + "/catalogue.db-wal");
    std::filesystem::remove(damaged + "/catalogue.db-shm");
    {
        // A store's catalogue whose pages after the header are overwritten.
        std::fstream file(damaged + "/catalogue.db", std::ios::in | std::ios::out | std::ios::binary);
        // The first 100 bytes are SQLite's file header, so the file still starts like a database
        // while its pages are ruined.
        file.seekp(100);
        file << std::string(8000, '\xff');
    }
    const std::string fifo = fixture.folder() + "/fifo";
    std::filesystem::create_directories(fifo + "/content");
    ASSERT_EQ(::mkfifo((fifo + "/catalogue.db").c_str(), 0644), 0);
    const struct {
        std::string folder;
        failure_kind kind;
    } cases[] = {
        {fixture.folder() + "/nothing-here", failure_kind::not_found},
        {fixture.file("a-file", "x"), failure_kind::not_found},
        {plain, failure_kind::not_found},
        {garbage, failure_kind::corrupt},
        {foreign, failure_kind::corrupt},
        {damaged, failure_kind::corrupt},
        {fifo, failure_kind::corrupt},  // opened, it would never answer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        auto opened = store::open(c.folder);
        // Either outcome is accepted, but the failure kind must be the one in the table.
        if (opened.ok()) {
            // SQLite may find the damage only when it reads the tables.
            auto listed = opened.value().list("");
            ASSERT_FALSE(listed.ok());
            EXPECT_EQ(listed.error().kind, c.kind) << listed.error().text;
            continue;
        }
        EXPECT_EQ(opened.error().kind, c.kind) << opened.error().text;
        // A refusal at open must carry a message.
        EXPECT_FALSE(opened.error().text.empty());
    }
}

TEST(StoreTest, InitKeepsAnExistingStore) {
    store_fixture fixture;
    {
        // The scope closes this store before the snapshot and the second init.
        store dms = fixture.open();
        ASSERT_TRUE(dms.add_document("DB", upload_of(fixture.file("a.txt", "a")), "", std::nullopt, true).ok());
    }
    const store_snapshot before = snapshot_of(fixture.store_path());
    ASSERT_TRUE(store::init(fixture.store_path()).ok());
    EXPECT_EQ(snapshot_of(fixture.store_path()), before);
}

// The source is made read-only; unchanged mode, modification nanoseconds and inode show the upload
// only read it and did not rewrite, move or replace it.
TEST(StoreTest, UploadLeavesTheSourceAlone) {
    store_fixture fixture;
    store dms = fixture.open();
    const std::string file = fixture.file("source.pdf", "%PDF-1.4 source");
    ::chmod(file.c_str(), 0400);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    ASSERT_TRUE(dms.add_document("DB", upload_of(file), "", std::nullopt, true).ok());
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(read_whole_file(file), "%PDF-1.4 source");
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST(StoreCheckTest, FindsMissingAndAlteredContentAndStrayFiles) {
    store_fixture fixture;
    const std::string cache = fixture.folder() + "/cache";  // nothing left there by others
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    store dms = fixture.open();
    auto kept = dms.add_document("DB", upload_of(fixture.file("a.txt", "kept")), "", std::nullopt, true);
    auto lost = dms.add_document("DB", upload_of(fixture.file("b.txt", "lost")), "", std::nullopt, true);
    auto altered = dms.add_document("DB", upload_of(fixture.file("c.txt", "altered")), "", std::nullopt, true);
    ASSERT_TRUE(kept.ok() && lost.ok() && altered.ok());
    write_file(dms.content_folder() + "/.upload-abandoned", "half");

    // On a sound store the abandoned upload file is reported as a leftover, not as a problem, and
    // the counts cover only real versions and content files.
    auto sound = check_store(dms);
    ASSERT_TRUE(sound.ok());
    EXPECT_TRUE(sound.value().problems.empty());
    EXPECT_EQ(sound.value().versions, 3);
    EXPECT_EQ(sound.value().content_files, 3);
    EXPECT_EQ(sound.value().leftovers,
              std::vector<std::string>{"content/.upload-abandoned: the file of an upload that died"});

    const std::string content = dms.content_folder() + "/";
    std::filesystem::remove(content + platform::sha256_hex("lost"));
    const std::string altered_file = content + platform::sha256_hex("altered");
    ::chmod(altered_file.c_str(), 0644);
    write_file(altered_file, "ALTERED");
    write_file(content + "notes.txt", "stray");

    auto damaged = check_store(dms);
    ASSERT_TRUE(damaged.ok());
    // Each kind of damage gives one problem: the altered file with the hash its bytes now have,
    // the stray file, and the missing content under DB!1001.1, the version that used it.
    const std::vector<std::string> expected = {
        "content/" + platform::sha256_hex("altered") + ": its bytes have the SHA-256 " +
            platform::sha256_hex("ALTERED"),
        "content/notes.txt: not a content file",
        "DB!1001.1: content " + platform::sha256_hex("lost") + " is missing",
    };
    std::vector<std::string> problems = damaged.value().problems;
    // Both sides are sorted, so the test does not depend on the order the check reports in.
    std::sort(problems.begin(), problems.end());
    std::vector<std::string> sorted_expected = expected;
    std::sort(sorted_expected.begin(), sorted_expected.end());
    EXPECT_EQ(problems, sorted_expected);
    ::unsetenv("XDG_CACHE_HOME");
}

// Each copy of the same version gets its own path under cache/zentrik/dms, named from the
// document's name and extension, with mode 0444 inside a 0700 folder. remove() takes a copy's
// whole folder, leaving the dms folder empty.
TEST(CacheCopyTest, ReadOnlyCopyInAFolderOfItsOwnRemovedWhole) {
    store_fixture fixture;
    const std::string cache = fixture.folder() + "/cache";
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    store dms = fixture.open();
    auto id = dms.add_document("DB", upload_of(fixture.file("Budget 2024.xlsx", "cells")), "", std::nullopt, true);
    ASSERT_TRUE(id.ok());
    auto version = dms.find(id.value());
    ASSERT_TRUE(version.ok());

    auto first = make_cache_copy(dms, version.value());
    auto second = make_cache_copy(dms, version.value());
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_NE(first.value().path(), second.value().path());
    for (const std::string& copy : {first.value().path(), second.value().path()}) {
        SCOPED_TRACE(copy);
        EXPECT_TRUE(copy.starts_with(cache + "/zentrik/dms/"));
        EXPECT_TRUE(copy.ends_with("/Budget 2024.xlsx"));
        EXPECT_EQ(read_whole_file(copy), "cells");
        struct stat st {};
        ASSERT_EQ(::stat(copy.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
    }
    struct stat dms_folder {};
    ASSERT_EQ(::stat((cache + "/zentrik/dms").c_str(), &dms_folder), 0);
    EXPECT_EQ(dms_folder.st_mode & 07777, 0700u);

    ASSERT_TRUE(first.value().remove().ok());
    ASSERT_TRUE(second.value().remove().ok());
    EXPECT_TRUE(std::filesystem::is_empty(cache + "/zentrik/dms"));

    // A content file that no longer matches is never handed out.
    const std::string content_file = dms.content_folder() + "/" + version.value().sha256;
    ::chmod(content_file.c_str(), 0644);
    write_file(content_file, "CELLS");
    // Bytes that no longer match their SHA-256 name fail as corrupt, and no copy folder is left
    // behind.
    auto refused = make_cache_copy(dms, version.value());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, failure_kind::corrupt);
    EXPECT_TRUE(std::filesystem::is_empty(cache + "/zentrik/dms"));
    ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
