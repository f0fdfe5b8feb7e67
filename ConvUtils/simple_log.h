#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One event of the gateway log. Complete when constructed, never changed.
class log_record {
public:
    // Stamps the record with the local time in ctime form without its
    // newline ("Wed Dec 16 21:51:18 2026"). An id of -1 means "no number".
    explicit log_record(const char* message, int32_t id = -1);
    explicit log_record(std::string message, int32_t id = -1);

    const std::string& time() const { return time_; }
    const std::string& message() const { return message_; }
    int32_t id() const { return id_; }

private:
    std::string time_;
    std::string message_;
    int32_t id_;
};

// The gateway's in-memory log: a header made from the title and the latest
// 11 records. Every record is mirrored to the diagnostics library as it is
// added. Shared by shared pointer; add() and text() may be called from any
// thread.
class simple_log {
public:
    explicit simple_log(const std::string& title);
    virtual ~simple_log() = default;

    // Keeps `record`, dropping the oldest when 11 are held already.
    void add(std::unique_ptr<log_record> record);

    // Hands every record added from now on to `watcher` as well (under the
    // log's lock: keep it short), for one who needs more than the latest 11,
    // such as a run's whole account for its failure box.
    void watch(std::function<void(const log_record&)> watcher);

    // The header line, the separator line and the records whose 0-based
    // position (oldest first) lies in [first, last), one per line.
    std::string text(int first, int last) const;

    static constexpr size_t max_records = 11;

private:
    log_record header_;
    std::vector<std::unique_ptr<log_record>> records_;
    std::function<void(const log_record&)> watcher_;
    mutable std::mutex mutex_;
};

// How every holder logs an event: into the log, or, when it holds none,
// straight to the diagnostics library at level 0 (as an argument of "%s",
// so a '%' in a name is never taken for a format).
void log_event(const std::shared_ptr<simple_log>& log, const std::string& message, int32_t id = -1);
