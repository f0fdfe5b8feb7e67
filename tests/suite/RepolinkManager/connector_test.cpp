/*
 * Drives the LocalDMS connector of the real manager library against a temporary store. SetUp seeds
 * one document, DB!1000.1, before each test. The helpers wrap the gateway-support calls in UTF-8
 * strings and check that an out value is filled exactly on success. The tests cover the save
 * modes, resolving a reference without a version, read-only cache copies, and the HRESULT each
 * kind of missing or malformed input gives, with the store left unchanged. A last test copies the
 * manager into its own folder with plug-ins beside it and checks which connectors get listed and
 * that they unload.
 */
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "suite/RepolinkManager/local_dms/store.h"
#include "tests/suite/RepolinkManager/manager_library.h"
#include "tests/suite/RepolinkManager/save_mode_cases.h"
#include "tests/suite/RepolinkManager/store_fixture.h"
#include "tests/support/library_mapped.h"
#include "tests/support/read_whole_file.h"

namespace {

// ERROR_FILE_NOT_FOUND as an HRESULT, 0x80070002 under the usual Win32 mapping: the answer for a
// missing store, library, document, version or source file.
constexpr HRESULT not_found = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// A store holding "Letter.docx" as DB!1000.1 (customer 7, folder
// Clients/7), a private cache folder, and the real manager library.
class ConnectorTest : public ::testing::Test {
protected:
    // XDG_CACHE_HOME is pointed into the fixture's folder before any document is opened, so open
    // copies land under cache()/zentrik/dms and never in the user's real cache.
    void SetUp() override {
        ::setenv("XDG_CACHE_HOME", cache().c_str(), 1);
        auto opened = local_dms::store::open(store_.store_path());
        ASSERT_TRUE(opened.ok());
        const std::string letter = store_.file("Letter.docx", "the letter");
        // The first document in library DB takes number 1000 and version 1, which the assertion
        // below pins down; the later ids the tests expect, such as DB!1000.2 or DB!1001.1, are
        // counted from it.
        auto id = opened.value().add_document("DB", {letter, {"Letter", "docx"}, "Clients/7"}, "7", std::nullopt, true);
        ASSERT_TRUE(id.ok());
        ASSERT_EQ(id.value().text(), "DB!1000.1");
    }
    // Unsets the variable so the private cache does not leak into later tests run in the same
    // process.
    void TearDown() override { ::unsetenv("XDG_CACHE_HOME"); }

    // The connector's copies are expected under cache() + "/zentrik/dms/", as the open test
    // checks.
    std::string cache() const { return store_.folder() + "/cache"; }
    std::string server() const { return store_.store_path(); }

    // Sends the fixed text "Out" and flags 0 on every upload, and an empty server_address stands
    // for the fixture's own store. When given, stored receives the returned id as UTF-8.
    HRESULT upload(int32_t mode, const std::string& file, const std::string& title, const std::string& ref,
                   std::string* stored = nullptr, const std::string& server_address = "") {
        zentrik::bstr id;
        const HRESULT hr = support_->DocUpload2Server(
            mode, bstr_of(file).get(), bstr_of(server_address.empty() ? server() : server_address).get(),
            bstr_of("Out").get(), bstr_of(title).get(), bstr_of(ref).get(), 0, id.put());
        // A failed call must leave no identifier and a successful one must always give one, so a
        // test only has to check hr.
        EXPECT_EQ(FAILED(hr), !id) << "an identifier exactly on success";
        if (stored)
            *stored = utf8_of(id);
        return hr;
    }

    // Expects S_OK and turns the returned safearray into a name-to-value map. On failure the map
    // is empty, so a bad lookup shows as missing keys in the comparisons, not as a crash.
    std::map<std::string, std::string> properties(const std::string& ref) {
        zentrik::safearray array;
        EXPECT_EQ(support_->GetProperties(bstr_of(server()).get(), bstr_of(ref).get(), array.put()), S_OK);
        return array ? properties_of(array.get()) : std::map<std::string, std::string>{};
    }

    store_fixture store_;
    manager_library library_{REPOLINK_MANAGER_PATH};
    // Takes the gateway-support interface from library_, which is already built because members
    // are initialised in declaration order: store_, library_, then support_.
    zentrik::com_ptr<IRepolinkGwySupport> support_ = library_.local_dms();
};

// LocalDMS must be connector 0. Initialize(0, 0) answers S_FALSE here. Indexes count, count + 1
// and -1 must all fail and null the out pointer.
TEST_F(ConnectorTest, ManagerListsLocalDmsFirstAndRefusesIndexesPastTheEnd) {
    int32_t count = 0;
    ASSERT_EQ(library_.manager()->GetConnectorCount(&count), S_OK);
    ASSERT_GE(count, 1);
    zentrik::bstr name;
    ASSERT_EQ(library_.connector(0)->GetName(name.put()), S_OK);
    EXPECT_EQ(utf8_of(name), "LocalDMS");
    EXPECT_EQ(library_.manager()->Initialize(0, 0), S_FALSE);
    for (const int32_t index : {count, count + 1, -1}) {
        SCOPED_TRACE(index);
        // Preset to a non-null junk value, so a manager that left the pointer untouched on failure
        // would be caught by the nullptr check.
        IRepolinkConnector* connector = reinterpret_cast<IRepolinkConnector*>(0x1);
        EXPECT_TRUE(FAILED(library_.manager()->GetConnector(index, &connector)));
        EXPECT_EQ(connector, nullptr);
    }
    zentrik::com_ptr<IRepolinkManager> same;
    // The manager answers QueryInterface for its own interface but gives E_NOINTERFACE for the
    // gateway-support one, which is taken from library_.local_dms() instead.
    EXPECT_EQ(zentrik::com_ptr<IRepolinkManager>(library_.manager()).query(IID_IRepolinkManager, same), S_OK);
    zentrik::com_ptr<IRepolinkGwySupport> none;
    EXPECT_EQ(zentrik::com_ptr<IRepolinkManager>(library_.manager()).query(IID_IRepolinkGwySupport, none),
              E_NOINTERFACE);
}

// Each save mode case uploads the same PDF against version 1 and checks the id and properties
// save_mode_cases lists. The size is 15 because "%PDF-1.4 letter" is 8 + 1 + 6 bytes. The author
// must be set and the created value must be 20 characters long.
TEST_F(ConnectorTest, ThreeSaveModesStoreWhatEachPromises) {
    const std::string pdf = store_.file("converted.pdf", "%PDF-1.4 letter");
    const std::string ref = reference_json("7", "DB!1000.1", "DB");
    for (const save_mode_case& c : save_mode_cases()) {
        SCOPED_TRACE(c.stored);
        std::string stored;
        ASSERT_EQ(upload(c.mode, pdf, c.title, ref, &stored), S_OK);
        EXPECT_EQ(stored, c.stored);
        auto got = properties(reference_json("7", c.stored, "DB"));
        // Only the keys each case names are compared, so properties a mode does not promise are
        // left free.
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(got[key], value) << key;
        EXPECT_EQ(got["size"], "15");
        EXPECT_FALSE(got["author"].empty());
        EXPECT_EQ(got["created"].size(), 20u);
        // A stored id closes with S_OK.
        EXPECT_EQ(library_.connector(0)->CloseDocument(bstr_of(stored).get(), 0), S_OK);
    }
    // Uploading reads the source file but must leave its bytes as they were.
    EXPECT_EQ(read_whole_file(pdf), "%PDF-1.4 letter");
    // The first version is unchanged by the second.
    auto first = properties(ref);
    EXPECT_EQ(first["name"], "Letter");
    EXPECT_EQ(first["extension"], "docx");
    EXPECT_EQ(first["folder"], "Clients/7");
}

// A reference without a version part, DB!1000, stands for the newest version. After one
// SAVE_NEW_VERSION that is 2, so SelectDocItem gives DB!1000.2. A related document records
// DB!1000.2 as its relation, and the next SAVE_NEW_VERSION on the same reference gives DB!1000.3.
TEST_F(ConnectorTest, AReferenceWithoutVersionNamesTheLatest) {
    const std::string pdf = store_.file("v2.pdf", "second");
    ASSERT_EQ(upload(Repolink::SAVE_NEW_VERSION, pdf, "Letter.pdf", reference_json("7", "DB!1000.1", "DB")), S_OK);
    const std::string latest = reference_json("7", "DB!1000", "DB");
    EXPECT_EQ(properties(latest)["version"], "2");
    zentrik::bstr id;
    ASSERT_EQ(support_->SelectDocItem(bstr_of(server()).get(), bstr_of(latest).get(), id.put()), S_OK);
    EXPECT_EQ(utf8_of(id), "DB!1000.2");
    std::string stored;
    // An empty title is accepted for SAVE_NEW_DOC_RELATED; stored is reused to read the new id.
    ASSERT_EQ(upload(Repolink::SAVE_NEW_DOC_RELATED, pdf, "", latest, &stored), S_OK);
    EXPECT_EQ(properties(reference_json("7", stored, "DB"))["related"], "DB!1000.2");
    ASSERT_EQ(upload(Repolink::SAVE_NEW_VERSION, pdf, "", latest, &stored), S_OK);
    EXPECT_EQ(stored, "DB!1000.3");
}

// DocOpen accepts only OPEN_READONLY, and a second open of the same id succeeds. The copy sits
// under cache()/zentrik/dms/, keeps the stored name Letter.docx, holds the stored bytes and has
// mode 0444. CloseDocument deletes it and empties the dms folder, and a repeated close still
// answers S_OK.
TEST_F(ConnectorTest, OpenGivesAReadOnlyCacheCopyThatCloseRemoves) {
    auto connector = library_.connector(0);
    const std::string ref = reference_json("7", "DB!1000", "DB");
    EXPECT_EQ(connector->BeginSelection(0), S_OK);
    zentrik::bstr id;
    ASSERT_EQ(support_->SelectDocItem(bstr_of(server()).get(), bstr_of(ref).get(), id.put()), S_OK);
    ASSERT_EQ(utf8_of(id), "DB!1000.1");
    // Mode 1 is refused with E_INVALIDARG, which shows OPEN_READONLY is a different value.
    EXPECT_EQ(support_->DocOpen(id.get(), 1), E_INVALIDARG);  // only read-only opens
    ASSERT_EQ(support_->DocOpen(id.get(), Repolink::OPEN_READONLY), S_OK);
    EXPECT_EQ(support_->DocOpen(id.get(), Repolink::OPEN_READONLY), S_OK);  // the same copy again

    zentrik::bstr path;
    ASSERT_EQ(connector->GetLocalFileName(id.get(), path.put()), S_OK);
    const std::string local = utf8_of(path);
    EXPECT_TRUE(local.starts_with(cache() + "/zentrik/dms/"));
    EXPECT_TRUE(local.ends_with("/Letter.docx"));
    EXPECT_EQ(read_whole_file(local), "the letter");
    struct stat st {};
    ASSERT_EQ(::stat(local.c_str(), &st), 0);
    // Masking st_mode with 07777 drops the file-type bits and keeps the permission bits. 0444
    // means read for owner, group and others, and write for none.
    EXPECT_EQ(st.st_mode & 07777, 0444u);

    ASSERT_EQ(connector->CloseDocument(id.get(), 0), S_OK);
    EXPECT_FALSE(std::filesystem::exists(local));
    EXPECT_TRUE(std::filesystem::is_empty(cache() + "/zentrik/dms"));
    // After the close the id has no copy: GetLocalFileName gives not_found and leaves the out path
    // null.
    EXPECT_EQ(connector->GetLocalFileName(id.get(), path.put()), not_found);
    EXPECT_FALSE(path);
    EXPECT_EQ(connector->CloseDocument(id.get(), 0), S_OK);

    // A copy still open when the connector goes is removed with it.
    ASSERT_EQ(support_->DocOpen(id.get(), Repolink::OPEN_READONLY), S_OK);
    EXPECT_FALSE(std::filesystem::is_empty(cache() + "/zentrik/dms"));
    // The connector and support pointers are released and the manager uninitialised before the
    // folder is checked. The copy still open must be gone by then.
    connector.reset();
    support_.reset();
    library_.manager()->Uninitialize();
    EXPECT_TRUE(std::filesystem::is_empty(cache() + "/zentrik/dms"));
}

// For each missing piece, GetProperties, SelectDocItem and the uploads answer not_found with no
// out value. SAVE_NEW_DOC is checked only where the store or library is missing, since a new
// document needs no existing one. After every case the store's snapshot must equal the one taken
// before.
TEST_F(ConnectorTest, MissingStoreLibraryOrDocumentIs80070002AndChangesNothing) {
    const std::string pdf = store_.file("x.pdf", "pdf bytes");
    const std::string plain_folder = store_.folder() + "/plain";
    std::filesystem::create_directory(plain_folder);
    const struct {
        const char* what;
        std::string server;
        std::string ref;
        bool upload_new_fails;  // SAVE_NEW_DOC needs only the library
    } cases[] = {
        {"no such folder", store_.folder() + "/nowhere", reference_json("7", "DB!1000.1", "DB"), true},
        {"a folder that is not a store", plain_folder, reference_json("7", "DB!1000.1", "DB"), true},
        {"no such library", server(), reference_json("7", "XX!1000.1", "XX"), true},
        {"no such document", server(), reference_json("7", "DB!1234.1", "DB"), false},
        {"no such version", server(), reference_json("7", "DB!1000.9", "DB"), false},
    };
    // Snapshot of the good store, compared after each case to show that failed calls wrote nothing
    // there.
    const store_snapshot before = snapshot_of(server());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zentrik::safearray array;
        EXPECT_EQ(support_->GetProperties(bstr_of(c.server).get(), bstr_of(c.ref).get(), array.put()), not_found);
        EXPECT_FALSE(array);
        zentrik::bstr id;
        EXPECT_EQ(support_->SelectDocItem(bstr_of(c.server).get(), bstr_of(c.ref).get(), id.put()), not_found);
        EXPECT_FALSE(id);
        EXPECT_EQ(upload(Repolink::SAVE_NEW_DOC_RELATED, pdf, "x.pdf", c.ref, nullptr, c.server), not_found);
        EXPECT_EQ(upload(Repolink::SAVE_NEW_VERSION, pdf, "x.pdf", c.ref, nullptr, c.server), not_found);
        if (c.upload_new_fails) {
            EXPECT_EQ(upload(Repolink::SAVE_NEW_DOC, pdf, "x.pdf", c.ref, nullptr, c.server), not_found);
        }
        // DocOpen takes only an id, so it is tried with DB!1234.1, an id never added, whatever the
        // case's server.
        EXPECT_EQ(support_->DocOpen(bstr_of("DB!1234.1").get(), Repolink::OPEN_READONLY), not_found);
        EXPECT_EQ(snapshot_of(server()), before);
    }
    // A source file that does not exist also gives not_found, even for SAVE_NEW_DOC into the good
    // store.
    EXPECT_EQ(upload(Repolink::SAVE_NEW_DOC, store_.folder() + "/missing.pdf", "x.pdf",
                     reference_json("7", "DB!1000.1", "DB")),
              not_found);
    EXPECT_EQ(snapshot_of(server()), before);
    // Failing against a plain folder must not turn it into a store by creating a catalogue there.
    EXPECT_FALSE(std::filesystem::exists(plain_folder + "/catalogue.db"));
}

// Each malformed input maps to one fixed HRESULT: non-JSON, non-object or incomplete references, a
// numeric or malformed id, 100000 nested brackets, a relative server path, save mode 7 and a slash
// in the title give E_INVALIDARG. A 304-byte title gives ERROR_FILENAME_EXCED_RANGE, and a
// catalogue that is plain text gives ERROR_FILE_CORRUPT. Null arguments give E_INVALIDARG where an
// id is missing and E_POINTER where an out pointer is null.
TEST_F(ConnectorTest, BadInputGivesAClearHresultAndChangesNothing) {
    const std::string pdf = store_.file("x.pdf", "pdf bytes");
    const std::string good = reference_json("7", "DB!1000.1", "DB");
    const std::string corrupt_store = store_.folder() + "/corrupt";
    std::filesystem::create_directories(corrupt_store + "/content");
    write_file(corrupt_store + "/catalogue.db", "this is not a database, only some text in a file");
    const struct {
        const char* what;
        std::string server;
        std::string ref;
        std::string title;
        int32_t mode;
        HRESULT expected;
    } cases[] = {
        {"reference not JSON", server(), "DB!1000.1", "x.pdf", 0, E_INVALIDARG},
        {"reference an array", server(), "[\"DB!1000.1\"]", "x.pdf", 0, E_INVALIDARG},
        {"reference empty", server(), "", "x.pdf", 0, E_INVALIDARG},
        {"reference lacks id", server(), "{\"customer\":\"7\",\"library\":\"DB\"}", "x.pdf", 0, E_INVALIDARG},
        {"reference lacks customer", server(), "{\"id\":\"DB!1000.1\",\"library\":\"DB\"}", "x.pdf", 0, E_INVALIDARG},
        {"reference lacks library", server(), "{\"customer\":\"7\",\"id\":\"DB!1000.1\"}", "x.pdf", 0, E_INVALIDARG},
        {"id a number", server(), "{\"customer\":\"7\",\"id\":1000,\"library\":\"DB\"}", "x.pdf", 0, E_INVALIDARG},
        {"id malformed", server(), reference_json("7", "DB-1000", "DB"), "x.pdf", 0, E_INVALIDARG},
        {"deeply nested", server(), std::string(100000, '[') + std::string(100000, ']'), "x.pdf", 0, E_INVALIDARG},
        {"server relative", "relative/store", good, "x.pdf", 0, E_INVALIDARG},
        {"unknown save mode", server(), good, "x.pdf", 7, E_INVALIDARG},
        {"title too long", server(), good, std::string(300, 'T') + ".pdf", 0,
         HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE)},
        {"title with a slash", server(), good, "a/b.pdf", 0, E_INVALIDARG},
        {"corrupt catalogue", corrupt_store, good, "x.pdf", 0, HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)},
    };
    const store_snapshot before = snapshot_of(server());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(upload(c.mode, pdf, c.title, c.ref, nullptr, c.server), c.expected);
        // rfind(prefix, 0) returns 0 only when the message starts with "Unknown error", so this
        // fails for any code hr_message has no text for.
        EXPECT_NE(hr_message(c.expected).rfind("Unknown error", 0), 0u) << "a message for every code";
        if (c.title != "x.pdf" || c.mode != 0)
            continue;  // the title and mode only matter to uploads
        zentrik::safearray array;
        EXPECT_EQ(support_->GetProperties(bstr_of(c.server).get(), bstr_of(c.ref).get(), array.put()), c.expected);
        EXPECT_FALSE(array);
        zentrik::bstr id;
        EXPECT_EQ(support_->SelectDocItem(bstr_of(c.server).get(), bstr_of(c.ref).get(), id.put()), c.expected);
        EXPECT_FALSE(id);
    }
    // None of the refused calls may have written to the good store.
    EXPECT_EQ(snapshot_of(server()), before);
    auto connector = library_.connector(0);
    // A null id and text that does not parse as an id are both E_INVALIDARG for CloseDocument.
    EXPECT_EQ(connector->CloseDocument(nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(connector->CloseDocument(bstr_of("not an id").get(), 0), E_INVALIDARG);
    EXPECT_EQ(support_->DocOpen(nullptr, Repolink::OPEN_READONLY), E_INVALIDARG);
    // With every argument null, the out pointer is what the call reports: E_POINTER.
    EXPECT_EQ(support_->GetProperties(nullptr, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(support_->SelectDocItem(nullptr, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(connector->GetLocalFileName(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(connector->GetName(nullptr), E_POINTER);
}

// RepolinkManager.so copied into a folder of its own, with plug-ins in
// "connectors" beside it: a working one, one whose factory fails, one
// without the export and a file that is no library at all.
TEST(PluginConnectorTest, ManagerListsWorkingPluginsAfterLocalDms) {
    // The manager is copied beside its own libVexalDiag.so and loads plug-ins from "connectors"
    // next to it. Only b-echo.so gives a connector: the failing factory, a library without the
    // export, a text file named .so and a name ending in .so.txt are all left out. So the count is
    // 2, with LocalDMS first and EchoPlugin second.
    temp_folder install("install");
    const std::filesystem::path bin = std::filesystem::path(REPOLINK_MANAGER_PATH).parent_path();
    const std::filesystem::path folder = install.path();
    std::filesystem::copy_file(REPOLINK_MANAGER_PATH, folder / "RepolinkManager.so");
    std::filesystem::copy_file(bin / "libVexalDiag.so", folder / "libVexalDiag.so");
    std::filesystem::create_directory(folder / "connectors");
    std::filesystem::copy_file(ECHO_PLUGIN_PATH, folder / "connectors" / "b-echo.so");
    std::filesystem::copy_file(FAILING_PLUGIN_PATH, folder / "connectors" / "a-failing.so");
    std::filesystem::copy_file(bin / "libVexalDiag.so", folder / "connectors" / "c-no-export.so");
    write_file((folder / "connectors" / "d-not-a-library.so").string(), "text");
    write_file((folder / "connectors" / "e-echo.so.txt").string(), "not a .so name");

    const std::string plugin = (folder / "connectors" / "b-echo.so").string();
    {
        // Scoped so the copied manager library is released before temp_folder removes the install
        // folder.
        manager_library library((folder / "RepolinkManager.so").string());
        int32_t count = 0;
        ASSERT_EQ(library.manager()->GetConnectorCount(&count), S_OK);
        ASSERT_EQ(count, 2);
        zentrik::bstr name;
        ASSERT_EQ(library.connector(0)->GetName(name.put()), S_OK);
        EXPECT_EQ(utf8_of(name), "LocalDMS");
        ASSERT_EQ(library.connector(1)->GetName(name.put()), S_OK);
        EXPECT_EQ(utf8_of(name), "EchoPlugin");
        EXPECT_EQ(library.connector(1)->CloseDocument(nullptr, 0), S_FALSE);  // the plug-in's own code answered
        // The plug-in is mapped into the process while the manager holds it. Uninitialize must
        // unmap it and leave no connectors to count.
        EXPECT_TRUE(library_mapped(plugin.c_str()));
        EXPECT_EQ(library.manager()->Uninitialize(), S_OK);
        EXPECT_FALSE(library_mapped(plugin.c_str()));
        ASSERT_EQ(library.manager()->GetConnectorCount(&count), S_OK);
        EXPECT_EQ(count, 0);
    }
}

}  // namespace
