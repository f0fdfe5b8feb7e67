// Test helper standing in for a program a desktop entry starts: writes its
// arguments, one per line, to the file named by ARGV_RECORD (replacing it),
// so a test sees how many arguments arrived and each one whole.
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv) {
    const char* record = std::getenv("ARGV_RECORD");
    if (!record)
        return 100;
    std::ofstream out(record, std::ios::trunc);
    for (int i = 1; i < argc; ++i)
        out << argv[i] << '\n';
    return out ? 0 : 101;
}
