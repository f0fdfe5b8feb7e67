// The connector and zdms against a WebDAV server that is not ours: a small
// Python server on 127.0.0.1 that logs every request's Authorization
// header. The login of the credentials file goes only to the collections
// the user listed; a download ends where the server's announcement ends.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "platform/registry/registry_value.h"
#include "tests/suite/connectors/webdav/webdav_connector_of.h"
#include "tests/support/apache_dav/apache_dav.h"
#include "tests/support/program_run.h"
#include "tests/support/read_lines.h"
#include "tests/support/run_captured.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace {

constexpr HRESULT invalid_data = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
constexpr char untrusted[] = "is not one of your WebDAV servers; if you trust it, list it under WebDAVServers";

// The Python server, started for one test with `options`.
class dav_peer {
public:
    dav_peer(const std::string& log, std::vector<std::string> options) : log_(log) {
        options.insert(options.begin(), {"/usr/bin/python3", DAV_PEER_PATH, "--log", log});
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry)
            environment.emplace_back(*entry);
        run_ = std::make_unique<program_run>(options, environment);
        port_ = run_->next_output_line();
    }
    ~dav_peer() { run_->send_signal(SIGTERM); }

    bool running() const { return !port_.empty(); }
    std::string store() const { return "http://127.0.0.1:" + port_ + "/dav"; }
    std::string server() const { return "http://127.0.0.1:" + port_; }
    // "METHOD PATH AUTHORIZATION" per request, "-" for none.
    std::vector<std::string> requests() const { return read_lines(log_); }

private:
    std::string log_;
    std::unique_ptr<program_run> run_;
    std::string port_;
};

class DavPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", (scratch_.path() + "/config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", cache().c_str(), 1);
        ::setenv("ZENTRIK_REGISTRY_DIR", (scratch_.path() + "/registry").c_str(), 1);
        std::filesystem::create_directories(scratch_.path() + "/config/zentrik");
    }
    void TearDown() override {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "ZENTRIK_REGISTRY_DIR"})
            ::unsetenv(name);
    }

    captured_run zdms(std::vector<std::string> args) {
        args.insert(args.begin(), ZDMS_PATH);
        return run_captured(std::move(args), scratch_.path());
    }

    void write_netrc(const std::string& text) const {
        const std::string path = scratch_.path() + "/config/zentrik/webdav.netrc";
        std::ofstream(path) << text;
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }

    static void list_servers(const std::vector<std::string>& urls) {
        std::vector<std::u16string> texts;
        for (const std::string& url : urls)
            texts.push_back(platform::to_utf16(url));
        auto key = platform::registry_key::create(platform::registry_hive::current_user, u"Software\\Zentrik\\PDF\\V1");
        ASSERT_TRUE(key.ok());
        ASSERT_TRUE(key.value().set_value(u"WebDAVServers", platform::multi_text_value(texts)).ok());
    }

    std::string cache() const { return scratch_.path() + "/cache"; }
    std::string path(const std::string& name) const { return scratch_.path() + "/" + name; }

    // The regular files anywhere in the cache.
    std::vector<std::string> cached_files() const {
        std::vector<std::string> files;
        if (!std::filesystem::exists(cache()))
            return files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(cache()))
            if (entry.is_regular_file())
                files.push_back(entry.path().string());
        return files;
    }

    temp_folder scratch_{"dav-peer"};
};

TEST_F(DavPeerTest, TheLoginGoesOnlyToTheCollectionsTheUserListed) {
    const std::string login = std::string(apache_dav::login) + ":" + apache_dav::password;
    const std::string sent = "Basic YW5uYTpzM2NyZXQ=";  // anna:s3cret
    const struct {
        const char* name;
        const char* netrc;
        std::vector<std::string> listed;  // "STORE" and "SERVER" stand for the peer's
        bool carries_login;
    } cases[] = {
        {"a default entry, nothing listed", "default login anna password s3cret\n", {}, false},
        {"a machine entry, nothing listed", "machine 127.0.0.1 login anna password s3cret\n", {}, false},
        {"a default entry, the store listed", "default login anna password s3cret\n", {"STORE"}, false},
        {"a machine entry, a sibling listed", "machine 127.0.0.1 login anna password s3cret\n",
         {"SERVER/da", "SERVER/dav2", "SERVER/dav/DB"}, false},
        {"a machine entry, another port listed", "machine 127.0.0.1 login anna password s3cret\n",
         {"http://127.0.0.1:1/dav", "https://127.0.0.1/dav"}, false},
        {"a machine entry, the store listed", "machine 127.0.0.1 login anna password s3cret\n", {"STORE"}, true},
        {"a machine entry, the server listed", "machine 127.0.0.1 login anna password s3cret\n", {"SERVER/"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const dav_peer peer(path(std::string("requests-") + std::to_string(&c - cases)), {"--login", login});
        ASSERT_TRUE(peer.running());
        write_netrc(c.netrc);
        std::vector<std::string> listed;
        for (std::string url : c.listed)
            listed.push_back(url == "STORE" ? peer.store() : url.starts_with("SERVER") ? peer.server() + url.substr(6) : url);
        list_servers(listed);

        const captured_run run = zdms({"list", peer.store()});
        const std::vector<std::string> requests = peer.requests();
        ASSERT_FALSE(requests.empty());
        for (const std::string& request : requests)
            EXPECT_EQ(request.ends_with(" " + sent), c.carries_login) << request;
        if (c.carries_login) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, "DB!1000.1\tLetter.pdf\n");
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err.find("s3cret"), std::string::npos) << run.err;
            if (c.listed.empty()) {
                EXPECT_NE(run.err.find("the server " + peer.store() + " " + untrusted + " (zdms trust " +
                                       peer.store() + ")"),
                          std::string::npos)
                    << run.err;
            }
        }
    }
}

TEST_F(DavPeerTest, ZdmsTrustListsACollectionAndShowsTheList) {
    const dav_peer peer(path("requests"), {"--login", std::string(apache_dav::login) + ":" + apache_dav::password});
    ASSERT_TRUE(peer.running());
    write_netrc("machine 127.0.0.1 login anna password s3cret\n");
    EXPECT_EQ(zdms({"list", peer.store()}).status, 1);
    EXPECT_EQ(zdms({"trust"}).out, "");

    EXPECT_EQ(zdms({"trust", peer.store() + "/"}).status, 0);
    EXPECT_EQ(zdms({"trust", peer.store()}).status, 0);  // listed once only
    EXPECT_EQ(zdms({"trust", "/srv/dms"}).status, 1);
    EXPECT_EQ(zdms({"trust"}).out, peer.store() + "\n");
    const captured_run listed = zdms({"list", peer.store()});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_TRUE(peer.requests().back().ends_with(" Basic YW5uYTpzM2NyZXQ=")) << peer.requests().back();
}

TEST_F(DavPeerTest, ADownloadEndsAtTheAnnouncedSizeOrItsHashAndLeavesNothing) {
    const struct {
        const char* option;
        const char* reason;
    } cases[] = {
        {"--endless", "the server sent more than it announced"},
        {"--damaged", "the server's copy of Letter.pdf is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const dav_peer peer(path("requests"), {c.option});
        ASSERT_TRUE(peer.running());
        {
            manager_library library(REPOLINK_MANAGER_PATH);
            const auto connector = webdav_connector(library);
            ASSERT_TRUE(connector);
            const auto support = support_of(connector);
            zentrik::bstr id;
            ASSERT_EQ(support->SelectDocItem(bstr_of(peer.store()).get(),
                                             bstr_of(reference_json("7", "DB!1000.1", "DB")).get(), id.put()),
                      S_OK);
            EXPECT_EQ(support->DocOpen(id.get(), Repolink::OPEN_READONLY), invalid_data);
            EXPECT_EQ(cached_files(), std::vector<std::string>());
        }
        const captured_run exported = zdms({"export", peer.store(), "DB!1000.1", path("Letter.pdf")});
        EXPECT_EQ(exported.status, 1);
        EXPECT_NE(exported.err.find(c.reason), std::string::npos) << exported.err;
        EXPECT_FALSE(std::filesystem::exists(path("Letter.pdf")));
    }
}

}  // namespace
