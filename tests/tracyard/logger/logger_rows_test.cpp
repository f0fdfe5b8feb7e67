// The logger program fed by a real writer: row order, notices and the ring
// wrapping many times over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/process/process.h"
#include "tests/tracyard/logger/logger_fixture.h"
#include "tracyard/ring/ring_files.h"
#include "tracyard/ring/ring_layout.h"

namespace {

using Rows = LoggerFixture;

// Widens each byte of `text` into one UTF-16 unit, so only ASCII text comes through as written,
// and adds the line feed that ends a row; the expected logs show it as \r\n.
std::u16string row_text(const std::string& text) {
    return std::u16string(text.begin(), text.end()) + u"\n";
}

TEST_F(Rows, WrittenInNumberOrderWithNoticesForLateAndMissingRows) {
    struct row {
        int number;
        std::string text;
    };
    // Rows 5 to 104 are sent and rows 1 to 4 never are, so the expected log opens with the
    // fixture's missing-rows notice for those 4 rows, then all 100 rows in order.
    std::vector<row> held_100;
    std::string held_100_log = missing(4);
    for (int n = 5; n <= 104; ++n) {
        held_100.push_back({n, "r" + std::to_string(n)});
        held_100_log += "r" + std::to_string(n) + "\r\n";
    }
    const struct {
        const char* name;
        std::vector<row> rows;
        std::string logged;  // between the started and the stopped notice
    } cases[] = {
        {"in order", {{1, "a"}, {2, "b"}, {3, "c"}}, "a\r\nb\r\nc\r\n"},
        {"1, 3, 2", {{1, "a"}, {3, "c"}, {2, "b"}}, "a\r\nb\r\nc\r\n"},
        {"a late row",
         {{1, "a"}, {2, "b"}, {3, "c"}, {2, "late"}},
         "a\r\nb\r\nc\r\n" + delayed_before(2) + "late\r\n" + delayed_after(2)},
        {"a first row 0", {{0, "zero"}}, delayed_before(1) + "zero\r\n" + delayed_after(1)},
        {"100 held rows give up the gap", held_100, held_100_log},
        {"rows 1 and 3, then the writer ends", {{1, "a"}, {3, "c"}}, "a\r\n" + missing(1) + "c\r\n"},
        {"a duplicate held row is dropped", {{1, "a"}, {3, "c"}, {3, "again"}, {2, "b"}}, "a\r\nb\r\nc\r\n"},
    };
    // Incremented before each use, so the cases' writers get instances 0x101, 0x102 and so on, and
    // no two cases share one.
    std::uint32_t instance = 0x100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(log_path_);
        pid_t logger = 0;
        {
            // The writer lives only in this block; leaving it ends the writer, after which the
            // logger must write the stopped notice, remove the ring's files and exit with 0, as
            // checked below.
            auto writer = start_writer(++instance);
            ASSERT_TRUE(writer.ok()) << writer.error().text();
            logger = *writer.value().logger_pid();
            for (const auto& r : c.rows)
                ASSERT_TRUE(writer.value().write_numbered(r.number, row_text(r.text)).ok());
        }
        EXPECT_EQ(wait_exit(logger), 0);
        EXPECT_EQ(log(), bom + started + c.logged + stopped);
        EXPECT_EQ(trace_files(), std::vector<std::string>{}) << "the ring's files are removed";
    }
}

TEST_F(Rows, SeveralWriterProcessesGetEveryRowInWithoutNotices) {
    constexpr int writers = 4;
    constexpr int rows_each = 20000;
    std::string expected_rows;
    pid_t logger = 0;
    {
        // The owner starts the ring and its logger; each child joins it by ring id with its own
        // instance, 0x310 to 0x313, and writes the 20000 lines of its own input file.
        auto owner = start_writer(0x300);
        ASSERT_TRUE(owner.ok()) << owner.error().text();
        logger = *owner.value().logger_pid();
        std::vector<pid_t> children;
        for (int w = 0; w < writers; ++w) {
            const std::string input = dir_ + "/rows-" + std::to_string(w);
            std::ofstream lines(input);
            for (int k = 0; k < rows_each; ++k)
                lines << 'w' << w << ' ' << k << '\n';
            lines.close();
            const auto child = platform::spawn({TRACYARD_WRITE_PATH, "--join", owner.value().ring_id(), "--instance",
                                                std::to_string(0x310 + w), "--input", input, log_path_});
            ASSERT_TRUE(child.ok());
            children.push_back(child.value());
        }
        for (pid_t child : children)
            EXPECT_EQ(wait_exit(child), 0);
    }  // the owner ends last
    EXPECT_EQ(wait_exit(logger), 0);

    // Rows of one writer keep their order; no row is missing, doubled or late.
    std::istringstream log_lines(log());
    std::vector<int> next(writers, 0);
    int rows = 0;
    for (std::string line; std::getline(log_lines, line);) {
        // Blank lines and lines holding the notices' text are skipped; every other line has to
        // parse as a row.
        if (line == "\r" || line.find("Zov Tracer") != std::string::npos)
            continue;
        ASSERT_EQ(line.back(), '\r');
        int w = -1;
        int k = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "w%d %d", &w, &k), 2) << "not a row: " << line;
        ASSERT_TRUE(w >= 0 && w < writers);
        // Each writer's k must be the next one expected, so a missing, doubled or reordered row of
        // one writer fails here, while rows of different writers may interleave freely.
        ASSERT_EQ(k, next[w]) << "writer " << w;
        ++next[w];
        ++rows;
    }
    EXPECT_EQ(rows, writers * rows_each);
}

// Picks row lengths so that on every other round through the ring a row
// starts at the last 12, 8 or 4 bytes of the ring (its header words at the
// end, its text from offset 0), while on the other rounds the row that
// crosses the end has its text split in two.
class ring_walk {
public:
    // Units of the next row's text (its NUL not counted).
    std::size_t next_units(std::size_t row) const {
        // The target cycles with the hits so far: 0 hits aim at ring_size - 12, 1 hit at ring_size
        // - 8, 2 hits at ring_size - 4, 3 hits at ring_size - 12 again.
        const std::uint32_t target = tracyard::ring_size - 12 + 4 * (targets_hit_ % 3);
        // Only on even rounds not yet hit, and only once the gap is at most 800 bytes: a gap up to
        // 400 is filled by one row, a larger one by a row 200 bytes short, leaving 200 bytes for
        // the next row to fill.
        if (round_ % 2 == 0 && !hit_this_round_ && offset_ < target && target - offset_ <= 800) {
            const std::uint32_t gap = target - offset_;
            const std::uint32_t length = gap <= 400 ? gap : gap - 200;
            // Inverts the length formula of advance: a gap of 300 gives (300 - 12) / 2 - 1 = 143
            // units, and 12 + 2 × 144 = 300 bytes comes back unchanged.
            return (length - 12) / 2 - 1;
        }
        return 20 + (row * 37) % 180;
    }

    void advance(std::size_t units) {
        // A 12-byte header plus the text and its NUL in UTF-16, rounded up to a multiple of 4; 57
        // units give 12 + 116 = 128 bytes.
        const std::uint32_t length = (12 + 2 * (static_cast<std::uint32_t>(units) + 1) + 3) & ~3u;
        const std::uint32_t end = offset_ + length;
        // offset_ == ring_size - 12 counts as a hit: its header ends exactly at the end and its
        // text starts at 0.
        if (offset_ >= tracyard::ring_size - 12) {
            ++targets_hit_;
            hit_this_round_ = true;
        } else if (end > tracyard::ring_size && offset_ + 12 < tracyard::ring_size) {
            ++texts_split_;
        }
        if (end >= tracyard::ring_size) {
            ++round_;
            hit_this_round_ = false;
        }
        offset_ = end % tracyard::ring_size;
        total_ += length;
    }

    std::uint64_t total() const { return total_; }
    int targets_hit() const { return targets_hit_; }
    int texts_split() const { return texts_split_; }

private:
    std::uint32_t offset_ = 0;
    std::uint64_t total_ = 0;
    int round_ = 0;
    bool hit_this_round_ = false;
    int targets_hit_ = 0;
    int texts_split_ = 0;
};

TEST_F(Rows, EveryRowOnceAndInOrderWhileTheRingWrapsMoreThanTenTimes) {
    std::string expected = bom + started;
    pid_t logger = 0;
    {
        auto writer = start_writer(0x200);
        ASSERT_TRUE(writer.ok()) << writer.error().text();
        logger = *writer.value().logger_pid();
        auto ring = tracyard::ring_files::open(trace_dir_, writer.value().ring_id());
        ASSERT_TRUE(ring.ok()) << ring.error().text();

        ring_walk walk;
        // Stops once 12 rings' worth of bytes have been written, so the offset has passed the end
        // at least 12 times.
        for (std::size_t row = 1; walk.total() < 12ull * tracyard::ring_size; ++row) {
            const std::size_t units = walk.next_units(row);
            // The row number leads the text, padded with one letter to units - 1 characters;
            // row_text adds the line feed as the last unit.
            std::string text = std::to_string(row) + ' ';
            text.resize(units - 1, static_cast<char>('a' + row % 26));
            ASSERT_TRUE(writer.value().write(row_text(text)).ok());
            walk.advance(units);
            expected += text + "\r\n";
        }
        EXPECT_GE(walk.targets_hit(), 5) << "rows at the last 12, 8 and 4 bytes of the ring";
        EXPECT_GE(walk.texts_split(), 3);

        // Once the logger has caught up, every byte it consumed reads 0.
        const auto read = tracyard::word_at(ring.value().header(), tracyard::read_offset_offset);
        const auto write = tracyard::word_at(ring.value().header(), tracyard::write_offset_offset);
        // Waits until the logger has taken every row; the ASSERT stops the test before the bytes
        // are checked if it never does.
        eventually([&] { return read.load() == write.load(); });
        ASSERT_EQ(read.load(), write.load());
        const unsigned char* bytes = ring.value().ring();
        EXPECT_TRUE(std::all_of(bytes, bytes + tracyard::ring_size, [](unsigned char b) { return b == 0; }));
    }  // the writer ends
    expected += stopped;
    EXPECT_EQ(wait_exit(logger), 0);
    // EXPECT_TRUE on the comparison keeps gtest from printing both logs, each over 12 rings long,
    // when they differ.
    EXPECT_TRUE(log() == expected) << "the log differs from the rows written";
}

}  // namespace
