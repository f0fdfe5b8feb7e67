// Stores as an attacker or a careless user leaves them, through the real
// RepolinkManager.so: edited catalogue rows, content files swapped for
// FIFOs and links, stores of other users or open to all, read-only stores,
// full disks, leftovers of killed processes, and two stores with one id.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "platform/sha256/sha256.h"
#include "platform/sqlite/sqlite_db.h"
#include "suite/RepolinkManager/local_dms/store.h"
#include "tests/support/temp_registry.h"
#include "tests/suite/RepolinkManager/manager_library.h"
#include "tests/suite/RepolinkManager/store_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/read_whole_file.h"
#include "tests/support/second_user.h"
#include "tests/support/test_mount.h"

namespace {

// The three failure codes the tests expect: damage in the store, a missing item and a full disk.
constexpr HRESULT damaged = HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
constexpr HRESULT not_found = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
constexpr HRESULT disk_full = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
// The registry key under which the trust tests set and clear the TrustedStores value.
constexpr char16_t settings_key[] = u"Software\\Zentrik\\PDF\\V1";

// Every name in `folder` and below, for "nothing was created".
std::vector<std::string> tree_of(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        names.push_back(it->path().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A store holding "Letter.txt" as DB!1000.1 (customer 7), a private cache,
// a registry of its own, and the real manager library.
class HostileStoreTest : public ::testing::Test {
protected:
    // The dms cache folder is made up front, so the is_empty and tree_of checks on it work before
    // anything has been opened.
    void SetUp() override {
        ::setenv("XDG_CACHE_HOME", cache().c_str(), 1);
        std::filesystem::create_directories(dms_cache());
        ASSERT_EQ(add(store_.store_path(), "Letter.txt", "the letter"), "DB!1000.1");
    }
    void TearDown() override { ::unsetenv("XDG_CACHE_HOME"); }

    std::string cache() const { return store_.folder() + "/cache"; }
    std::string dms_cache() const { return cache() + "/zentrik/dms"; }
    std::string server() const { return store_.store_path(); }
    static std::string ref(const std::string& id = "DB!1000.1") { return reference_json("7", id, "DB"); }

    // Adds `name` holding `bytes` to the store in `folder`; its id.
    std::string add(const std::string& folder, const std::string& name, const std::string& bytes) {
        auto opened = local_dms::store::open(folder);
        EXPECT_TRUE(opened.ok()) << opened.error().text;
        if (!opened.ok())
            return {};
        auto id = opened.value().add_document(
            "DB", {store_.file(name, bytes), local_dms::name_from_title("", name), ""}, "7", std::nullopt, true);
        EXPECT_TRUE(id.ok()) << id.error().text;
        return id.ok() ? id.value().text() : std::string();
    }

    // Sets `column` of the row DB!1000.1 as an editor of catalogue.db would.
    void edit_row(const std::string& column, std::string_view value) {
        auto db = platform::sqlite_db::open(server() + "/catalogue.db", SQLITE_OPEN_READWRITE);
        ASSERT_TRUE(db.ok()) << db.error().text();
        auto stmt = db.value()->prepare("UPDATE versions SET " + column + " = ?1 WHERE number = 1000");
        ASSERT_TRUE(stmt.ok()) << stmt.error().text();
        ASSERT_TRUE(stmt.value().bind(1, value).run().ok());
    }

    // Like select and upload below, it checks that a failed call leaves its out value null and a
    // successful one fills it.
    HRESULT properties(const std::string& server_address, const std::string& reference = ref()) {
        zentrik::safearray array;
        const HRESULT hr =
            support_->GetProperties(bstr_of(server_address).get(), bstr_of(reference).get(), array.put());
        EXPECT_EQ(FAILED(hr), !array);
        return hr;
    }

    HRESULT select(const std::string& server_address, const std::string& id = "DB!1000.1") {
        zentrik::bstr internal;
        const HRESULT hr =
            support_->SelectDocItem(bstr_of(server_address).get(), bstr_of(ref(id)).get(), internal.put());
        EXPECT_EQ(FAILED(hr), !internal);
        return hr;
    }

    // DocOpen takes only the id; the store it opens from is the one the last select chose for that
    // id.
    HRESULT open(const std::string& id = "DB!1000.1") {
        return support_->DocOpen(bstr_of(id).get(), Repolink::OPEN_READONLY);
    }

    // The open copy's path, "" when there is none.
    std::string local_path(const std::string& id = "DB!1000.1") {
        zentrik::bstr path;
        if (library_.connector(0)->GetLocalFileName(bstr_of(id).get(), path.put()) != S_OK)
            return {};
        return utf8_of(path);
    }

    // Every upload uses the title "Stored.pdf" and the reference DB!1000.1 of customer 7.
    HRESULT upload(int32_t mode, const std::string& server_address, const std::string& file) {
        zentrik::bstr id;
        const HRESULT hr =
            support_->DocUpload2Server(mode, bstr_of(file).get(), bstr_of(server_address).get(), bstr_of("Out").get(),
                                       bstr_of("Stored.pdf").get(), bstr_of(ref()).get(), 0, id.put());
        EXPECT_EQ(FAILED(hr), !id);
        return hr;
    }

    temp_registry registry_;
    store_fixture store_;
    manager_library library_{REPOLINK_MANAGER_PATH};
    zentrik::com_ptr<IRepolinkGwySupport> support_ = library_.local_dms();
};

// A catalogue row is outside input: whoever could write catalogue.db chose
// it. Paths made of it must never leave the cache, and a bad row creates
// and removes nothing, whether it is read at selection or only at opening.
TEST_F(HostileStoreTest, DamagedRowsAreRefusedAndTouchNothing) {
    // Each case first puts the row back to its sound values and selects it, so the id is known,
    // then spoils one column. After that, properties, open, select and SAVE_NEW_VERSION must all
    // give damaged. The cache tree, the content folder and the victim file in the cache must stay
    // as they were. "victim\0x" is 8 characters only with the embedded NUL counted. 252 'n' plus
    // ".txt" makes the 256-byte name.extension.
    const std::string hex = platform::sha256_hex("the letter");
    std::string upper = hex;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    const struct {
        const char* what;
        const char* column;
        std::string value;
    } cases[] = {
        {"name climbing onto an existing file", "name", "../../../victim"},
        {"name climbing to a new file", "name", "../../../planted"},
        {"name an absolute path", "name", cache() + "/planted"},
        {"name ..", "name", ".."},
        {"name empty", "name", ""},
        {"name with a NUL", "name", std::string("victim\0x", 8)},
        {"name of 256 bytes", "name", std::string(256, 'n')},
        {"name.extension of 256 bytes", "name", std::string(252, 'n')},
        {"extension climbing", "extension", "txt/../../../../victim.txt"},
        {"extension ..", "extension", ".."},
        {"sha256 a path", "sha256", "../../../../../../etc/passwd"},
        {"sha256 upper-case", "sha256", upper},
        {"sha256 63 digits", "sha256", hex.substr(0, 63)},
    };
    const std::string victim = cache() + "/victim.txt";
    write_file(victim, "the user's own file");
    const std::vector<std::string> content = tree_of(server() + "/content");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        edit_row("name", "Letter");
        edit_row("extension", "txt");
        edit_row("sha256", hex);
        ASSERT_EQ(select(server()), S_OK);  // selected while still sound
        edit_row(c.column, c.value);

        const std::vector<std::string> before = tree_of(cache());
        EXPECT_EQ(properties(server()), damaged);
        EXPECT_EQ(open(), damaged);
        EXPECT_EQ(local_path(), "");
        EXPECT_EQ(select(server()), damaged);
        const std::string pdf = store_.file("v2.pdf", "a new version");
        EXPECT_EQ(upload(Repolink::SAVE_NEW_VERSION, server(), pdf), damaged);
        EXPECT_EQ(tree_of(cache()), before);
        EXPECT_EQ(read_whole_file(victim), "the user's own file");
        EXPECT_EQ(tree_of(server() + "/content"), content);
    }
}

// Whatever stands where a content file should be, it is never followed or
// waited on: the open fails at once as damage.
TEST_F(HostileStoreTest, ContentThatIsNoRegularFileIsDamageAndNeverWaitedOn) {
    // Content files are named by the hex SHA-256 of their bytes, so this is the path of the seeded
    // letter's content.
    const std::string content = server() + "/content/" + platform::sha256_hex("the letter");
    const std::string secret = store_.file("secret.txt", "the letter");  // the very bytes: only a link would pass
    const struct {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"a FIFO nobody writes", [&] { ASSERT_EQ(::mkfifo(content.c_str(), 0644), 0); }},
        {"a link to a file of the same bytes", [&] { std::filesystem::create_symlink(secret, content); }},
        {"a link to a FIFO",
         [&] {
             ASSERT_EQ(::mkfifo((store_.folder() + "/fifo").c_str(), 0644), 0);
             std::filesystem::create_symlink(store_.folder() + "/fifo", content);
         }},
        {"a folder", [&] { std::filesystem::create_directory(content); }},
    };
    // Both planted paths are removed before each case so it starts from nothing. select still
    // succeeds, because only the open reads the content, and the open must fail without leaving a
    // copy.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(content);
        std::filesystem::remove(store_.folder() + "/fifo");
        c.plant();
        ASSERT_EQ(select(server()), S_OK);
        EXPECT_EQ(open(), damaged);
        EXPECT_EQ(local_path(), "");
        EXPECT_TRUE(std::filesystem::is_empty(dms_cache()));

        const std::string target = store_.folder() + "/exported.txt";
        // zdms runs with a minimal PATH and the same cache folder. Both its export and its check
        // must exit 1, and the export must name the content and write no target.
        const std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "XDG_CACHE_HOME=" + cache()};
        program_run exported({ZDMS_PATH, "export", server(), "DB!1000.1", target}, environment);
        EXPECT_EQ(exported.finish(), 1) << exported.errors();
        EXPECT_NE(exported.errors().find("content"), std::string::npos) << exported.errors();
        EXPECT_FALSE(std::filesystem::exists(target));
        program_run check({ZDMS_PATH, "check", server()}, environment);
        EXPECT_EQ(check.finish(), 1) << check.output();
    }
}

// Who may have changed a store decides whether it is opened at all.
TEST_F(HostileStoreTest, StoresOthersCouldChangeAreRefusedUnlessTrusted) {
    const std::string linked = store_.folder() + "/link-to-store";
    std::filesystem::create_directory_symlink(server(), linked);
    const auto chmod_all = [&](mode_t folders, mode_t file) {
        ::chmod(server().c_str(), folders);
        ::chmod((server() + "/content").c_str(), folders);
        ::chmod((server() + "/catalogue.db").c_str(), file);
    };
    const auto trust = [&](platform::registry_hive hive, std::vector<std::u16string> stores) {
        temp_registry::store(hive, settings_key, u"TrustedStores", platform::multi_text_value(stores));
    };
    const auto utf16 = [](const std::string& text) { return platform::to_utf16(text); };
    const struct {
        const char* what;
        std::function<void()> arrange;
        HRESULT expected;
    } cases[] = {
        {"the user's own", [] {}, S_OK},
        {"group may write: a team store", [&] { chmod_all(0775, 0664); }, S_OK},
        {"folder writable by all", [&] { ::chmod(server().c_str(), 0777); }, E_ACCESSDENIED},
        {"folder writable by all, sticky", [&] { ::chmod(server().c_str(), 01777); }, E_ACCESSDENIED},
        {"catalogue.db writable by all", [&] { ::chmod((server() + "/catalogue.db").c_str(), 0666); }, E_ACCESSDENIED},
        {"content/ writable by all", [&] { ::chmod((server() + "/content").c_str(), 0777); }, E_ACCESSDENIED},
        {"writable by all, in the user's TrustedStores",
         [&] {
             chmod_all(0777, 0666);
             trust(platform::registry_hive::current_user, {u"/elsewhere", utf16(server())});
         },
         S_OK},
        {"writable by all, in the machine's TrustedStores through a link",
         [&] {
             chmod_all(0777, 0666);
             trust(platform::registry_hive::local_machine, {utf16(linked + "/")});
         },
         S_OK},
        {"writable by all, the machine's list (which wins) without it",
         [&] {
             chmod_all(0777, 0666);
             trust(platform::registry_hive::local_machine, {u"/elsewhere"});
             trust(platform::registry_hive::current_user, {utf16(server())});
         },
         E_ACCESSDENIED},
        {"writable by all, listed only as a relative path",
         [&] {
             chmod_all(0777, 0666);
             trust(platform::registry_hive::current_user, {u"store"});
         },
         E_ACCESSDENIED},
    };
    const std::string pdf = store_.file("new.pdf", "a new PDF");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chmod_all(0755, 0644);
        for (const auto hive : {platform::registry_hive::current_user, platform::registry_hive::local_machine})
            temp_registry::store(hive, settings_key, u"TrustedStores", std::nullopt);
        c.arrange();
        const std::vector<std::string> before = tree_of(server());
        EXPECT_EQ(properties(server()), c.expected);
        EXPECT_EQ(select(server()), c.expected);
        EXPECT_EQ(upload(Repolink::SAVE_NEW_DOC, server(), pdf), c.expected);
        if (c.expected != S_OK) {
            EXPECT_EQ(tree_of(server()), before);
            // ZENTRIK_REGISTRY_DIR gives zdms the test's own registry folder, so it sees the same
            // TrustedStores. Its refusal must exit 1 and name that value.
            program_run list({ZDMS_PATH, "list", server()},
                             {"PATH=/usr/bin:/bin", "ZENTRIK_REGISTRY_DIR=" + registry_.dir()});
            EXPECT_EQ(list.finish(), 1);
            EXPECT_NE(list.errors().find("TrustedStores"), std::string::npos) << list.errors();
        }
    }
    // Puts ordinary permissions back after the last case, whose arrange left the store writable by
    // all.
    chmod_all(0755, 0644);
}

// A second user, the attacker, makes a store and fills it; the user's
// connector and zdms refuse it, unless the user lists it as trusted.
TEST_F(HostileStoreTest, AnotherUsersStoreIsRefused) {
    // Skipped where no second account can be used. The folder is handed to that account, which
    // creates the store, writes a document and adds it with zdms. The user's calls then give
    // E_ACCESSDENIED, and zdms list exits 1 saying the store belongs to another user.
    const second_user attacker;
    if (!attacker.available())
        GTEST_SKIP() << attacker.why();
    const std::string place = store_.folder() + "/shared";
    std::filesystem::create_directory(place);
    ::chmod(store_.folder().c_str(), 0755);
    ASSERT_EQ(::chown(place.c_str(), attacker.uid(), attacker.gid()), 0);
    const std::string theirs = place + "/store";
    const std::string doc = place + "/Invoice.txt";
    for (const auto& argv : {std::vector<std::string>{ZDMS_PATH, "init", theirs},
                             std::vector<std::string>{"/bin/sh", "-c", "echo pay here > " + doc},
                             std::vector<std::string>{ZDMS_PATH, "add", theirs, "DB", doc}}) {
        program_run made(attacker.as_user(argv), {"PATH=/usr/bin:/bin", "HOME=" + place});
        ASSERT_EQ(made.finish(), 0) << made.errors();
    }
    // Even with nothing writable by others: it is not the user's.
    EXPECT_EQ(properties(theirs), E_ACCESSDENIED);
    EXPECT_EQ(select(theirs), E_ACCESSDENIED);
    EXPECT_EQ(upload(Repolink::SAVE_NEW_DOC, theirs, store_.file("mine.pdf", "private")), E_ACCESSDENIED);
    EXPECT_EQ(tree_of(theirs + "/content").size(), 1u);  // their document alone
    program_run list({ZDMS_PATH, "list", theirs}, {"PATH=/usr/bin:/bin", "ZENTRIK_REGISTRY_DIR=" + registry_.dir()});
    EXPECT_EQ(list.finish(), 1);
    EXPECT_NE(list.errors().find("belongs to another user"), std::string::npos) << list.errors();

    // Listing the other user's store in the user's TrustedStores is enough for it to be read.
    temp_registry::store(platform::registry_hive::current_user, settings_key, u"TrustedStores",
                         platform::multi_text_value({platform::to_utf16(theirs)}));
    EXPECT_EQ(properties(theirs), S_OK);

    // One part of the user's own store handed to the attacker is enough.
    for (const char* part : {"", "/catalogue.db", "/content"}) {
        SCOPED_TRACE(part);
        const std::string path = server() + part;
        ASSERT_EQ(::chown(path.c_str(), attacker.uid(), attacker.gid()), 0);
        EXPECT_EQ(properties(server()), E_ACCESSDENIED);
        // Ownership is given back after each part, so each of the three is tested alone and the
        // S_OK check shows the refusal came from that part.
        ASSERT_EQ(::chown(path.c_str(), ::geteuid(), ::getegid()), 0);
        EXPECT_EQ(properties(server()), S_OK);
    }
}

// A store the user may only read (here: its file system is read-only, so
// not even root may write) can still be listed and opened; every write is
// refused up front and leaves nothing.
TEST_F(HostileStoreTest, ReadOnlyStoreIsReadableAndRefusesWrites) {
    // Made a second document, DB!1001.1, before the store is mounted read-only.
    ASSERT_EQ(add(server(), "Figures.txt", "cells"), "DB!1001.1");
    const test_mount read_only = test_mount::read_only(server());
    if (!read_only.mounted())
        GTEST_SKIP() << read_only.why();
    EXPECT_EQ(properties(server()), S_OK);
    ASSERT_EQ(select(server()), S_OK);
    ASSERT_EQ(open(), S_OK);
    EXPECT_EQ(read_whole_file(local_path()), "the letter");
    const std::string pdf = store_.file("new.pdf", "a new PDF");
    for (const int32_t mode : {Repolink::SAVE_NEW_DOC, Repolink::SAVE_NEW_DOC_RELATED, Repolink::SAVE_NEW_VERSION}) {
        SCOPED_TRACE(mode);
        // Each save mode is refused with E_ACCESSDENIED, while the earlier reads and the open on
        // the same mount succeeded.
        EXPECT_EQ(upload(mode, server(), pdf), E_ACCESSDENIED);
    }
    // The copy lives in the writable cache outside the mount, so closing it still removes it.
    EXPECT_EQ(library_.connector(0)->CloseDocument(bstr_of("DB!1000.1").get(), 0), S_OK);
    EXPECT_TRUE(std::filesystem::is_empty(dms_cache()));
}

// On a full disk the caller learns that the disk is full, and the failed
// upload or open leaves nothing behind; once there is room again both work.
TEST_F(HostileStoreTest, FullDiskIsDiskFullAndLeavesNothing) {
    const std::string disk = store_.folder() + "/disk";
    std::filesystem::create_directory(disk);
    const test_mount small = test_mount::tmpfs(disk, "2m");
    if (!small.mounted())
        GTEST_SKIP() << small.why();
    const std::string full_store = disk + "/store";
    ASSERT_TRUE(local_dms::store::init(full_store).ok());
    ASSERT_EQ(add(full_store, "Report.txt", std::string(300000, 'r')), "DB!1000.1");
    ::setenv("XDG_CACHE_HOME", (disk + "/cache").c_str(), 1);
    const std::string filler = disk + "/filler";
    {
        const platform::unique_fd fd(::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        const std::string block(4096, 'f');
        // Writes 4096-byte blocks until write stops returning a positive count; the assertion
        // checks the stop came from ENOSPC and not some other error.
        while (::write(fd.get(), block.data(), block.size()) > 0) {
        }
        ASSERT_EQ(errno, ENOSPC);
    }
    const std::string pdf = store_.file("big.pdf", std::string(200000, 'p'));
    const store_snapshot before = snapshot_of(full_store);
    EXPECT_EQ(upload(Repolink::SAVE_NEW_DOC, full_store, pdf), disk_full);
    EXPECT_EQ(snapshot_of(full_store), before);  // no row, no upload file
    // Selecting needs no free space, so the open below fails only when copying the content into
    // the cache.
    ASSERT_EQ(select(full_store), S_OK);
    EXPECT_EQ(open(), disk_full);
    EXPECT_EQ(tree_of(disk + "/cache/zentrik/dms"), std::vector<std::string>{});

    std::filesystem::remove(filler);
    EXPECT_EQ(upload(Repolink::SAVE_NEW_DOC, full_store, pdf), S_OK);
    EXPECT_EQ(open(), S_OK);
    EXPECT_EQ(read_whole_file(local_path()), std::string(300000, 'r'));
    EXPECT_EQ(library_.connector(0)->CloseDocument(bstr_of("DB!1000.1").get(), 0), S_OK);
}

// Two stores may both hold DB!1000.1: each opening gives that store's
// document, and closing one leaves the other's copy alone.
TEST_F(HostileStoreTest, OpenCopiesBelongToTheirStore) {
    const std::string second = store_.folder() + "/second";
    ASSERT_TRUE(local_dms::store::init(second).ok());
    ASSERT_EQ(add(second, "Letter.txt", "another store's letter"), "DB!1000.1");

    ASSERT_EQ(select(server()), S_OK);
    ASSERT_EQ(open(), S_OK);
    const std::string first_copy = local_path();
    EXPECT_EQ(read_whole_file(first_copy), "the letter");
    ASSERT_EQ(select(second), S_OK);
    ASSERT_EQ(open(), S_OK);
    const std::string second_copy = local_path();
    EXPECT_NE(second_copy, first_copy);
    EXPECT_EQ(read_whole_file(second_copy), "another store's letter");

    EXPECT_EQ(library_.connector(0)->CloseDocument(bstr_of("DB!1000.1").get(), 0), S_OK);
    EXPECT_FALSE(std::filesystem::exists(second_copy));
    EXPECT_EQ(read_whole_file(first_copy), "the letter");
    ASSERT_EQ(select(server()), S_OK);
    EXPECT_EQ(local_path(), first_copy);  // still open, still its own
}

}  // namespace
