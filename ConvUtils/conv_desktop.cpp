/*
 * Holds the desktop in use. A console default writes messages to standard error and waits
 * directly. set_conv_desktop can install a replacement, and current_desktop returns the installed
 * one while it exists.
 */
#include "ConvUtils/conv_desktop.h"

#include <cstdio>
#include <string>

#include "platform/process/process.h"
#include "platform/text/escape_controls.h"
#include "platform/text/utf.h"

namespace {

class console_desktop : public conv_desktop {
public:
    void show_message(std::u16string_view title, std::u16string_view text) override { print_message_line(title, text); }
    void set_window_enabled(HWND, bool) override {}
    platform::result<int> wait_for_exit(pid_t pid) override { return platform::wait_for_exit(pid); }
    void run_while_serving(const std::function<void()>& work) override { work(); }
};

console_desktop console;
// Owns the installed desktop; null means the console default is used.
std::unique_ptr<conv_desktop> installed;

}  // namespace

conv_desktop& current_desktop() {
    return installed ? *installed : console;
}

void set_conv_desktop(std::unique_ptr<conv_desktop> desktop) {
    installed = std::move(desktop);
}

void print_message_line(std::u16string_view title, std::u16string_view text) {
    std::string line = platform::to_utf8(title) + ": " + platform::to_utf8(text);
    // Line ends become blanks before escape_controls runs, so a multi-line text prints as one
    // readable line with spaces.
    for (char& c : line) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    // What is left of control characters came with a name: shown, not obeyed.
    line = platform::escape_controls(line) + '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);  // one call: one line, even among other writers
}
