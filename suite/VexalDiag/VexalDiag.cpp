#include "suite/VexalDiag/VexalDiag.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/fd/fd_io.h"
#include "platform/fd/unique_fd.h"
#include "platform/text/escape_controls.h"
#include "suite/VexalDiag/vexal_format.h"

namespace {

// True when `list` ("all", or numbers separated by commas) names `module`.
bool lists_module(std::string_view list, int module) {
    while (!list.empty()) {
        const size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        if (item.size() == 3 && strncasecmp(item.data(), "all", 3) == 0)
            return true;
        if (!item.empty() && item == std::to_string(module))
            return true;
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

const char* level_name(vexalLogLevel level) {
    switch (level) {
        case vexalLogInfo:
            return "INFO";
        case vexalLogWarning:
            return "WARN";
        case vexalLogError:
            return "ERROR";
    }
    return "LEVEL";
}

// "2026-12-16 21:51:18.123" in local time.
std::string timestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(millis));
    return text;
}

// Where lines go. The file stays open between calls and is reopened when
// VEXAL_LOG_FILE names another one. One mutex keeps lines whole within the
// process; O_APPEND and a single write keep them whole across processes.
class sink {
public:
    void write(const std::string& line) {
        const char* path = std::getenv("VEXAL_LOG_FILE");
        std::lock_guard<std::mutex> lock(mutex_);
        int fd = STDERR_FILENO;
        if (path && *path) {
            if (!file_.valid() || path_ != path) {
                file_.reset(::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
                path_ = path;
            }
            if (file_.valid())
                fd = file_.get();
        }
        // A failing sink has nowhere else to report to.
        [[maybe_unused]] auto written = platform::write_all(fd, line, "diagnostics");
    }

private:
    std::mutex mutex_;
    platform::unique_fd file_;
    std::string path_;
};

sink& the_sink() {
    static sink instance;
    return instance;
}

}  // namespace

extern "C" bool isVexalLogEnabled(int module) {
    const char* list = std::getenv("VEXAL_LOG");
    return list && lists_module(list, module);
}

extern "C" void VexalLogPrintAll(int module, vexalLogLevel level, const char* file, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // One record is one line: a control character inside the message would
    // let a logged name forge records of its own or steer a terminal.
    const std::string message = platform::escape_controls(vexal::format_message(format, args));
    va_end(args);
    std::string text = timestamp() + " [" + level_name(level) + "] " + std::to_string(module) + " " +
                       (file ? file : "?") + ":" + std::to_string(line) + " " + message + "\n";
    the_sink().write(text);
}
