// Test helper: writes its environment, one NAME=value per line, to the file
// named by argv[1].
#include <fstream>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 2)
        return 100;
    std::ofstream out(argv[1]);
    for (char** entry = environ; *entry; ++entry)
        out << *entry << '\n';
    return 0;
}
