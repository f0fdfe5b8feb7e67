/*
 * Tests ring_reader on a header and a ring held in the test's own memory, with rows laid in byte
 * by byte as a writer would. It checks that rows are read wherever they straddle the ring's end,
 * that consuming zeroes their bytes and moves read_offset, that rows not yet valid leave ring and
 * offsets untouched, that room is handed back in batches, and that a read offset no row can start
 * at is refused without touching memory past the ring.
 */
#include "tracyard/ring/ring_reader.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "tracyard/ring/ring_layout.h"

namespace {

using tracyard::ring_reader;
using tracyard::ring_size;

// A header and a ring in plain memory, filled byte by byte the way a
// writer would, wrapping at the end.
class RingReaderTest : public ::testing::Test {
protected:
    RingReaderTest() : header_(tracyard::header_size), ring_(ring_size) {}

    void put_u32(std::uint32_t at, std::uint32_t value) {
        // Little-endian, each byte wrapped at ring_size, so a word may lie in two parts around the
        // end.
        for (int i = 0; i < 4; ++i)
            ring_[(at + i) % ring_size] = static_cast<unsigned char>(value >> (8 * i));
    }

    // A row at `at` of `length` bytes holding `text` and its NUL.
    void put_row(std::uint32_t at, std::uint32_t length, std::int32_t sequence, std::u16string_view text) {
        // Sequence at +4, instance 77 at +8, text from +12, and the length at +0 last, as a writer
        // publishes; no NUL is written, so the ring must be zero beforehand.
        put_u32(at + 4, static_cast<std::uint32_t>(sequence));
        put_u32(at + 8, 77);
        for (std::size_t i = 0; i < text.size(); ++i) {
            ring_[(at + 12 + 2 * i) % ring_size] = static_cast<unsigned char>(text[i] & 0xFF);
            ring_[(at + 13 + 2 * i) % ring_size] = static_cast<unsigned char>(text[i] >> 8);
        }
        put_u32(at, length);
    }

    void set_offsets(std::uint32_t read, std::uint32_t write) {
        tracyard::word_at(header_.data(), tracyard::read_offset_offset).store(read);
        tracyard::word_at(header_.data(), tracyard::write_offset_offset).store(write);
    }
    std::uint32_t read_offset() { return tracyard::word_at(header_.data(), tracyard::read_offset_offset).load(); }

    bool ring_all_zero() const {
        return std::all_of(ring_.begin(), ring_.end(), [](unsigned char b) { return b == 0; });
    }

    std::vector<unsigned char> header_;
    std::vector<unsigned char> ring_;
};

TEST_F(RingReaderTest, ReadsRowsAnywhereInTheRingAndLeavesOnlyZeros) {
    const struct {
        const char* name;
        std::uint32_t at;
        std::uint32_t length;
        std::u16string text;
        std::uint32_t next;
    } cases[] = {
        {"at the start", 0, 32, u"row one\n", 32},
        {"text split: 4 bytes at the end, 24 from 0", ring_size - 16, 40, u"abcdefghijklm", 24},
        {"header in the last 12 bytes, text at 0", ring_size - 12, 24, u"xyzw\n", 12},
        {"instance word at offset 0", ring_size - 8, 20, u"ab\n", 12},
        {"sequence and instance words after the end", ring_size - 4, 20, u"ab\n", 16},
        {"even length that is no multiple of 4", 100, 18, u"a\n", 118},
        {"length word in two halves around the end", ring_size - 2, 18, u"a\n", 16},
        {"row ending exactly at the end", ring_size - 20, 20, u"ab\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(ring_.begin(), ring_.end(), 0);
        put_row(c.at, c.length, 42, c.text);
        // write_offset lies 8 bytes past the row, so after consume the next peek meets a zero
        // length word and reports unpublished rather than empty.
        set_offsets(c.at, (c.at + c.length + 8) % ring_size);

        ring_reader reader(header_.data(), ring_.data());
        tracyard::ring_row row;
        ASSERT_EQ(reader.peek(row), ring_reader::status::ready);
        EXPECT_EQ(row.sequence, 42);
        EXPECT_EQ(row.instance, 77u);
        EXPECT_EQ(row.text, c.text);
        reader.consume();
        // Nothing more is ready: read_offset moves past the consumed row.
        EXPECT_EQ(reader.peek(row), ring_reader::status::unpublished);

        // next is (at + length) % ring_size with no rounding: the 18-byte row at 100 leaves
        // read_offset at 118, the 40-byte row at ring_size - 16 leaves it at 24.
        EXPECT_EQ(read_offset(), c.next);
        // Every consumed byte, on both sides of the end, is back to zero.
        EXPECT_TRUE(ring_all_zero());
    }
}

TEST_F(RingReaderTest, LeavesTheRingAloneWhenNothingCanBeTaken) {
    const struct {
        const char* name;
        std::uint32_t length;  // of the row at offset 64
        std::uint32_t write;   // write_offset
        ring_reader::status expected;
    } cases[] = {
        {"read and write offsets equal", 40, 64, ring_reader::status::empty},
        {"reserved but not yet published", 0, 128, ring_reader::status::unpublished},
        {"shorter than its header", 6, 128, ring_reader::status::malformed},
        {"odd length", 13, 128, ring_reader::status::malformed},
        {"longer than the ring", 2000000, 128, ring_reader::status::malformed},
        {"negative length", 0xFFFFFFF0u, 128, ring_reader::status::malformed},
        {"runs past write_offset", 80, 128, ring_reader::status::malformed},
        {"write_offset outside the ring", 40, ring_size + 4, ring_reader::status::malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(ring_.begin(), ring_.end(), 0);
        // The row is laid with length 0, then its length word is overwritten with the case's
        // value.
        put_row(64, 0, 5, u"text\n");
        put_u32(64, c.length);
        set_offsets(64, c.write);
        const std::vector<unsigned char> before = ring_;

        ring_reader reader(header_.data(), ring_.data());
        tracyard::ring_row row;
        // Equal offsets give empty even though a length sits at 64; 64 + 80 = 144 runs past
        // write_offset 128; 0xFFFFFFF0 is negative as a signed length.
        EXPECT_EQ(reader.peek(row), c.expected);
        EXPECT_EQ(read_offset(), 64u);
        EXPECT_TRUE(ring_ == before);
    }
}

TEST_F(RingReaderTest, ConsumedRoomIsGivenBackInBatchesAndWheneverNothingIsReady) {
    // 400 rows of 100 bytes, all published.
    constexpr std::uint32_t length = 100;
    // Rows at 0, 100, …, 39900; each "row\n" fills 22 bytes and the rest of its 100 stays zero.
    for (std::uint32_t k = 0; k < 400; ++k)
        put_row(k * length, length, static_cast<std::int32_t>(k + 1), u"row\n");
    set_offsets(0, 400 * length);

    ring_reader reader(header_.data(), ring_.data());
    tracyard::ring_row row;
    std::uint32_t consumed = 0;
    bool moved_while_rows_wait = false;
    while (reader.peek(row) == ring_reader::status::ready) {
        reader.consume();
        consumed += length;
        // Whatever read_offset covers has been zeroed.
        ASSERT_TRUE(std::all_of(ring_.begin(), ring_.begin() + read_offset(), [](unsigned char b) { return b == 0; }));
        // Set once read_offset has moved while rows remain unread; it need not move on every
        // consume.
        moved_while_rows_wait |= read_offset() != 0 && consumed < 400 * length;
    }
    EXPECT_TRUE(moved_while_rows_wait) << "writers waiting for room see it freed while the logger reads on";
    // When peek finds nothing ready the last batch is given back, so read_offset reaches
    // write_offset.
    EXPECT_EQ(read_offset(), 400 * length);
    EXPECT_TRUE(ring_all_zero());
}

TEST_F(RingReaderTest, TextEndsAtItsFirstNul) {
    // 12 units take 24 bytes after the 12-byte header: length 36.
    put_row(0, 36, 1, std::u16string(u"kept\0dropped", 12));
    set_offsets(0, 36);
    ring_reader reader(header_.data(), ring_.data());
    tracyard::ring_row row;
    ASSERT_EQ(reader.peek(row), ring_reader::status::ready);
    EXPECT_EQ(row.text, u"kept");
}

}  // namespace

namespace {

// A ring mapped right before a page that cannot be touched: reading one
// byte past the ring's end kills the test.
class GuardedRing : public ::testing::Test {
protected:
    GuardedRing() : header_(tracyard::header_size) {
        // The page after the ring is made inaccessible; mprotect takes a page-aligned address, so
        // this succeeds only when ring_size is a multiple of the page size.
        const long page = ::sysconf(_SC_PAGESIZE);
        // Anonymous mappings start zeroed; the ring is the first ring_size bytes and the guard
        // page follows.
        void* mapped = ::mmap(nullptr, ring_size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(mapped, MAP_FAILED);
        ring_ = static_cast<unsigned char*>(mapped);
        EXPECT_EQ(::mprotect(ring_ + ring_size, page, PROT_NONE), 0);
        mapped_size_ = ring_size + page;
    }
    ~GuardedRing() override { ::munmap(ring_, mapped_size_); }

    std::vector<unsigned char> header_;
    unsigned char* ring_ = nullptr;
    std::size_t mapped_size_ = 0;
};

TEST_F(GuardedRing, AReadOffsetNoRowCanStartAtIsRefusedWithoutReadingPastTheRing) {
    const struct {
        const char* name;
        std::uint32_t read;
    } cases[] = {
        {"one byte before the end", ring_size - 1},
        {"three bytes before the end", ring_size - 3},
        {"odd, inside the ring", 65},
        {"the end itself", ring_size},
        {"far outside", 0xFFFFFFF0u},
    };
    // With no zero length, a refusal cannot come from an unpublished row; peek must answer
    // malformed on the read offset alone.
    std::fill(ring_, ring_ + ring_size, 0xAB);  // no length reads as 0
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tracyard::word_at(header_.data(), tracyard::read_offset_offset).store(c.read);
        tracyard::word_at(header_.data(), tracyard::write_offset_offset).store(128);

        ring_reader reader(header_.data(), ring_);
        tracyard::ring_row row;
        // published() is false for these offsets too, and neither call moves read_offset.
        EXPECT_FALSE(reader.published());
        EXPECT_EQ(reader.peek(row), ring_reader::status::malformed);
        EXPECT_EQ(tracyard::word_at(header_.data(), tracyard::read_offset_offset).load(), c.read);
    }
}

}  // namespace
