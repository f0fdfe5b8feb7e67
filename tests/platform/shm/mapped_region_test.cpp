/*
 * Tests platform::mapped_region::open. create_or_open makes a file of the requested size, and
 * open_existing needs one already there. Two mappings of one file share their bytes. A missing
 * file, one shorter than the region, one that is not a regular file, a link, a file open to the
 * group or others, or one owned by another user is refused, each with its own errno. When the file
 * is truncated under a live mapping, the region reads as zeros and reports lost() instead of
 * faulting. A SIGBUS on an unrelated mapping still ends the process.
 */
#include "platform/shm/mapped_region.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"

namespace {

using platform::mapped_region;

class MappedRegion : public ::testing::Test {
protected:
    temp_folder folder_{"mapped-region"};
    const std::string dir_ = folder_.path();
};

TEST_F(MappedRegion, TwoMappingsOfOneFileShareTheirBytes) {
    const std::string path = dir_ + "/region";
    auto first = mapped_region::open(path, 8192, mapped_region::mode::create_or_open);
    ASSERT_TRUE(first.ok()) << first.error().text();
    EXPECT_TRUE(first.value().created());
    EXPECT_EQ(std::filesystem::file_size(path), 8192u);

    auto second = mapped_region::open(path, 8192, mapped_region::mode::open_existing);
    ASSERT_TRUE(second.ok()) << second.error().text();
    EXPECT_FALSE(second.value().created());
    // The last byte, offset 8191, written through one mapping is read back through the other.
    first.value().data()[8191] = 42;
    EXPECT_EQ(second.value().data()[8191], 42);
}

TEST_F(MappedRegion, AFileTooShortOrMissingIsNeverMapped) {
    std::ofstream(dir_ + "/short") << "only a few bytes";
    // Mode 0600 makes length the only fault: 16 bytes is less than the 4096 requested, giving
    // EINVAL.
    ASSERT_EQ(::chmod((dir_ + "/short").c_str(), 0600), 0);
    const struct {
        const char* name;
        std::string path;
        int code;
    } cases[] = {
        {"missing", dir_ + "/missing", ENOENT},
        {"shorter than the region", dir_ + "/short", EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto region = mapped_region::open(c.path, 4096, mapped_region::mode::open_existing);
        ASSERT_FALSE(region.ok());
        EXPECT_EQ(region.error().code, c.code);
    }
}

TEST_F(MappedRegion, OnlyAPrivateRegularFileOfThisUserIsMapped) {
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The link is dangling; following it in create_or_open would create target, which the final
    // check rules out.
    std::filesystem::create_symlink(dir_ + "/target", dir_ + "/link");
    const struct {
        const char* name;
        std::string path;
        mode_t mode;  // of a planted 4096-byte file; 0 for none
        int code;
    } cases[] = {
        {"readable by others", dir_ + "/0644", 0644, EPERM},
        {"readable by the group", dir_ + "/0640", 0640, EPERM},
        {"writable by others", dir_ + "/0602", 0602, EPERM},
        {"a FIFO", fifo, 0, EINVAL},
        {"a link", dir_ + "/link", 0, ELOOP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // chmod after writing sets the exact mode, whatever the umask applied at creation.
        if (c.mode != 0) {
            std::ofstream(c.path) << std::string(4096, 'x');
            ASSERT_EQ(::chmod(c.path.c_str(), c.mode), 0);
        }
        // Both modes must refuse every case with the same code.
        for (auto how : {mapped_region::mode::create_or_open, mapped_region::mode::open_existing}) {
            const auto region = mapped_region::open(c.path, 4096, how);
            ASSERT_FALSE(region.ok());
            EXPECT_EQ(region.error().code, c.code) << region.error().text();
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/target")) << "no file made through the link";
}

TEST_F(MappedRegion, AFileOfAnotherUserIsNotMapped) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    const std::string path = dir_ + "/planted";
    std::ofstream(path) << std::string(4096, 'x');
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    // Only root may change the owner; the 0600 mode leaves ownership as the only reason to refuse.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    const auto region = mapped_region::open(path, 4096, mapped_region::mode::open_existing);
    ASSERT_FALSE(region.ok());
    EXPECT_EQ(region.error().code, EPERM);
}

TEST_F(MappedRegion, AFileCutShortUnderTheMappingTurnsItIntoZerosInsteadOfKillingTheProcess) {
    const long page = ::sysconf(_SC_PAGESIZE);
    // Four pages, so the cuts can keep part of the mapping backed by the file.
    const std::size_t size = 4 * page;
    const struct {
        const char* name;
        off_t cut_to;
        std::size_t touched;  // offset read and written after the cut
    } cases[] = {
        {"cut to nothing", 0, 0},
        {"cut to half, touched past the end", 2 * page, size - 1},
        {"cut by one page, touched in the last byte", static_cast<off_t>(size - page), size - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_ + "/cut";
        // Removed first, so create_or_open makes a fresh file in every case.
        std::filesystem::remove(path);
        auto region = mapped_region::open(path, size, mapped_region::mode::create_or_open);
        ASSERT_TRUE(region.ok()) << region.error().text();
        // A second, uncut region checks that only the cut mapping is affected.
        auto other = mapped_region::open(dir_ + "/other", size, mapped_region::mode::create_or_open);
        ASSERT_TRUE(other.ok()) << other.error().text();
        std::fill(region.value().data(), region.value().data() + size, 7);
        other.value().data()[0] = 9;
        EXPECT_FALSE(region.value().lost());

        // Shrinks the file under the live mapping; touching pages past the new end would normally
        // raise SIGBUS.
        ASSERT_EQ(::truncate(path.c_str(), c.cut_to), 0);
        unsigned char* bytes = region.value().data();
        EXPECT_EQ(bytes[c.touched], 0);
        bytes[c.touched] = 1;  // writes go nowhere, but do not fault either
        EXPECT_TRUE(region.value().lost());
        // Checks the opposite end from the touched byte. For "cut by one page" (cut_to = 3 pages),
        // byte 0 was still backed by the file and held 7, yet it now reads 0.
        EXPECT_EQ(bytes[c.touched == 0 ? size - 1 : 0], 0) << "the whole mapping is zeros now, not a mix";
        EXPECT_EQ(std::filesystem::file_size(path), static_cast<std::uintmax_t>(c.cut_to)) << "the file is left alone";
        EXPECT_FALSE(other.value().lost());
        EXPECT_EQ(other.value().data()[0], 9);
    }
}

TEST_F(MappedRegion, ABusErrorElsewhereStillEndsTheProcess) {
    // The guard is installed by the first region, then a plain mapping of
    // ours is cut short and touched.
    const std::string guarded = dir_ + "/guarded";
    auto region = mapped_region::open(guarded, 4096, mapped_region::mode::create_or_open);
    ASSERT_TRUE(region.ok()) << region.error().text();
    const std::string plain = dir_ + "/plain";
    const int fd = ::open(plain.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 4096), 0);
    // volatile keeps the read inside EXPECT_EXIT from being optimized away.
    auto* bytes = static_cast<volatile unsigned char*>(::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    ::close(fd);
    ASSERT_NE(bytes, MAP_FAILED);
    ASSERT_EQ(::truncate(plain.c_str(), 0), 0);
    // EXPECT_EXIT runs the read in a child process, which must die of SIGBUS.
    EXPECT_EXIT((void)bytes[0], ::testing::KilledBySignal(SIGBUS), "");
}

}  // namespace
