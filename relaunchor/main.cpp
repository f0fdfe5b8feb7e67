// Relaunchor: started by the scanner software with the path of an INI file
// that lists the scanned files.
#include <string>

#include "platform/text/utf.h"
#include "relaunchor/relaunchor.h"

int main(int argc, char** argv) {
    // The INI path is the whole command line, as the scanner software wrote
    // it; a caller that split an unquoted path with blanks into several
    // arguments gets them joined again with one blank.
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            command_line += ' ';
        command_line += argv[i];
    }
    return static_cast<int>(run_relaunchor(platform::to_utf16(command_line)));
}
