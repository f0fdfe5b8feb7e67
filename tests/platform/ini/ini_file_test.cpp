/*
 * Tests platform::ini_file. parse turns raw bytes into sections of key/value pairs, accepting
 * UTF-8 with or without a byte-order mark and UTF-16LE with one. string() returns a value trimmed
 * and stripped of one pair of matching quotes, or the given fallback. unsigned_number() reads the
 * leading digits into 32 bits. read() loads a file from disk up to a byte limit and fails with an
 * errno-style code and the path in its text for missing files, folders, FIFOs, endless devices and
 * files over the limit.
 */
#include "platform/ini/ini_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/text/utf.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf16le_file.h"

namespace {

TEST(IniFile, LooksUpValuesLikeThePrivateProfileFunctions) {
    // An expected value of "(missing)" means lookup fell through to the fallback passed at the
    // call below, so the key counted as absent.
    const struct {
        const char* name;
        std::string bytes;
        std::u16string section;
        std::u16string key;
        std::u16string value;
    } cases[] = {
        {"plain value", "[Files]\nFile1=/tmp/a.pdf\n", u"Files", u"File1", u"/tmp/a.pdf"},
        {"names without regard to case", "[FILES]\nfile1=/tmp/a.pdf\n", u"Files", u"FILE1", u"/tmp/a.pdf"},
        {"names and value trimmed", "  [ Files ]  \r\n\t File1 \t=  /tmp/a b.pdf \t\r\n", u"Files", u"File1",
         u"/tmp/a b.pdf"},
        {"inner tab kept", "[Files]\nFile1=/tmp/a\tb.pdf\n", u"Files", u"File1", u"/tmp/a\tb.pdf"},
        {"double quotes removed", "[Files]\nFile1=\"/tmp/a b.pdf\"\n", u"Files", u"File1", u"/tmp/a b.pdf"},
        {"single quotes removed", "[Files]\nFile1='/tmp/a.pdf'\n", u"Files", u"File1", u"/tmp/a.pdf"},
        {"unpaired quote kept", "[Files]\nFile1=\"/tmp/a.pdf\n", u"Files", u"File1", u"\"/tmp/a.pdf"},
        {"only the first '=' splits", "[Files]\nFile1=/tmp/a=b.pdf\n", u"Files", u"File1", u"/tmp/a=b.pdf"},
        {"key of another section", "[Other]\nFile1=/tmp/x\n[Files]\nFile1=/tmp/a\n", u"Files", u"File1", u"/tmp/a"},
        {"first key of a name wins", "[Files]\nFile1=/tmp/a\nFILE1=/tmp/b\n", u"Files", u"File1", u"/tmp/a"},
        {"first section of a name counts", "[Files]\nFile1=/tmp/a\n[files]\nFile2=/tmp/b\n", u"Files", u"File2",
         u"(missing)"},
        {"missing key", "[Files]\nFile1=/tmp/a\n", u"Files", u"File2", u"(missing)"},
        {"missing section", "[Other]\nFile1=/tmp/a\n", u"Files", u"File1", u"(missing)"},
        {"key before any section", "File1=/tmp/a\n[Files]\n", u"Files", u"File1", u"(missing)"},
        {"comment line", "[Files]\n;File1=/tmp/a\n", u"Files", u";File1", u"(missing)"},
        {"line without '='", "[Files]\nFile1\n", u"Files", u"File1", u"(missing)"},
        {"empty value", "[Files]\nFile1=\n", u"Files", u"File1", u""},
        {"old Mac line ends", "[Files]\rFile1=/tmp/a\rFile2=/tmp/b", u"Files", u"File2", u"/tmp/b"},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF[Files]\nFile1=/tmp/\xC3\xA4.pdf\n", u"Files", u"File1",
         u"/tmp/ä.pdf"},
        {"UTF-8 without byte-order mark", "[Files]\nFile1=/tmp/\xE6\x97\xA5.pdf\n", u"Files", u"File1", u"/tmp/日.pdf"},
        {"UTF-16LE with byte-order mark", utf16le_with_bom(u"[Files]\r\nFile1=/tmp/日 ä.pdf\r\n"), u"Files", u"File1",
         u"/tmp/日 ä.pdf"},
        {"UTF-16LE names without regard to case", utf16le_with_bom(u"[ÄRA]\r\nSCHLÜSSEL=1\r\n"), u"ära", u"schlüssel",
         u"1"},
        {"empty file", "", u"Files", u"File1", u"(missing)"},
        {"only a byte-order mark", "\xFF\xFE", u"Files", u"File1", u"(missing)"},
    };
    // SCOPED_TRACE tags any failure with the case name, because one loop checks every row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ini = platform::ini_file::parse(c.bytes);
        EXPECT_EQ(ini.string(c.section, c.key, u"(missing)"), c.value);
    }
}

// Read as 32-bit unsigned: 4294967297 is 2^32 + 1 and wraps to 1, while "-1" gives 0 rather than
// wrapping. "abc" also gives 0, yet an empty value gives the fallback 99 just as a missing key
// does.
TEST(IniFile, ReadsUnsignedNumbersLikeThePlatformIntegerRead) {
    const struct {
        const char* name;
        std::string line;
        unsigned int number;
    } cases[] = {
        {"plain", "FileCount=3", 3},
        {"zero", "FileCount=0", 0},
        {"trailing text ignored", "FileCount=12abc", 12},
        {"no digits", "FileCount=abc", 0},
        {"quoted", "FileCount=\"7\"", 7},
        {"plus sign", "FileCount=+4", 4},
        {"negative gives zero", "FileCount=-1", 0},
        {"largest", "FileCount=4294967295", 4294967295u},
        {"wraps beyond 32 bits", "FileCount=4294967297", 1},
        {"empty value gives the fallback", "FileCount=", 99},
        {"missing key gives the fallback", "Other=5", 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case supplies only its key line; it is wrapped in a [Files] section here.
        const auto ini = platform::ini_file::parse("[Files]\n" + c.line + "\n");
        EXPECT_EQ(ini.unsigned_number(u"Files", u"FileCount", 99), c.number);
    }
}

// dir_ is declared after folder_, so folder_ is built first and dir_ can copy its path.
class IniFileRead : public ::testing::Test {
protected:
    temp_folder folder_{"ini"};
    const std::string dir_ = folder_.path();
};

// File1 holds a byte that is not valid UTF-8 and File2 the same character as a valid two-byte
// sequence; both lookups still succeed.
TEST(IniFile, BytesThatAreNotUtf8StayRecognisableInTheirValue) {
    const auto ini = platform::ini_file::parse("[Files]\nFile1=/scans/caf\xE9.pdf\nFile2=/scans/caf\xC3\xA9.pdf\n");
    const std::u16string latin1 = ini.string(u"Files", u"File1", u"");
    // The stray byte survives as a single code unit that leaves the text ill-formed, so it can
    // still be told apart from real text.
    EXPECT_EQ(latin1, u"/scans/caf\xDCE9.pdf");
    EXPECT_FALSE(platform::is_well_formed(latin1));
    EXPECT_EQ(ini.string(u"Files", u"File2", u""), u"/scans/caf\u00E9.pdf");
}

TEST_F(IniFileRead, ReadsAFileFromDisk) {
    const std::string path = dir_ + "/scan.ini";
    std::ofstream(path, std::ios::binary) << utf16le_with_bom(u"[Files]\r\nFileCount=2\r\n");

    // 1 << 20 is a 1 MiB limit, far above this small file.
    const auto ini = platform::ini_file::read(path, 1 << 20);
    ASSERT_TRUE(ini.ok()) << ini.error().text();
    EXPECT_EQ(ini.value().unsigned_number(u"Files", u"FileCount", 0), 2u);
}

TEST_F(IniFileRead, UnreadableFileIsAnError) {
    const std::string fifo = dir_ + "/fifo.ini";
    // A FIFO with no writer and a link to /dev/zero are both expected to fail with EINVAL, not to
    // block or read without end.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir_ + "/zero.ini");
    const std::string large = dir_ + "/large.ini";
    std::ofstream(large) << "[Files]\n";
    // 100000 bytes is over the 65536 limit used below, so read must answer EFBIG.
    std::filesystem::resize_file(large, 100000);  // sparse: costs no disk
    const struct {
        const char* name;
        std::string path;
        int code;
    } cases[] = {
        {"missing file", dir_ + "/missing.ini", ENOENT},
        {"a folder", dir_, EISDIR},
        {"a FIFO nobody writes", fifo, EINVAL},
        {"an endless device through a link", dir_ + "/zero.ini", EINVAL},
        {"larger than the limit", large, EFBIG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ini = platform::ini_file::read(c.path, 65536);
        ASSERT_FALSE(ini.ok());
        EXPECT_EQ(ini.error().code, c.code);
        // Each error text must name the path it failed on.
        EXPECT_NE(ini.error().text().find(c.path), std::string::npos);
    }
}

}  // namespace
