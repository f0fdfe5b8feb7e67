#include "suite/RepolinkManager/local_dms/open_copies.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "tests/suite/RepolinkManager/store_fixture.h"
#include "tests/support/read_whole_file.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace local_dms;

class OpenCopiesTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_CACHE_HOME", cache_.path().c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_CACHE_HOME"); }

    // Puts another file where `path` is, made while the old one still
    // holds its inode (a file made after the removal may get it again).
    static void replace(const std::string& path) {
        write_file(path + ".new", "someone else's");
        std::filesystem::rename(path + ".new", path);
    }

    // A new cache copy "Letter.txt" holding `bytes`.
    static cache_copy copy_of(const std::string& bytes) {
        auto made = cache_copy::make("Letter.txt", [&](int fd, const std::string& path) -> store_result<void> {
            if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
                return store_error{failure_kind::failed, "write(" + path + ")"};
            return {};
        });
        EXPECT_TRUE(made.ok()) << made.error().text;
        return std::move(made.value());
    }

    temp_folder cache_{"open-copies"};
};

// What the next open finds after the copy's file was touched behind the
// connector's back: only the file made serves again; anything else is
// forgotten so a new copy is made, and a stranger's file is left alone.
TEST_F(OpenCopiesTest, OnlyTheCopyAsMadeServesAgain) {
    const struct {
        const char* name;
        std::function<void(const std::string& path)> meddle;
        bool serves;
        const char* dropped;  // what the failed removal says, "" for none
    } cases[] = {
        {"untouched", [](const std::string&) {}, true, ""},
        {"deleted", [](const std::string& path) { std::filesystem::remove(path); }, false, ""},
        {"replaced", replace, false, "is no longer the copy made there; left alone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open_copies copies;
        copies.select("/store", "DB!1000.1");
        copies.add("DB!1000.1", copy_of("the letter"));
        const std::string path = copies.find("DB!1000.1")->path();
        c.meddle(path);

        const auto reused = copies.reuse("DB!1000.1");
        EXPECT_EQ(reused.serves, c.serves);
        EXPECT_EQ(reused.dropped ? reused.dropped->text : "", *c.dropped ? path + " " + c.dropped : "");
        if (c.serves) {
            EXPECT_EQ(copies.find("DB!1000.1")->path(), path);
            continue;
        }
        EXPECT_EQ(copies.find("DB!1000.1"), nullptr);
        EXPECT_EQ(std::filesystem::exists(path), *c.dropped != '\0');
        if (*c.dropped) {
            EXPECT_EQ(read_whole_file(path), "someone else's");
        }
        copies.add("DB!1000.1", copy_of("the letter"));
        EXPECT_NE(copies.find("DB!1000.1")->path(), path);
        EXPECT_TRUE(copies.close("DB!1000.1").ok());
    }
}

// One id in two stores: two copies, each reached through the store the id
// was last selected in. Closing what is not open is no error; what cannot
// be removed at the end is handed back, one failure per copy.
TEST_F(OpenCopiesTest, AnIdMeansTheStoreItWasLastSelectedIn) {
    open_copies copies;
    EXPECT_TRUE(copies.close("DB!1000.1").ok());  // never selected
    EXPECT_FALSE(copies.store_of("DB!1000.1"));
    EXPECT_FALSE(copies.reuse("DB!1000.1").serves);
    copies.add("DB!1000.1", copy_of("nowhere"));  // no store to belong to: removed at once
    EXPECT_TRUE(std::filesystem::is_empty(cache_.path() + "/zentrik/dms"));

    copies.select("/first", "DB!1000.1");
    copies.add("DB!1000.1", copy_of("first"));
    const std::string first = copies.find("DB!1000.1")->path();
    copies.select("/second", "DB!1000.1");
    EXPECT_EQ(copies.store_of("DB!1000.1"), "/second");
    EXPECT_EQ(copies.find("DB!1000.1"), nullptr);
    EXPECT_FALSE(copies.reuse("DB!1000.1").serves);
    copies.add("DB!1000.1", copy_of("second"));
    const std::string second = copies.find("DB!1000.1")->path();
    EXPECT_NE(second, first);

    EXPECT_TRUE(copies.close("DB!1000.1").ok());
    EXPECT_FALSE(std::filesystem::exists(second));
    EXPECT_TRUE(copies.close("DB!1000.1").ok());  // already closed
    copies.select("/first", "DB!1000.1");
    ASSERT_NE(copies.find("DB!1000.1"), nullptr);
    EXPECT_EQ(read_whole_file(copies.find("DB!1000.1")->path()), "first");

    copies.select("/first", "DB!1001.1");
    copies.add("DB!1001.1", copy_of("another"));
    const std::string other = copies.find("DB!1001.1")->path();
    replace(other);
    const auto failures = copies.close_all();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].text, other + " is no longer the copy made there; left alone");
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(read_whole_file(other), "someone else's");
    EXPECT_EQ(copies.find("DB!1000.1"), nullptr);
    EXPECT_EQ(copies.find("DB!1001.1"), nullptr);
}

}  // namespace
