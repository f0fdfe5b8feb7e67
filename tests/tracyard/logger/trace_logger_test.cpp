/*
 * Drives trace_logger by hand on a ring in a temporary folder with no writer process: the log path
 * arrives as a copy-data packet, then handle_row and idle are called in the order the logger's
 * loop would call them. A row published after the ring was seen empty must still reach the log
 * before idle reports that no writer is left.
 */
#include "tracyard/logger/trace_logger.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/read_whole_file.h"
#include "tests/support/temp_folder.h"
#include "tests/tracyard/log_notices.h"
#include "tracyard/ring/copy_data.h"
#include "tracyard/ring/ring_layout.h"

namespace {

// A row published at `at` the way a writer does it: its length last.
std::uint32_t publish_row(const tracyard::ring_files& files, std::uint32_t at, std::int32_t sequence,
                          std::u16string_view text) {
    // "last words\n" is 11 units: 12 + 2 × 12 = 36 bytes, already a multiple of 4.
    const std::uint32_t length = (12 + 2 * (static_cast<std::uint32_t>(text.size()) + 1) + 3) & ~3u;
    tracyard::word_at(files.header(), tracyard::write_offset_offset).store(at + length);
    tracyard::word_at(files.ring(), at + 4).store(static_cast<std::uint32_t>(sequence));
    std::memcpy(files.ring() + at + 12, text.data(), 2 * text.size());
    // The length word goes last: while it reads 0 the reader treats the row as reserved but
    // unpublished.
    tracyard::word_at(files.ring(), at).store(length);
    return at + length;
}

TEST(TraceLogger, RowsPublishedJustBeforeTheLastWriterEndedAreTakenBeforeTheEnd) {
    const temp_folder folder("trace-logger");
    auto files = tracyard::ring_files::create(folder.path(), "1");
    ASSERT_TRUE(files.ok()) << files.error().text();
    files.value().reset();
    tracyard::trace_logger logger(files.value(), folder.path());
    const std::string log_path = folder.path() + "/log.txt";
    ASSERT_EQ(logger.on_copy_data(tracyard::encode_copy_data(std::u16string(log_path.begin(), log_path.end()))), 1);

    // The loop found the ring empty; then the last writer published a row
    // and ended (no instance lock exists: no writer is alive).
    ASSERT_EQ(logger.handle_row(), tracyard::trace_logger::row_result::empty);
    publish_row(files.value(), 0, 1, u"last words\n");

    // idle goes on because a row is waiting, even though no writer is alive.
    EXPECT_EQ(logger.idle(), tracyard::trace_logger::idle_result::go_on);
    EXPECT_EQ(logger.handle_row(), tracyard::trace_logger::row_result::consumed);
    EXPECT_EQ(logger.handle_row(), tracyard::trace_logger::row_result::empty);
    EXPECT_EQ(logger.idle(), tracyard::trace_logger::idle_result::no_writer_left);
    EXPECT_EQ(read_whole_file(log_path), bom + started + "last words\r\n" + stopped);
}

}  // namespace
