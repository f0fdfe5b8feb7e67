/*
 * Drives the WebDAV connector the way the gateway does, through the real manager library, against
 * the shared test server from the fixture. Each test begins with its own collection holding one
 * document, DB!1000.1, which dav_store writes directly. The tests then work through the gateway
 * support interface: uploads in each save mode, read-only opening into a cache folder, the
 * not-found cases and connection failures. In the failure tests each case's HRESULT is compared
 * and the reason is looked up in the diagnostics log.
 */
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "platform/fd/unique_fd.h"
#include "platform/sha256/sha256.h"
#include "suite/connectors/webdav/dav_store.h"
#include "tests/suite/RepolinkManager/manager_library.h"
#include "tests/suite/RepolinkManager/save_mode_cases.h"
#include "tests/suite/connectors/webdav/dav_server_fixture.h"
#include "tests/suite/connectors/webdav/webdav_connector_of.h"
#include "tests/support/read_whole_file.h"

namespace {

// This one result stands for a missing collection, library, document or version, and for asking
// after a copy that has been closed.
constexpr HRESULT not_found = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
constexpr HRESULT unreachable = static_cast<HRESULT>(0x800704C9);
constexpr HRESULT tls_failure = static_cast<HRESULT>(0x80072F8F);

// A collection holding "Letter.docx" as DB!1000.1 (customer 7, folder
// Clients/7), and the connector.
class WebDavConnectorTest : public DavServerTest {
protected:
    // The base SetUp has to run first, because it points the configuration, the cache and the
    // registry at this test's scratch folder, and both the store and the connector read those.
    void SetUp() override {
        DavServerTest::SetUp();
        // The collection is named after the scratch folder, so tests never share documents. The
        // first document added must get DB!1000.1, and the tests below depend on that id.
        ASSERT_TRUE(webdav::dav_store::init(store_url()).ok());
        auto opened = webdav::dav_store::open(store_url());
        ASSERT_TRUE(opened.ok()) << opened.error().text;
        const std::string letter = file("Letter.docx", "the letter");
        auto id = opened.value().add_document("DB", {letter, {"Letter", "docx"}, "Clients/7"}, "7", std::nullopt, true);
        ASSERT_TRUE(id.ok()) << id.error().text;
        ASSERT_EQ(id.value().text(), "DB!1000.1");
        connector_ = webdav_connector(library_);
        ASSERT_TRUE(connector_);
        support_ = support_of(connector_);
    }

    // Wraps DocUpload2Server with this test's store and the fixed argument "Out". Besides
    // returning the HRESULT, it checks that an identifier comes back exactly when the call
    // succeeds. When stored is given, it receives that identifier as UTF-8.
    HRESULT upload(int32_t mode, const std::string& file, const std::string& title, const std::string& ref,
                   std::string* stored = nullptr) {
        zentrik::bstr id;
        const HRESULT hr =
            support_->DocUpload2Server(mode, bstr_of(file).get(), bstr_of(store_url()).get(), bstr_of("Out").get(),
                                       bstr_of(title).get(), bstr_of(ref).get(), 0, id.put());
        EXPECT_EQ(FAILED(hr), !id) << "an identifier exactly on success";
        if (stored)
            *stored = utf8_of(id);
        return hr;
    }

    // Wraps GetProperties and checks that the array is set exactly on success. When got is given
    // and an array came back, it receives the properties as a map.
    HRESULT properties(const std::string& server, const std::string& ref,
                       std::map<std::string, std::string>* got = nullptr) {
        zentrik::safearray array;
        const HRESULT hr = support_->GetProperties(bstr_of(server).get(), bstr_of(ref).get(), array.put());
        EXPECT_EQ(FAILED(hr), !array);
        if (got && array)
            *got = properties_of(array.get());
        return hr;
    }

    // Members are destroyed in reverse order, so support_ and connector_ are released before
    // library_ unloads the manager.
    manager_library library_{REPOLINK_MANAGER_PATH};
    zentrik::com_ptr<IRepolinkConnector> connector_;
    zentrik::com_ptr<IRepolinkGwySupport> support_;
};

// Runs every save mode against the unversioned reference DB!1000, checking that the returned id
// and the stored properties match what save_mode_cases expects.
TEST_F(WebDavConnectorTest, ThreeSaveModesStoreWhatEachPromises) {
    const std::string pdf = file("converted.pdf", "%PDF-1.4 letter");
    const std::string ref = reference_json("7", "DB!1000", "DB");
    for (const save_mode_case& c : save_mode_cases()) {
        SCOPED_TRACE(c.stored);
        std::string stored;
        ASSERT_EQ(upload(c.mode, pdf, c.title, ref, &stored), S_OK);
        EXPECT_EQ(stored, c.stored);
        std::map<std::string, std::string> got;
        ASSERT_EQ(properties(store_url(), reference_json("7", c.stored, "DB"), &got), S_OK);
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(got[key], value) << key;
        // The size is the byte count of "%PDF-1.4 letter", which is 15.
        EXPECT_EQ(got["size"], "15");
        // The author recorded is the login from the netrc file.
        EXPECT_EQ(got["author"], "anna");  // the netrc login
        EXPECT_EQ(got["sha256"], platform::sha256_hex("%PDF-1.4 letter"));
        // Only the length of the creation stamp is checked, 20 characters.
        EXPECT_EQ(got["created"].size(), 20u);
        EXPECT_EQ(connector_->CloseDocument(bstr_of(stored).get(), 0), S_OK);  // a stored id closes with S_OK
    }
    // Uploading leaves the local source file as it was.
    EXPECT_EQ(read_whole_file(pdf), "%PDF-1.4 letter");
    // The first version is unchanged by the second; the latest is the second.
    std::map<std::string, std::string> first, latest;
    // Version 1 still has its docx extension and its Clients/7 folder, so adding a version does
    // not overwrite the one before it.
    ASSERT_EQ(properties(store_url(), reference_json("7", "DB!1000.1", "DB"), &first), S_OK);
    EXPECT_EQ(first["extension"], "docx");
    EXPECT_EQ(first["folder"], "Clients/7");
    // A reference without a version resolves to the latest version, here 2.
    ASSERT_EQ(properties(store_url(), ref, &latest), S_OK);
    EXPECT_EQ(latest["version"], "2");
    // The server holds exactly the layout others rely on.
    EXPECT_TRUE(std::filesystem::is_regular_file(store_folder() + "/DB/1000/2/Letter (signed).pdf"));
    EXPECT_TRUE(std::filesystem::is_regular_file(store_folder() + "/DB/1002/1/Letter.pdf"));
}

TEST_F(WebDavConnectorTest, OpenGivesAReadOnlyCacheCopyThatCloseRemoves) {
    const std::string ref = reference_json("7", "DB!1000", "DB");
    EXPECT_EQ(connector_->BeginSelection(0), S_OK);
    zentrik::bstr id;
    // The unversioned reference selects the only version there is, giving the id DB!1000.1.
    ASSERT_EQ(support_->SelectDocItem(bstr_of(store_url()).get(), bstr_of(ref).get(), id.put()), S_OK);
    ASSERT_EQ(utf8_of(id), "DB!1000.1");
    // A mode of 1 is refused with E_INVALIDARG; only OPEN_READONLY opens.
    EXPECT_EQ(support_->DocOpen(id.get(), 1), E_INVALIDARG);  // only read-only opens
    ASSERT_EQ(support_->DocOpen(id.get(), Repolink::OPEN_READONLY), S_OK);
    EXPECT_EQ(support_->DocOpen(id.get(), Repolink::OPEN_READONLY), S_OK);  // the same copy again

    zentrik::bstr path;
    ASSERT_EQ(connector_->GetLocalFileName(id.get(), path.put()), S_OK);
    const std::string local = utf8_of(path);
    // The copy lives under <cache>/zentrik/dms/ and keeps the document's title and extension as
    // its file name.
    EXPECT_TRUE(local.starts_with(cache() + "/zentrik/dms/")) << local;
    EXPECT_TRUE(local.ends_with("/Letter.docx")) << local;
    EXPECT_EQ(read_whole_file(local), "the letter");
    struct stat st {};
    ASSERT_EQ(::stat(local.c_str(), &st), 0);
    // Masking with 07777 keeps the special bits as well, so the mode must be exactly 0444,
    // read-only for everyone.
    EXPECT_EQ(st.st_mode & 07777, 0444u);

    // Closing deletes the copy. After that GetLocalFileName returns not_found and leaves the path
    // empty.
    ASSERT_EQ(connector_->CloseDocument(id.get(), 0), S_OK);
    EXPECT_FALSE(std::filesystem::exists(local));
    EXPECT_EQ(connector_->GetLocalFileName(id.get(), path.put()), not_found);
    EXPECT_FALSE(path);

    // A copy still open when the connector goes is removed with it.
    ASSERT_EQ(support_->DocOpen(id.get(), Repolink::OPEN_READONLY), S_OK);
    EXPECT_FALSE(std::filesystem::is_empty(cache() + "/zentrik/dms"));
    connector_.reset();
    support_.reset();
    library_.manager()->Uninitialize();
    EXPECT_TRUE(std::filesystem::is_empty(cache() + "/zentrik/dms"));
}

// Each case lacks one thing: the collection, the library XX, document 1005 or version 3. Each must
// give not_found from GetProperties, from SelectDocItem with no id, and from an upload in both
// modes with no stored id.
TEST_F(WebDavConnectorTest, MissingCollectionLibraryDocumentOrVersionIs80070002) {
    const std::string pdf = file("x.pdf", "x");
    const struct {
        const char* what;
        std::string server;
        std::string ref;
    } cases[] = {
        {"collection", server().http_url() + "/no-such-store", reference_json("7", "DB!1000", "DB")},
        {"library", store_url(), reference_json("7", "XX!1000", "XX")},
        {"document", store_url(), reference_json("7", "DB!1005", "DB")},
        {"version", store_url(), reference_json("7", "DB!1000.3", "DB")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(properties(c.server, c.ref), not_found);
        zentrik::bstr id;
        EXPECT_EQ(support_->SelectDocItem(bstr_of(c.server).get(), bstr_of(c.ref).get(), id.put()), not_found);
        EXPECT_FALSE(id);
        zentrik::bstr stored;
        for (const int32_t mode : {Repolink::SAVE_NEW_DOC_RELATED, Repolink::SAVE_NEW_VERSION}) {
            EXPECT_EQ(support_->DocUpload2Server(mode, bstr_of(pdf).get(), bstr_of(c.server).get(), nullptr, nullptr,
                                                 bstr_of(c.ref).get(), 0, stored.put()),
                      not_found);
            EXPECT_FALSE(stored);
        }
    }
    // Nothing was stored on the way.
    EXPECT_FALSE(std::filesystem::exists(store_folder() + "/DB/1001"));
    EXPECT_FALSE(std::filesystem::exists(store_folder() + "/DB/1000/2"));
    // DocOpen works only on ids that SelectDocItem returned in this session. This one exists on
    // the server but was never selected here, so it is not_found.
    EXPECT_EQ(support_->DocOpen(bstr_of("DB!1000.1").get(), Repolink::OPEN_READONLY), not_found);  // not selected
}

// Each way a connection can go wrong gives its own HRESULT and a reason
// in the diagnostics that names what to do, never the password.
TEST_F(WebDavConnectorTest, ConnectionFailuresGiveTheirHresultAndAClearReason) {
    // Takes connections (the kernel does, into its backlog) and never answers.
    const platform::unique_fd silent(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(silent.get(), reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::listen(silent.get(), 8), 0);
    ASSERT_EQ(::getsockname(silent.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
    const std::string silent_store = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/store";

    // The two environment variables send the connector's diagnostics to this file, which each case
    // reads.
    const std::string log_file = scratch() + "/diagnostics.log";
    ::setenv("VEXAL_LOG", "86", 1);
    ::setenv("VEXAL_LOG_FILE", log_file.c_str(), 1);
    const std::string ref = reference_json("7", "DB!1000.1", "DB");
    // Each case changes one thing in a working setup with arrange, then names the server to ask,
    // the HRESULT expected and a piece of text its log must contain.
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::string server;
        HRESULT expected;
        const char* reason;
    } cases[] = {
        {"wrong password", [&] { write_test_netrc(netrc(), "127.0.0.1", "not-the-password"); }, store_url(),
         E_ACCESSDENIED, "refused the login \"anna\""},
        {"missing netrc", [&] { std::filesystem::remove(netrc()); }, store_url(), E_ACCESSDENIED, "asks for a login"},
        {"netrc others can read", [&] { ::chmod(netrc().c_str(), 0644); }, store_url(), E_ACCESSDENIED, "chmod 600"},
        {"unknown certificate authority", [&] { delete_setting(u"WebDAVCAFile"); }, tls_store_url(), tls_failure,
         "WebDAVCAFile"},
        {"closed port", [] {}, "http://127.0.0.1:1/store", unreachable, "cannot be reached"},
        {"plain http to another computer", [] {}, "http://192.0.2.1/store", E_INVALIDARG, "use https"},
        {"a server that never answers", [] { set_number_setting(u"WebDAVTimeoutSeconds", 1); }, silent_store,
         HRESULT_FROM_WIN32(ERROR_TIMEOUT), "WebDAVTimeoutSeconds setting allows 1 s"},
        {"the right everything, over TLS", [] {}, tls_store_url(), S_OK, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The correct netrc, the certificate authority setting and the default timeout are
        // restored before every case, so no arrange step carries over into the next case.
        write_test_netrc(netrc(), "127.0.0.1");
        set_text_setting(u"WebDAVCAFile", server().ca_file());
        delete_setting(u"WebDAVTimeoutSeconds");
        // The diagnostics library keeps its file open: read only what this case adds.
        const size_t logged_before = read_whole_file(log_file).size();
        c.arrange();
        // A fresh manager each time: a connector keeps a store's connection.
        manager_library library(REPOLINK_MANAGER_PATH);
        const auto support = support_of(webdav_connector(library));
        zentrik::safearray array;
        EXPECT_EQ(support->GetProperties(bstr_of(c.server).get(), bstr_of(ref).get(), array.put()), c.expected);
        const std::string log = read_whole_file(log_file).substr(logged_before);
        // Only the last case, which is expected to succeed, has no reason to look for.
        if (c.reason) {
            EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        }
        // Neither the real password nor the wrong one may appear in any case's diagnostics.
        EXPECT_EQ(log.find(apache_dav::password), std::string::npos) << log;
        EXPECT_EQ(log.find("not-the-password"), std::string::npos) << log;
    }
    ::unsetenv("VEXAL_LOG");
    ::unsetenv("VEXAL_LOG_FILE");
}

}  // namespace
