#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/filelock/file_lock.h"
#include "platform/result/result.h"
#include "tracyard/ring/ring_files.h"

namespace tracyard {

// One writer instance of a trace ring. It owns its instance lock for its
// whole life, so the logger keeps draining the ring while it lives and ends
// by itself once every writer has gone.
//
// Several writer processes may share a ring. They reserve room by moving
// write_offset forwards with compare-and-swap, so their rows never overlap,
// and number rows with the reserved header word (offset 4), which the
// logger zeroes at start and never touches: taking a number and reserving
// its room happen under one lock bit in that word, so row numbers follow
// ring order. The two events are left alone: the logger never signals
// them, so they cannot say when room is freed.
class trace_writer {
public:
    // Becomes the first writer of a new ring: takes the lock of `instance`,
    // starts `logger_program` with the ring identifier (the instance number
    // in hexadecimal), sends it the log path and waits for it to take it.
    static platform::result<trace_writer> start(const std::string& logger_program, std::uint32_t instance,
                                                const std::string& log_path);

    // Joins the running ring `ring_id` as another instance. The copy-data
    // message it sends is the sign that the logger has set the ring up.
    static platform::result<trace_writer> join(const std::string& ring_id, std::uint32_t instance,
                                               const std::string& log_path);

    // Publishes one row under the next number of the ring. `line` is the
    // whole line, its line end included. Waits while the ring is full;
    // fails when the logger has ended, the row could never fit, or the
    // ring's files were cut short (EIO).
    platform::result<void> write(std::u16string_view line);

    // The same with a number of the caller's choosing.
    platform::result<void> write_numbered(std::int32_t sequence, std::u16string_view line);

    const std::string& ring_id() const { return ring_id_; }
    // The logger process when this writer started it; the caller reaps it.
    std::optional<pid_t> logger_pid() const { return logger_pid_; }

private:
    trace_writer(platform::held_file_lock lock, ring_files files, std::string window_path, std::string ring_id,
                 std::uint32_t instance, std::optional<pid_t> logger_pid)
        : lock_(std::move(lock)),
          files_(std::move(files)),
          window_path_(std::move(window_path)),
          ring_id_(std::move(ring_id)),
          instance_(instance),
          logger_pid_(logger_pid) {}

    static platform::result<trace_writer> open(const std::string& folder, const std::string& ring_id,
                                               std::uint32_t instance, platform::held_file_lock lock,
                                               std::optional<pid_t> logger_pid);
    // True when `length` bytes are free now.
    bool has_room(std::uint32_t length) const;
    platform::result<std::optional<std::uint32_t>> try_reserve(std::uint32_t length) const;
    platform::result<void> fill(std::uint32_t at, std::int32_t sequence, std::u16string_view line,
                                std::uint32_t length) const;

    // The pauses of a writer that waits for room or for the numbering lock.
    class room_wait {
    public:
        explicit room_wait(const trace_writer& writer) : writer_(writer) {}
        platform::result<void> next();

    private:
        const trace_writer& writer_;
        int round_ = 0;
        std::chrono::steady_clock::time_point next_check_;  // of the logger's life
    };

    platform::held_file_lock lock_;
    ring_files files_;
    std::string window_path_;
    std::string ring_id_;
    std::uint32_t instance_;
    std::optional<pid_t> logger_pid_;
};

}  // namespace tracyard
