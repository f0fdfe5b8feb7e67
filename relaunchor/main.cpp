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
    // Bytes that are not UTF-8 stay recognisable, so that such a path is
    // refused rather than changed into another file's name.
    return static_cast<int>(run_relaunchor(platform::to_utf16_keeping_errors(command_line)));
}
