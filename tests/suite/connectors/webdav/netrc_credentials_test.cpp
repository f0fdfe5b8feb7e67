/*
 * Tests the netrc reading behind the WebDAV login. find_credentials picks a login and password for
 * a host out of netrc text. read_credentials reads that text from a file and first checks the
 * file's mode and kind, and a missing file counts as having no credentials. netrc_path picks where
 * the file lives from XDG_CONFIG_HOME and HOME. The first test works on text alone, the next two
 * on files in a temp folder, and the last on environment variables.
 */
#include "suite/connectors/webdav/netrc_credentials.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/suite/RepolinkManager/store_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using webdav::dav_failure;

TEST(NetrcCredentials, TheFirstEntryForTheHostWins) {
    // The text mixes the forms a parser must get through: an entry spread over lines with a quoted
    // password, a second entry for the same host, a macdef whose body runs to the blank line and
    // holds a machine line, a login with an escaped quote plus an account token, and a closing
    // default.
    const std::string netrc =
        "# a comment is just words to netrc, so none here\n"
        "machine other.example.com login bob password b0b\n"
        "machine DMS.example.com\n  login anna\n  password \"pass word\"\n"
        "machine dms.example.com login late password l4te\n"
        "macdef init\ncd /\nmachine dms.example.com login hidden password h\n\n"
        "machine quoted.example.com login \"q\\\"uote\" password x account acct\n"
        "default login anonymous password guest\n";
    const struct {
        const char* host;
        const char* login;  // nullptr: no entry
        const char* password;
    } cases[] = {
        {"dms.example.com", "anna", "pass word"},      {"Dms.Example.Com", "anna", "pass word"},
        {"other.example.com", "bob", "b0b"},           {"quoted.example.com", "q\"uote", "x"},
        // "default" would hand its login to any server a link names.
        {"unknown.example.com", nullptr, nullptr},     {"127.0.0.1", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const auto found = webdav::find_credentials(netrc, c.host);
        if (!c.login) {
            EXPECT_FALSE(found.has_value());
            continue;
        }
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->login, c.login);
        EXPECT_EQ(found->password, c.password);
    }
    // A default placed first does not end the search: the later machine entry for "h" is still
    // found, giving "c".
    const auto after_default = webdav::find_credentials("default login a password b\nmachine h login c password d\n", "h");
    ASSERT_TRUE(after_default.has_value());
    EXPECT_EQ(after_default->login, "c");
    EXPECT_FALSE(webdav::find_credentials("machine a login x password y\n", "b").has_value());
    // Empty text, and text that names only other hosts, give no entry rather than an error.
    EXPECT_FALSE(webdav::find_credentials("", "a").has_value());
}

TEST(NetrcCredentials, AFileOthersMayReadOrChangeIsRefused) {
    temp_folder scratch("netrc");
    const std::string path = scratch.path() + "/webdav.netrc";
    write_file(path, "machine h login anna password s3cret\n");
    const struct {
        mode_t mode;
        bool accepted;
    } cases[] = {
        {0600, true}, {0400, true}, {0640, false}, {0644, false}, {0604, false}, {0620, false}, {0700, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        const auto read = webdav::read_credentials(path, "h");
        if (c.accepted) {
            ASSERT_TRUE(read.ok()) << read.error().text;
            ASSERT_TRUE(read.value().has_value());
            EXPECT_EQ(read.value()->login, "anna");
            continue;
        }
        // A refusal has kind access_denied, a text that names "chmod 600 <path>" as the remedy,
        // and never the password.
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().kind, dav_failure::access_denied);
        EXPECT_NE(read.error().text.find("chmod 600 " + path), std::string::npos) << read.error().text;
        EXPECT_EQ(read.error().text.find("s3cret"), std::string::npos);
    }
}

TEST(NetrcCredentials, AMissingFileMeansNoCredentialsAndALinkOrFolderIsRefused) {
    temp_folder scratch("netrc");
    // A missing file is a success with no value, not an error.
    const auto missing = webdav::read_credentials(scratch.path() + "/none", "h");
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing.value().has_value());

    const std::string real = scratch.path() + "/real";
    write_file(real, "machine h login anna password s3cret\n");
    ::chmod(real.c_str(), 0600);
    const std::string link = scratch.path() + "/link";
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    // Both a symbolic link and a folder are refused as access_denied.
    for (const std::string& path : {link, scratch.path()}) {
        SCOPED_TRACE(path);
        const auto read = webdav::read_credentials(path, "h");
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().kind, dav_failure::access_denied);
    }
}

// HOME is saved first and put back at the end, because the test overwrites it.
TEST(NetrcCredentials, ThePathFollowsTheConfigFolderRules) {
    const std::string home = ::getenv("HOME") ? ::getenv("HOME") : "";
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    // An absolute XDG_CONFIG_HOME gives <it>/zentrik/webdav.netrc.
    EXPECT_EQ(webdav::netrc_path(), "/cfg/zentrik/webdav.netrc");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
    ::setenv("HOME", "/home/anna", 1);
    // When XDG_CONFIG_HOME is not absolute, the path falls back to
    // $HOME/.config/zentrik/webdav.netrc.
    EXPECT_EQ(webdav::netrc_path(), "/home/anna/.config/zentrik/webdav.netrc");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", home.c_str(), 1);
}

}  // namespace
