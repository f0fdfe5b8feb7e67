#pragma once

// For the WebDAV tests: one real Apache for the whole test program, and
// for each test a collection of its own on it, with private settings: a
// netrc file with the test login (XDG_CONFIG_HOME), a DMS cache
// (XDG_CACHE_HOME) and a registry (ZENTRIK_REGISTRY_DIR) whose
// "WebDAVCAFile" trusts the test's certificate authority and whose
// "WebDAVServers" lists the server.

#include <stdlib.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "platform/registry/registry_value.h"
#include "platform/text/utf.h"
#include "tests/support/apache_dav/apache_dav.h"
#include "tests/support/temp_folder.h"

// The server lives from before the first test to after the last, and is
// stopped by gtest rather than at exit: by then the waits it needs to stop
// could no longer run.
class dav_server_environment : public ::testing::Environment {
public:
    void SetUp() override {
        folder_ = std::make_unique<temp_folder>("apache");
        server_ = std::make_unique<apache_dav>(folder_->path());
    }
    void TearDown() override {
        server_.reset();
        folder_.reset();
    }
    apache_dav& server() const { return *server_; }

private:
    std::unique_ptr<temp_folder> folder_;
    std::unique_ptr<apache_dav> server_;
};

inline dav_server_environment* const dav_environment =
    static_cast<dav_server_environment*>(::testing::AddGlobalTestEnvironment(new dav_server_environment));

class DavServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server().running()) << server().reason();
        ::setenv("XDG_CONFIG_HOME", (scratch_.path() + "/config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", cache().c_str(), 1);
        ::setenv("ZENTRIK_REGISTRY_DIR", (scratch_.path() + "/registry").c_str(), 1);
        write_test_netrc(netrc(), "127.0.0.1");
        set_text_setting(u"WebDAVCAFile", server().ca_file());
        list_servers({server().http_url(), server().https_url()});
    }
    void TearDown() override {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "ZENTRIK_REGISTRY_DIR"})
            ::unsetenv(name);
    }

    static apache_dav& server() { return dav_environment->server(); }

    // This test's collection (not made yet), plain http or https.
    std::string store_url() const { return server().http_url() + "/" + name_; }
    std::string tls_store_url() const { return server().https_url() + "/" + name_; }
    // Where the server keeps that collection's files.
    std::string store_folder() const { return server().document_root() + "/" + name_; }

    std::string netrc() const { return scratch_.path() + "/config/zentrik/webdav.netrc"; }
    std::string cache() const { return scratch_.path() + "/cache"; }
    const std::string& scratch() const { return scratch_.path(); }

    // A file `name` with `bytes` in the scratch folder; returns its path.
    std::string file(const std::string& name, const std::string& bytes) const {
        const std::string path = scratch_.path() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    static void set_text_setting(const char16_t* name, const std::string& value) {
        auto key = platform::registry_key::create(platform::registry_hive::current_user, u"Software\\Zentrik\\PDF\\V1");
        ASSERT_TRUE(key.ok()) << key.error().text();
        ASSERT_TRUE(key.value().set_value(name, platform::text_value(platform::to_utf16(value))).ok());
    }
    // The collections the login may go to (the user's "WebDAVServers").
    static void list_servers(const std::vector<std::string>& urls) {
        std::vector<std::u16string> texts;
        for (const std::string& url : urls)
            texts.push_back(platform::to_utf16(url));
        auto key = platform::registry_key::create(platform::registry_hive::current_user, u"Software\\Zentrik\\PDF\\V1");
        ASSERT_TRUE(key.ok()) << key.error().text();
        ASSERT_TRUE(key.value().set_value(u"WebDAVServers", platform::multi_text_value(texts)).ok());
    }
    static void set_number_setting(const char16_t* name, uint32_t value) {
        auto key = platform::registry_key::create(platform::registry_hive::current_user, u"Software\\Zentrik\\PDF\\V1");
        ASSERT_TRUE(key.ok()) << key.error().text();
        ASSERT_TRUE(key.value().set_value(name, platform::dword_value(value)).ok());
    }
    static void delete_setting(const char16_t* name) {
        auto key = platform::registry_key::open(platform::registry_hive::current_user, u"Software\\Zentrik\\PDF\\V1");
        if (key.ok())
            (void)key.value().delete_value(name);
    }

private:
    temp_folder scratch_{"webdav"};
    // The scratch folder's unique name also names the collection.
    std::string name_ = scratch_.path().substr(scratch_.path().rfind('/') + 1);
};
