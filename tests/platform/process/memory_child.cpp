// Test helper: starts `argv[2]` children, then each process (the first one
// too) fills argv[1] MiB of memory of its own and sleeps until killed.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3)
        return 100;
    const size_t mib = std::strtoul(argv[1], nullptr, 10);
    const int children = std::atoi(argv[2]);
    for (int i = 0; i < children; ++i) {
        if (::fork() == 0)
            break;
    }
    std::vector<char> block(mib << 20, 1);  // written, so every page is really there
    for (;;)
        ::pause();
}
