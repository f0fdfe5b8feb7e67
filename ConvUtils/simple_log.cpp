#include "ConvUtils/simple_log.h"

#include <ctime>

#include "ConvUtils/diag_log.h"
#include "platform/text/escape_controls.h"

namespace {

std::string ctime_now() {
    // localtime takes a process-wide lock; the gateway's connection threads
    // stamp records all the time, so each thread formats a second only once.
    thread_local std::time_t cached_second = -1;
    thread_local std::string cached_text;
    const std::time_t now = std::time(nullptr);
    if (now == cached_second)
        return cached_text;
    char buffer[30] = {};
    if (!ctime_r(&now, buffer))
        return {};
    std::string text(buffer);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    cached_second = now;
    cached_text = text;
    return text;
}

void append_line(std::string& out, const log_record& record) {
    if (record.id() == -1) {
        out += "[...] ";
    } else {
        out += '[';
        out += std::to_string(record.id());
        out += "] ";
    }
    out += record.time();
    out += ", ";
    out += record.message();
    out += '\n';
}

}  // namespace

log_record::log_record(const char* message, int32_t id) : log_record(std::string(message ? message : ""), id) {}

// A record is one line whatever it names: a name from a store can neither
// begin a forged record nor steer the terminal that shows the log.
log_record::log_record(std::string message, int32_t id)
    : time_(ctime_now()), message_(platform::escape_controls(message)), id_(id) {}

simple_log::simple_log(const std::string& title) : header_(title, -1) {}

void simple_log::add(std::unique_ptr<log_record> record) {
    if (!record)
        return;
    std::unique_ptr<log_record> dropped;  // freed after the lock is released
    std::lock_guard<std::mutex> lock(mutex_);
    diag_log(0, "%s", record->message().c_str());
    if (watcher_)
        watcher_(*record);
    // Erasing one from the front of at most 11 pointers is cheaper than any
    // ring bookkeeping.
    if (records_.size() >= max_records) {
        dropped = std::move(records_.front());
        records_.erase(records_.begin());
    }
    records_.push_back(std::move(record));
}

void simple_log::watch(std::function<void(const log_record&)> watcher) {
    std::lock_guard<std::mutex> lock(mutex_);
    watcher_ = std::move(watcher);
}

std::string simple_log::text(int first, int last) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    out.reserve(128 + records_.size() * 96);
    out += header_.time();
    out += ", ";
    out += header_.message();
    out += '\n';
    out += "------------------------------------------------------\n";
    for (size_t i = 0; i < records_.size(); ++i) {
        const long long position = static_cast<long long>(i);
        if (position >= first && position < last)
            append_line(out, *records_[i]);
    }
    return out;
}

void log_event(const std::shared_ptr<simple_log>& log, const std::string& message, int32_t id) {
    if (log) {
        log->add(std::make_unique<log_record>(message, id));
        return;
    }
    diag_log(0, "%s", message.c_str());
}
