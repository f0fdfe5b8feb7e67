/*
 * Tests CConvUtils::GetTempOutputName, which writes into a caller's char16_t buffer a new path
 * inside a private per-user folder under TMPDIR, named by a fixed prefix plus the effective uid.
 * TMPDIR points at a folder with a blank and capitals beneath a temp_folder, so paths are checked
 * exactly as given. The name is reserved but not created: the tests check that the file is absent,
 * that the folder's mode is 0700, that an output which would not fit leaves the buffer untouched,
 * and that a symlink in the folder's place is never followed.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "ConvUtils/CConvUtils.h"
#include "platform/folder/private_folder.h"
#include "platform/text/utf.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class TempOutputName : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TMPDIR", tmpdir_.c_str(), 1);
        // The trailing slash lets the prefix check on a made path also cover the separator after
        // the folder.
        temp_ = tmpdir_ + "/zentrik-" + std::to_string(::geteuid()) + "/";
    }
    void TearDown() override { ::unsetenv("TMPDIR"); }

    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temp_))
            names.push_back(entry.path().filename());
        return names;
    }

    // Declared before tmpdir_ because members initialize in declaration order and tmpdir_ reads
    // folder_.path().
    temp_folder folder_{"Temp-Output-Name"};  // capitals in the folder stay
    const std::string tmpdir_ = folder_.path() + "/My Tmp";
    std::string temp_;
};

// The buffer's current text decides the extension: .OXPS, .Xps and .PDF keep their case, any other
// extension becomes .pdf, and a path with no dot gets none. The last dot is searched across the
// whole path, so "/a.b/README" counts as having an extension. The stem is ss_ followed by
// lowercase hex digits.
TEST_F(TempOutputName, MakesALowerCaseNameWithTheKeptExtensionInThePrivateFolder) {
    const struct {
        const char* name;
        std::u16string given;
        std::u16string extension;
    } cases[] = {
        {"empty buffer", u"", u".pdf"},
        {"OXPS keeps its case", u"Report.OXPS", u".OXPS"},
        {"xps", u"/docs/a.Xps", u".Xps"},
        {"pdf", u"x.PDF", u".PDF"},
        {"any other becomes pdf", u"notes.txt", u".pdf"},
        {"no dot: no extension", u"README", u""},
        {"the last dot counts, even in a folder", u"/a.b/README", u".pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char16_t buffer[260] = {};
        std::copy(c.given.begin(), c.given.end(), buffer);
        ASSERT_TRUE(CConvUtils::GetTempOutputName(buffer, 260));
        const std::string made = platform::to_utf8(buffer);

        ASSERT_TRUE(made.starts_with(temp_)) << made;
        const std::string name = made.substr(temp_.size());
        const std::string extension = platform::to_utf8(c.extension);
        ASSERT_TRUE(name.ends_with(extension)) << name;
        const std::string stem = name.substr(0, name.size() - extension.size());
        EXPECT_TRUE(stem.starts_with("ss_")) << stem;
        // Starting the search at index 3 skips the ss_ prefix.
        EXPECT_EQ(stem.find_first_not_of("0123456789abcdef", 3), std::string::npos) << stem;
        EXPECT_FALSE(fs::exists(made));
    }
    EXPECT_TRUE(files().empty()) << "left behind: " << files().front();

    struct stat st {};
    ASSERT_EQ(::lstat(temp_.c_str(), &st), 0);
    // lstat looks at the folder itself rather than a link target; only the owner may read, write
    // and enter it.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(TempOutputName, EveryCallGivesAnotherName) {
    std::set<std::u16string> names;
    for (int i = 0; i < 200; ++i) {
        char16_t buffer[260] = {};
        ASSERT_TRUE(CConvUtils::GetTempOutputName(buffer, 260));
        names.insert(buffer);
        // Each name is created as a file before the next call, so any repeat would hit a taken
        // name; the set must still reach 200.
        std::ofstream(platform::to_utf8(buffer));  // taken, as a caller would take it
    }
    EXPECT_EQ(names.size(), 200u);
}

TEST_F(TempOutputName, ANameThatWouldNotFitIsNotCut) {
    char16_t buffer[260] = u"";
    // Folder, ss_, 8 hex digits and ".pdf" fill too_small exactly, leaving no unit for the
    // terminator, so the call fails with the buffer still empty and no file made.
    const uint32_t too_small = static_cast<uint32_t>(temp_.size() + 3 + 8 + 4);  // no room for the terminator
    EXPECT_FALSE(CConvUtils::GetTempOutputName(buffer, too_small));
    EXPECT_EQ(std::u16string(buffer), u"");
    EXPECT_TRUE(files().empty());
}

// With a directory symlink in the private folder's place and XDG_RUNTIME_DIR unset, the name goes
// into a folder whose path is the link's path plus a dash, and the link's target stays empty. A
// TMPDIR of more than 250 characters leaves no room in 260 units, so the call fails.
TEST_F(TempOutputName, NeverFollowsALinkInPlaceOfTheFolderAndRefusesOneTooLong) {
    fs::create_directories(tmpdir_);
    const std::string elsewhere = folder_.path() + "/elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, temp_.substr(0, temp_.size() - 1));
    ::unsetenv("XDG_RUNTIME_DIR");
    char16_t buffer[260] = {};
    // The name is made in a private folder beside the link instead.
    EXPECT_TRUE(CConvUtils::GetTempOutputName(buffer, 260));
    const std::string name = platform::to_utf8(buffer);
    EXPECT_EQ(name.rfind(temp_.substr(0, temp_.size() - 1) + "-", 0), 0u) << name;
    EXPECT_TRUE(fs::is_empty(elsewhere));

    ::setenv("TMPDIR", (folder_.path() + "/" + std::string(250, 'd')).c_str(), 1);
    EXPECT_FALSE(CConvUtils::GetTempOutputName(buffer, 260));
}

}  // namespace
