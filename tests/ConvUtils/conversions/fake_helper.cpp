// Test helper standing in for the suite's programs (installed under their
// names). Appends its arguments to $FAKE_HELPER_LOG, one per line, closed by
// a line "--", then acts as $FAKE_HELPER_MODE says:
//   write    writes a small file at argv[3] (the print program's target)
//   nothing  exits 0 without writing
//   sleep    exits 0 after 300 ms
//   fail     writes "fake: failed on purpose" to standard error, exits 3
//   hang     starts a child that sleeps, writes both pids to
//            $FAKE_HELPER_PIDS and sleeps itself
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (const char* log = std::getenv("FAKE_HELPER_LOG")) {
        std::ofstream out(log, std::ios::app);
        for (int i = 1; i < argc; ++i)
            out << argv[i] << '\n';
        out << "--\n";
    }
    const std::string mode = std::getenv("FAKE_HELPER_MODE") ? std::getenv("FAKE_HELPER_MODE") : "nothing";
    if (mode == "write" && argc > 3) {
        std::ofstream(argv[3]) << "%PDF-1.4 written by the fake helper\n";
        return 0;
    }
    if (mode == "fail") {
        std::fputs("fake: failed on purpose\n", stderr);
        return 3;
    }
    if (mode == "sleep") {
        ::usleep(300 * 1000);
        return 0;
    }
    if (mode == "hang") {
        const pid_t child = ::fork();
        if (child == 0) {
            for (;;)
                ::pause();
        }
        if (const char* pids = std::getenv("FAKE_HELPER_PIDS"))
            std::ofstream(pids) << ::getpid() << ' ' << child << '\n';
        for (;;)
            ::pause();
    }
    return 0;
}
