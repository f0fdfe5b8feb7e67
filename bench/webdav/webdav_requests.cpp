// What one `zdms add` and one `zdms export` of a given version cost in
// requests, counted in a real Apache's access log on this computer, for a
// library of 10 documents and one of 1,000: the count must not grow with
// the library. Prints requests and milliseconds, min/median/max over the
// rounds. With a baseline bin folder (BENCH_BASELINE, say the previous
// main's build), its zdms is run alternately against the same server.
//   BENCH_ROUNDS  rounds (default 5)
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fd/unique_fd.h"
#include "platform/process/process.h"
#include "bench/webdav/bench_folder.h"
#include "tests/support/apache_dav/apache_dav.h"

namespace {

// Runs a program quietly; true when it exits 0.
bool run(const std::vector<std::string>& argv) {
    // Both standard output and standard error go to /dev/null, so only the exit status tells
    // success.
    platform::unique_fd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    auto pid = platform::spawn(argv, platform::spawn_options{.stdout_fd = null.get(), .stderr_fd = null.get()});
    // A spawn failure is carried into the same result type as an exit status.
    auto status = pid.ok() ? platform::wait_for_exit(pid.value()) : platform::result<int>(pid.error());
    return status.ok() && status.value() == 0;
}

// Counts newline bytes, so a last line still without its line end is not counted yet.
size_t lines_in(const std::string& path) {
    std::ifstream in(path);
    return static_cast<size_t>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
}

// The access log's length once Apache has written the last request's line
// (it writes after answering, so a line may follow the client's exit).
size_t settled_lines(const std::string& log) {
    // Polls every 50 ms until two readings in a row agree; it waits at least once even when
    // nothing changes, and keeps waiting while the log grows.
    size_t count = lines_in(log);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const size_t again = lines_in(log);
        if (again == count)
            return count;
        count = again;
    }
}

// One entry per run in each; requests are kept as double so spread formats both lists the same
// way.
struct cost {
    std::vector<double> requests;
    std::vector<double> milliseconds;
};

// Runs `argv` once, adding its requests and time to `into`.
bool measure(const std::string& log, const std::vector<std::string>& argv, cost& into) {
    // Settling first keeps a late line from the previous run out of this count; the clock starts
    // only afterwards, so the polls are not in the time.
    const size_t before = settled_lines(log);
    const auto start = std::chrono::steady_clock::now();
    if (!run(argv))
        return false;
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    // Lines added during the run: 1200 before and 1203 after records 3 requests. Nothing is
    // recorded for a failed run.
    into.requests.push_back(static_cast<double>(settled_lines(log) - before));
    into.milliseconds.push_back(took.count());
    return true;
}

// Sorts its own copy and needs at least one value; an even count averages the middle two, so {3,
// 4, 5, 9} gives 4.5.
std::string spread(std::vector<double> values, const char* format) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    char text[96];
    // The one format repeated as min/median/max, for example %.0f/%.0f/%.0f.
    const std::string three = std::string(format) + "/" + format + "/" + format;
    std::snprintf(text, sizeof text, three.c_str(), values.front(), median, values.back());
    return text;
}

int fail(const std::string& why) {
    std::fprintf(stderr, "webdav_requests: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int, char** argv) {
    // Unset BENCH_ROUNDS means 5; zero, negative or non-numeric values are raised to 1 by max.
    const int rounds = std::max(1, std::atoi(std::getenv("BENCH_ROUNDS") ? std::getenv("BENCH_ROUNDS") : "5"));
    const std::string bin = std::filesystem::path(argv[0]).parent_path().string();
    // Each build is a label and a zdms path; this build's zdms sits beside this program, and a
    // baseline joins only when BENCH_BASELINE is set and non-empty.
    std::vector<std::pair<std::string, std::string>> builds = {{"this", bin + "/zdms"}};
    if (const char* baseline = std::getenv("BENCH_BASELINE"); baseline && *baseline)
        builds.emplace_back("baseline", std::string(baseline) + "/zdms");

    const std::string work = make_bench_folder("webdav-requests");
    if (work.empty())
        return fail("mkdtemp failed");
    std::filesystem::create_directories(work + "/docs");
    {
        apache_dav server(work + "/apache");
        if (!server.running())
            return fail(server.reason());
        write_test_netrc(work + "/config/zentrik/webdav.netrc", "127.0.0.1");
        const std::string store = server.http_url() + "/bench";
        // The store and both libraries are made with this build's zdms; a baseline only runs the
        // measured add and export on them.
        const std::string zdms = builds.front().second;
        if (!run({zdms, "init", store}))
            return fail("zdms init failed");
        const std::vector<std::pair<std::string, int>> libraries = {{"Ten", 10}, {"Thousand", 1000}};
        for (const auto& [library, size] : libraries) {
            // One add per library with every file on one command line: 1000 paths for Thousand.
            std::vector<std::string> add = {zdms, "add", store, library};
            for (int i = 0; i < size; ++i) {
                const std::string file = work + "/docs/" + library + "-" + std::to_string(i) + ".pdf";
                std::ofstream(file) << "%PDF-1.4 document " << i << "\n";
                add.push_back(file);
            }
            if (!run(add))
                return fail("filling " + library + " failed");
        }
        // Added once per build, library and round, so each library gains a document with every
        // measured add.
        const std::string sample = work + "/docs/sample.pdf";
        std::ofstream(sample) << "%PDF-1.4 sample\n";

        // Indexed [build][library], one cost per pair, filled across all rounds.
        std::vector<std::vector<cost>> adds(builds.size(), std::vector<cost>(libraries.size()));
        std::vector<std::vector<cost>> exports(builds.size(), std::vector<cost>(libraries.size()));
        // Rounds are outermost, so within each round the builds take turns against the same server
        // and libraries.
        for (int round = 0; round < rounds; ++round) {
            for (size_t b = 0; b < builds.size(); ++b) {
                for (size_t l = 0; l < libraries.size(); ++l) {
                    const std::string& library = libraries[l].first;
                    const std::string target = work + "/exported.pdf";
                    // Removes the previous export so each export writes a new target.
                    std::filesystem::remove(target);
                    // The add is measured first, then the export of version 1005.1 of the same
                    // library; either failing ends the run, naming build and library.
                    if (!measure(server.access_log(), {builds[b].second, "add", store, library, sample}, adds[b][l]) ||
                        !measure(server.access_log(), {builds[b].second, "export", store, library + "!1005.1", target},
                                 exports[b][l]))
                        return fail(builds[b].first + " zdms failed on " + library);
                }
            }
        }
        std::printf("zdms against Apache on 127.0.0.1, %d rounds (min/median/max)\n", rounds);
        std::printf("%-9s %-9s %-14s %-26s %-14s %s\n", "build", "library", "requests/add", "ms/add", "requests/export",
                    "ms/export");
        for (size_t b = 0; b < builds.size(); ++b) {
            for (size_t l = 0; l < libraries.size(); ++l) {
                // One row per build and library, the size shown as "10 docs" or "1000 docs".
                std::printf("%-9s %-9s %-14s %-26s %-14s %s\n", builds[b].first.c_str(),
                            (std::to_string(libraries[l].second) + " docs").c_str(),
                            spread(adds[b][l].requests, "%.0f").c_str(),
                            spread(adds[b][l].milliseconds, "%.1f").c_str(),
                            spread(exports[b][l].requests, "%.0f").c_str(),
                            spread(exports[b][l].milliseconds, "%.1f").c_str());
            }
        }
    }
    // Runs after the inner block, so the server object is gone first.
    std::filesystem::remove_all(work);
    return 0;
}
