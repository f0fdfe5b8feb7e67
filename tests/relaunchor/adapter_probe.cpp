// Test helper standing in for the application that Relaunchor starts:
// writes what it was started with to a file of its own, named by its process
// id, in the folder $RELAUNCHOR_PROBE_DIR: its working folder, then argv[0],
// argv[1], ..., each followed by a NUL byte.
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    const char* dir = std::getenv("RELAUNCHOR_PROBE_DIR");
    char cwd[PATH_MAX];
    if (dir == nullptr || ::getcwd(cwd, sizeof cwd) == nullptr)
        return 100;
    std::ofstream out(std::string(dir) + "/" + std::to_string(::getpid()), std::ios::binary);
    out << cwd << '\0';
    for (int i = 0; i < argc; ++i)
        out << argv[i] << '\0';
    return out ? 0 : 101;
}
