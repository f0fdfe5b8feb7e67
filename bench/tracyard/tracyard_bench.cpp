// How fast Tracyard drains a ring: rows of about 80 characters from one and
// from four writer processes, against the limit of copying the same rows
// from a mapped buffer into the log file on one thread, with no ring.
//
//   tracyard_bench [ROWS]             the three figures
//   tracyard_bench --writer ID N ROWS a writer process (started by the above)
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/filesystem/filesystem.h"
#include "platform/process/process.h"
#include "platform/shm/mapped_region.h"
#include "platform/text/utf.h"
#include "tracyard/logger/trace_log.h"
#include "tracyard/writer/trace_writer.h"

namespace {

using clock_type = std::chrono::steady_clock;

// A trace line as the capture components write them: 80 characters with
// its line end.
std::u16string trace_line(std::uint64_t row) {
    char line[96];
    std::snprintf(line, sizeof line, "12/16/26 22:16:00.123 TRC$W %06llu/01      scanner page %08llu: buffers ready\n",
                  static_cast<unsigned long long>(row % 1000000), static_cast<unsigned long long>(row));
    return platform::to_utf16(line);
}

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

int fail(const std::string& what) {
    std::fprintf(stderr, "tracyard_bench: %s\n", what.c_str());
    return 1;
}

// Lines made up front, so that a writer measures the ring, not the making
// of its text.
std::vector<std::u16string> trace_lines() {
    std::vector<std::u16string> lines;
    for (std::uint64_t row = 0; row < 4096; ++row)
        lines.push_back(trace_line(row));
    return lines;
}

int run_writer(const std::string& ring_id, std::uint32_t instance, std::uint64_t rows, const std::string& log) {
    const auto lines = trace_lines();
    auto writer = tracyard::trace_writer::join(ring_id, instance, log);
    if (!writer.ok())
        return fail(writer.error().text());
    for (std::uint64_t row = 0; row < rows; ++row) {
        if (auto written = writer.value().write(lines[row % lines.size()]); !written.ok())
            return fail(written.error().text());
    }
    return 0;
}

// The limit: the same lines laid out in a mapped buffer, copied out one by
// one and written through the same log file code.
double plain_copy_rate(const std::string& dir, std::uint64_t rows) {
    const std::size_t buffer_size = 1 << 20;
    auto buffer = platform::mapped_region::open(dir + "/buffer", buffer_size, platform::mapped_region::mode::create_or_open);
    if (!buffer.ok())
        return 0;
    std::vector<std::size_t> starts;
    std::size_t at = 0;
    for (const std::u16string& line : trace_lines()) {
        const std::size_t bytes = 2 * (line.size() + 1);
        if (at + bytes > buffer_size)
            break;
        std::memcpy(buffer.value().data() + at, line.data(), 2 * line.size());
        starts.push_back(at);
        at += bytes;
    }
    auto log = tracyard::trace_log::open(dir + "/plain.log");
    if (!log.ok())
        return 0;
    std::u16string text;
    const auto start = clock_type::now();
    for (std::uint64_t row = 0; row < rows; ++row) {
        const auto* from = reinterpret_cast<const char16_t*>(buffer.value().data() + starts[row % starts.size()]);
        text.assign(from);
        if (!log.value().write(text).ok())
            return 0;
    }
    if (!log.value().close().ok())
        return 0;
    const double rate = rows / seconds_since(start);
    std::filesystem::remove(dir + "/plain.log");
    return rate;
}

// Rows per second from `writers` writer processes through Tracyard, from
// the writers' start until the logger has saved the last row and ended.
double ring_rate(const std::string& dir, int writers, std::uint64_t rows) {
    const std::string log = dir + "/ring-" + std::to_string(writers) + ".log";
    const auto self = platform::own_program_path();
    if (!self.ok())
        return 0;
    const std::string logger = std::filesystem::path(self.value()).parent_path() / "Tracyard";
    pid_t logger_pid = 0;
    double elapsed = 0;
    {
        // This process starts the ring and keeps it alive until the writers are done.
        auto owner = tracyard::trace_writer::start(logger, static_cast<std::uint32_t>(::getpid()), log);
        if (!owner.ok()) {
            fail(owner.error().text());
            return 0;
        }
        logger_pid = *owner.value().logger_pid();
        std::vector<pid_t> children;
        const auto start = clock_type::now();
        for (int w = 0; w < writers; ++w) {
            const auto child = platform::spawn({self.value(), "--writer", owner.value().ring_id(),
                                                std::to_string(::getpid() + 1000000 * (w + 1)),
                                                std::to_string(rows / writers), log});
            if (!child.ok())
                return 0;
            children.push_back(child.value());
        }
        for (pid_t child : children) {
            if (const auto status = platform::wait_for_exit(child); !status.ok() || status.value() != 0)
                return 0;
        }
        owner = platform::sys_error{};
        if (!platform::wait_for_exit(logger_pid).ok())
            return 0;
        elapsed = seconds_since(start);
    }
    // Every row must be in the log, one byte longer once "\n" is "\r\n".
    const auto size = std::filesystem::file_size(log);
    std::filesystem::remove(log);
    const std::uint64_t written = rows / writers * writers;
    if (size < written * (trace_line(0).size() + 1)) {
        fail("the log holds " + std::to_string(size) + " bytes, fewer than the rows written");
        return 0;
    }
    return written / elapsed;
}

// The machine is shared: the middle of a few runs says more than any one.
constexpr int runs = 3;

template <typename Run>
double median_of_runs(Run run) {
    std::vector<double> rates;
    for (int i = 0; i < runs; ++i)
        rates.push_back(run());
    std::sort(rates.begin(), rates.end());
    return rates[runs / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--writer")
        return run_writer(argv[2], static_cast<std::uint32_t>(std::stoul(argv[3])), std::stoull(argv[4]), argv[5]);

    const std::uint64_t rows = argc > 1 ? std::stoull(argv[1]) : 4000000;
    std::string pattern = (std::filesystem::temp_directory_path() / "tracyard-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return fail("mkdtemp failed");
    const std::string dir = pattern;
    ::setenv("ZOV_TRACE_DIR", (dir + "/trace").c_str(), 1);

    std::printf("rows of %zu characters (with the line end), %llu rows per run, median of %d runs\n", trace_line(0).size(),
                static_cast<unsigned long long>(rows), runs);
    const double limit = median_of_runs([&] { return plain_copy_rate(dir, rows); });
    std::printf("plain copy, mapped buffer to log file (the limit): %12.0f rows/s\n", limit);
    for (int writers : {1, 4}) {
        const double rate = median_of_runs([&] { return ring_rate(dir, writers, rows); });
        std::printf("Tracyard, %d writer process%-2s %28.0f rows/s  (%.2f of the limit)\n", writers,
                    writers == 1 ? ":" : "es:", rate, limit > 0 ? rate / limit : 0.0);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
