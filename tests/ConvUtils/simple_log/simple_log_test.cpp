/*
 * Tests simple_log, which keeps a header and the latest records and renders them as text. The
 * output is a "<time>, <header>" line, a dashed separator, then one "[id] <time>, <message>" line
 * per kept record, with "[...]" for id -1. The tests check the header form, per-record times, the
 * limit of eleven records, the text(first, last) window, mirroring to the diagnostic file named by
 * VEXAL_LOG_FILE, and adds from many threads at once.
 */
#include "ConvUtils/simple_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/read_lines.h"
#include "tests/support/temp_folder.h"

namespace {

const std::string separator = "------------------------------------------------------";

// Splits on newlines; a trailing newline adds no empty last line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// "[id] " or "[...] " cut off; what follows is "<24-char time>, <message>".
std::string message_after_time(const std::string& line) {
    // Skips the "] " prefix, the 24-character time and ", ". For "[3] " the message starts at 4 +
    // 24 + 2 = 30.
    const size_t prefix_end = line.find("] ") + 2;
    return line.substr(prefix_end + 24 + 2);
}

// The 24-character ctime form: weekday, month, day padded with a space, time and four-digit year.
const std::regex ctime_form(R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4})");

TEST(SimpleLog, NewLogRendersHeaderAndSeparatorOnly) {
    simple_log log("1.0 GateWay started");
    const auto lines = lines_of(log.text(0, 50));
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_GE(lines[0].size(), 26u);
    EXPECT_TRUE(std::regex_match(lines[0].substr(0, 24), ctime_form)) << lines[0];
    EXPECT_EQ(lines[0].substr(24), ", 1.0 GateWay started");
    EXPECT_EQ(lines[1], separator);
    EXPECT_EQ(log.text(0, 50).back(), '\n');
}

std::string ctime_text(std::time_t t) {
    // ctime_r writes 26 bytes including the newline and NUL, which fit in 30.
    char buffer[30] = {};
    std::string text = ctime_r(&t, buffer);
    text.pop_back();  // the newline
    return text;
}

// Records made one after another on one thread show the second each was
// made in, also after the clock has turned to the next second.
TEST(SimpleLog, EachRecordShowsTheSecondItWasMadeIn) {
    const std::time_t start = std::time(nullptr);
    bool turned = false;
    // Repeats until a record is made in a later second than `start`, with a ten-second bound.
    while (!turned && std::time(nullptr) < start + 10) {  // bounded; the clock turns within a second
        const std::time_t before = std::time(nullptr);
        const log_record record("r");
        const std::time_t after = std::time(nullptr);
        // If the clock did not move around the record's creation, its time must equal that second;
        // if it moved, either second is accepted.
        if (before == after)
            ASSERT_EQ(record.time(), ctime_text(before));
        else
            ASSERT_TRUE(record.time() == ctime_text(before) || record.time() == ctime_text(after)) << record.time();
        turned = before != start;
    }
    EXPECT_TRUE(turned);
}

TEST(SimpleLog, KeepsTheLatestElevenRecords) {
    simple_log log("t");
    for (int i = 1; i <= 12; ++i)
        log.add(std::make_unique<log_record>("add " + std::to_string(i), i));
    const auto lines = lines_of(log.text(0, 50));
    ASSERT_EQ(lines.size(), 2u + 11u);
    for (int i = 2; i <= 12; ++i)
        EXPECT_EQ(message_after_time(lines[static_cast<size_t>(i)]), "add " + std::to_string(i));
}

TEST(SimpleLog, RendersIdPrefixes) {
    const struct {
        const char* name;
        int32_t id;
        const char* prefix;
    } cases[] = {
        {"zero", 0, "[0] "},
        {"negative", -5, "[-5] "},
        {"no number", -1, "[...] "},
        {"largest", 2147483647, "[2147483647] "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        simple_log log("t");
        log.add(std::make_unique<log_record>("text", c.id));
        const auto lines = lines_of(log.text(0, 50));
        ASSERT_EQ(lines.size(), 3u);
        const std::string prefix = c.prefix;
        EXPECT_EQ(lines[2].substr(0, prefix.size()), prefix);
        EXPECT_TRUE(std::regex_match(lines[2].substr(prefix.size(), 24), ctime_form)) << lines[2];
        EXPECT_EQ(lines[2].substr(prefix.size() + 24), ", text");
    }
}

// The window is a half-open range [first, last) over the kept records. For example, (2, 4) gives
// r2 and r3. Empty, reversed or out-of-range windows give only the header and separator, and a
// negative first acts as 0, so (-3, 1) gives r0.
TEST(SimpleLog, TextShowsOnlyTheAskedWindow) {
    simple_log log("t");
    for (int i = 0; i < 11; ++i)
        log.add(std::make_unique<log_record>("r" + std::to_string(i)));
    const struct {
        const char* name;
        int first;
        int last;
        std::vector<std::string> messages;
    } cases[] = {
        {"everything", 0, 50, {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10"}},
        {"records 2 and 3", 2, 4, {"r2", "r3"}},
        {"empty window", 4, 4, {}},
        {"reversed window", 5, 2, {}},
        {"beyond the records", 20, 50, {}},
        {"negative first", -3, 1, {"r0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = lines_of(log.text(c.first, c.last));
        ASSERT_EQ(lines.size(), 2 + c.messages.size());
        EXPECT_EQ(lines[1], separator);
        for (size_t i = 0; i < c.messages.size(); ++i)
            EXPECT_EQ(message_after_time(lines[i + 2]), c.messages[i]);
    }
}

class SimpleLogMirror : public ::testing::Test {
protected:
    // Points the diagnostic file into a temporary folder and turns diagnostics on for each test in
    // this fixture.
    void SetUp() override {
        ::setenv("VEXAL_LOG_FILE", diag_.c_str(), 1);
        ::setenv("VEXAL_LOG", "85", 1);
    }
    void TearDown() override {
        ::unsetenv("VEXAL_LOG");
        ::unsetenv("VEXAL_LOG_FILE");
    }
    std::vector<std::string> diag_lines() const { return read_lines(diag_); }

    temp_folder folder_{"simple-log"};
    const std::string diag_ = folder_.path() + "/diag.log";
};

TEST_F(SimpleLogMirror, PercentSignsAreNeverFormats) {
    const std::string message = "C:%s\\100%d %S %n %%.pdf";
    simple_log log("t");
    log.add(std::make_unique<log_record>(message, 3));
    // With a null log, log_event writes only to the diagnostic file. So there is one record in the
    // log text and two mirrored lines: one from add and one from log_event.
    log_event(nullptr, message, 4);  // a holder without a log goes straight to the library

    const auto lines = lines_of(log.text(0, 50));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(message_after_time(lines[2]), message);

    const auto mirrored = diag_lines();
    ASSERT_EQ(mirrored.size(), 2u);
    for (const auto& line : mirrored) {
        EXPECT_NE(line.find("[INFO] 85 "), std::string::npos) << line;
        ASSERT_GE(line.size(), message.size());
        // Both mirrored lines must end with the message exactly, every percent sign kept as
        // written.
        EXPECT_EQ(line.substr(line.size() - message.size()), message);
    }
}

TEST_F(SimpleLogMirror, RecordsAreKeptWhenDiagnosticsAreOff) {
    ::unsetenv("VEXAL_LOG");
    simple_log log("t");
    log.add(std::make_unique<log_record>("kept"));
    EXPECT_EQ(lines_of(log.text(0, 50)).size(), 3u);
    EXPECT_TRUE(diag_lines().empty());
}

TEST(SimpleLog, ConcurrentAddsNeverInterleaveOrOverflow) {
    // A shared_ptr copied into each worker keeps the log alive for every thread.
    auto log = std::make_shared<simple_log>("t");
    constexpr int threads = 8;
    constexpr int per_thread = 2000;
    std::vector<std::thread> workers;
    // Atomic because any worker may set it.
    std::atomic<bool> bad_page{false};
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, log, &bad_page] {
            for (int i = 0; i < per_thread; ++i) {
                log->add(std::make_unique<log_record>("thread " + std::to_string(t), t));
                // Every 100th add checks that the text never exceeds the header, the separator and
                // max_records lines.
                if (i % 100 == 0 && lines_of(log->text(0, 50)).size() > 2 + simple_log::max_records)
                    bad_page = true;
            }
        });
    }
    for (auto& w : workers)
        w.join();
    EXPECT_FALSE(bad_page);
    const auto lines = lines_of(log->text(0, 50));
    ASSERT_EQ(lines.size(), 2 + simple_log::max_records);
    // Each line must be a whole record whose id digit matches its thread digit, which fails if
    // text from two adds got mixed.
    const std::regex record(R"(\[(\d)\] .{24}, thread (\d))");
    for (size_t i = 2; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, record)) << lines[i];
        EXPECT_EQ(m[1], m[2]);
    }
}

}  // namespace
