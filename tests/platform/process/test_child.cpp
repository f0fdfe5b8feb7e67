// Test helper: writes its arguments from the third on, one per line, to the
// file named by argv[1], then exits with the status given in argv[2].
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv) {
    if (argc < 3)
        return 100;
    std::ofstream out(argv[1]);
    for (int i = 3; i < argc; ++i)
        out << argv[i] << '\n';
    return std::atoi(argv[2]);
}
