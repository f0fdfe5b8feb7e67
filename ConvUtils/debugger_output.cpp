#include "ConvUtils/debugger_output.h"

#include <unistd.h>

#include <string>

#include "platform/fd/fd_io.h"

void debugger_output(std::string_view text) {
    std::string line(text);
    line += '\n';
    (void)platform::write_all(STDERR_FILENO, line, "stderr");  // nobody to tell when stderr is gone
}
