// How fast Tracyard drains a ring: rows of about 80 characters from one and
// from four writer processes, against the limit of copying the same rows
// from a mapped buffer into the log file on one thread, with no ring. The
// processor time per row (the logger's, and the copy's) is printed too: on
// a loaded machine it varies far less than the rates.
//
//   tracyard_bench [ROWS]             the figures
//   tracyard_bench --writer ID N ROWS a writer process (started by the above)
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

double thread_cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// One run: rows per second, and processor nanoseconds per row of the
// process that drains (0 for both when the run failed).
struct drain {
    double rate = 0;
    double cpu_ns_per_row = 0;
};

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
drain plain_copy(const std::string& dir, std::uint64_t rows) {
    const std::size_t buffer_size = 1 << 20;
    auto buffer =
        platform::mapped_region::open(dir + "/buffer", buffer_size, platform::mapped_region::mode::create_or_open);
    if (!buffer.ok())
        return {};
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
    const auto place = platform::append_anchor::locate(dir + "/plain.log");
    if (!place.ok())
        return {};
    auto log = tracyard::trace_log::open(place.value());
    if (!log.ok())
        return {};
    std::u16string text;
    const auto start = clock_type::now();
    const double cpu_start = thread_cpu_seconds();
    for (std::uint64_t row = 0; row < rows; ++row) {
        const auto* from = reinterpret_cast<const char16_t*>(buffer.value().data() + starts[row % starts.size()]);
        text.assign(from);
        if (!log.value().write(text).ok())
            return {};
    }
    if (!log.value().close().ok())
        return {};
    const drain result{rows / seconds_since(start), (thread_cpu_seconds() - cpu_start) * 1e9 / rows};
    std::filesystem::remove(dir + "/plain.log");
    return result;
}

// The logger's exit status and its processor time.
struct logger_end {
    int status = -1;
    double cpu_seconds = 0;
};

logger_end reap_logger(pid_t pid) {
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            return {};
    }
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
            seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// Rows per second from `writers` writer processes through Tracyard, from
// the writers' start until the logger has saved the last row and ended.
drain ring_drain(const std::string& dir, int writers, std::uint64_t rows) {
    const std::string log = dir + "/ring-" + std::to_string(writers) + ".log";
    const auto self = platform::own_program_path();
    if (!self.ok())
        return {};
    const std::string logger = std::filesystem::path(self.value()).parent_path() / "Tracyard";
    logger_end ended;
    double elapsed = 0;
    {
        // This process starts the ring and keeps it alive until the writers are done.
        auto owner = tracyard::trace_writer::start(logger, static_cast<std::uint32_t>(::getpid()), log);
        if (!owner.ok()) {
            fail(owner.error().text());
            return {};
        }
        const pid_t logger_pid = *owner.value().logger_pid();
        std::vector<pid_t> children;
        const auto start = clock_type::now();
        for (int w = 0; w < writers; ++w) {
            const auto child =
                platform::spawn({self.value(), "--writer", owner.value().ring_id(),
                                 std::to_string(::getpid() + 1000000 * (w + 1)), std::to_string(rows / writers), log});
            if (!child.ok())
                return {};
            children.push_back(child.value());
        }
        for (pid_t child : children) {
            if (const auto status = platform::wait_for_exit(child); !status.ok() || status.value() != 0)
                return {};
        }
        owner = platform::sys_error{};
        ended = reap_logger(logger_pid);
        if (ended.status != 0)
            return {};
        elapsed = seconds_since(start);
    }
    // Every row must be in the log, one byte longer once "\n" is "\r\n".
    const auto size = std::filesystem::file_size(log);
    std::filesystem::remove(log);
    const std::uint64_t written = rows / writers * writers;
    if (size < written * (trace_line(0).size() + 1)) {
        fail("the log holds " + std::to_string(size) + " bytes, fewer than the rows written");
        return {};
    }
    return {written / elapsed, ended.cpu_seconds * 1e9 / written};
}

// The machine is shared: the copy and the logger take turns, so that each
// ratio compares runs made under about the same load, and the middle of a
// few rounds says more than any one; the lowest and highest ratio show the
// noise.
constexpr int rounds = 5;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct series {
    std::vector<double> rates, ratios, cpu;
};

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

    series limit, one, four;
    for (int round = 0; round < rounds; ++round) {
        const drain copy = plain_copy(dir, rows);
        limit.rates.push_back(copy.rate);
        limit.cpu.push_back(copy.cpu_ns_per_row);
        for (auto [writers, figures] : {std::pair{1, &one}, std::pair{4, &four}}) {
            const drain ring = ring_drain(dir, writers, rows);
            figures->rates.push_back(ring.rate);
            figures->ratios.push_back(copy.rate > 0 ? ring.rate / copy.rate : 0);
            figures->cpu.push_back(ring.cpu_ns_per_row);
        }
    }

    std::printf("rows of %zu characters (with the line end), %llu rows per run, median of %d rounds\n",
                trace_line(0).size(), static_cast<unsigned long long>(rows), rounds);
    std::printf("%-34s %12s   %-22s %s\n", "", "rows/s", "of the limit", "CPU per row");
    std::printf("%-34s %12.0f   %-22s %6.0f ns\n", "plain copy, mapped buffer to log:", median(limit.rates),
                "(the limit)", median(limit.cpu));
    for (auto [name, figures] :
         {std::pair{"Tracyard, 1 writer process:", &one}, std::pair{"Tracyard, 4 writer processes:", &four}}) {
        char ratio[64];
        std::snprintf(ratio, sizeof ratio, "%.2f (%.2f to %.2f)", median(figures->ratios),
                      *std::min_element(figures->ratios.begin(), figures->ratios.end()),
                      *std::max_element(figures->ratios.begin(), figures->ratios.end()));
        std::printf("%-34s %12.0f   %-22s %6.0f ns (logger)\n", name, median(figures->rates), ratio,
                    median(figures->cpu));
    }
    std::filesystem::remove_all(dir);
    return 0;
}
