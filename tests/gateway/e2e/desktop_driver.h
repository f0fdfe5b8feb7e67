#pragma once

// For tests: answers the windows of a program under an X display the way a
// user would, with xdotool: waits for a window by its title, focuses it
// and sends keys or types text.

#include <stdlib.h>

#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/run_captured.h"

class desktop_driver {
public:
    // `display` as in DISPLAY; `scratch` a folder for xdotool's output.
    desktop_driver(std::string display, std::string scratch)
        : display_(std::move(display)), scratch_(std::move(scratch)) {}

    // Waits up to `seconds` for a shown window titled exactly `title` that
    // was not answered before; its id, or "" when none came.
    std::string wait_for_window(const std::string& title, int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            std::istringstream ids(xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}).out);
            for (std::string id; ids >> id;)
                if (!answered_.count(id))
                    return id;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }

    // Focuses `window` (titled `title`), types `text` over what its focused
    // field holds (when not empty), then presses `keys` (xdotool key names,
    // e.g. "Return"). A busy machine may take the window's first moments to
    // make it ready for keys, so the answer is given again while the window
    // stays shown, a few times.
    void answer(const std::string& window, const std::string& title, const std::string& text, const std::string& keys) {
        answered_.insert(window);
        for (int attempt = 0; attempt < 5; ++attempt) {
            xdotool({"windowfocus", "--sync", window});
            if (!text.empty()) {
                xdotool({"key", "--clearmodifiers", "ctrl+a"});
                xdotool({"type", "--delay", "2", text});
            }
            xdotool({"key", "--clearmodifiers", keys});
            if (gone(window, title, 3))
                return;
        }
    }

    // Focuses `window`, types `text` (when not empty) and presses `keys`
    // once, for a window that stays (it refuses the answer, or opens
    // another above itself); it may be answered again later.
    void answer_once(const std::string& window, const std::string& text, const std::string& keys) {
        xdotool({"windowfocus", "--sync", window});
        if (!text.empty()) {
            xdotool({"key", "--clearmodifiers", "ctrl+a"});
            xdotool({"type", "--delay", "2", text});
        }
        xdotool({"key", "--clearmodifiers", keys});
    }

    // Where `window` lies on the screen: "WIDTHxHEIGHT+X+Y".
    std::string geometry(const std::string& window) {
        std::istringstream lines(xdotool({"getwindowgeometry", "--shell", window}).out);
        std::map<std::string, std::string> values;
        for (std::string line; std::getline(lines, line);)
            values[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        return values["WIDTH"] + "x" + values["HEIGHT"] + "+" + values["X"] + "+" + values["Y"];
    }

    // The screen's size: "WIDTHxHEIGHT".
    std::string screen_size() {
        std::istringstream words(xdotool({"getdisplaygeometry"}).out);
        std::string width, height;
        words >> width >> height;
        return width + "x" + height;
    }

    // How many windows titled exactly `title` are shown.
    size_t count_shown(const std::string& title) {
        std::istringstream ids(xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}).out);
        size_t count = 0;
        for (std::string id; ids >> id;)
            ++count;
        return count;
    }

    // The process that owns `window`, or 0.
    int window_pid(const std::string& window) { return std::atoi(xdotool({"getwindowpid", window}).out.c_str()); }

private:
    // Whether `window` stops being shown within `seconds`.
    bool gone(const std::string& window, const std::string& title, int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            std::istringstream ids(xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}).out);
            bool shown = false;
            for (std::string id; ids >> id;)
                shown = shown || id == window;
            if (!shown)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    captured_run xdotool(std::vector<std::string> args) {
        ::setenv("DISPLAY", display_.c_str(), 1);
        args.insert(args.begin(), "/usr/bin/xdotool");
        return run_captured(args, scratch_);
    }

    std::string display_;
    std::string scratch_;
    std::set<std::string> answered_;
};
