#include "tracyard/writer/trace_writer.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/process/process.h"
#include "tracyard/ring/ring_layout.h"
#include "tracyard/ring/ring_names.h"
#include "tracyard/ring/trace_folder.h"
#include "tracyard/writer/logger_link.h"

namespace tracyard {
namespace {

using namespace std::chrono_literals;
using platform::result;
using platform::sys_error;

// A starting logger sets up its ring in well under a second; a loaded
// machine gets ample slack.
constexpr auto logger_start_patience = 10s;
// A row may take a sixteenth of the ring, so that a full ring drains room
// for the next row long before the writers starve each other.
constexpr std::uint32_t max_row_length = ring_size / 16;
constexpr auto liveness_interval = 100ms;
constexpr int spin_rounds = 64;  // of yielding before a full ring is waited for asleep

std::string window_path_of(const std::string& folder, const std::string& ring_id) {
    return folder + "/" + object_name(window_prefix, ring_id);
}

std::uint32_t row_length(std::size_t units) {
    const std::uint64_t bytes = row_header_size + 2 * (std::uint64_t{units} + 1);  // text and its NUL
    return static_cast<std::uint32_t>(std::min<std::uint64_t>((bytes + 3) & ~std::uint64_t{3}, ring_size));
}

// Waits a little longer on each round while the ring stays full: spinning
// first, then sleeping up to a millisecond.
void back_off(int round) {
    if (round < spin_rounds)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::microseconds(std::min(1000, 10 << std::min(round - spin_rounds, 7))));
}

// The trace folder, and this instance's lock held in it: a writer owns its
// lock before anything else, since the logger watches it from its start.
struct owned_instance {
    std::string folder;
    platform::held_file_lock lock;
};

result<owned_instance> own_instance(std::uint32_t instance) {
    auto folder = trace_folder();
    if (!folder.ok())
        return folder.error();
    auto lock = platform::held_file_lock::acquire(folder.value() + "/" + instance_lock_name(instance));
    if (!lock.ok())
        return lock.error();
    return owned_instance{std::move(folder.value()), std::move(lock.value())};
}

}  // namespace

result<trace_writer> trace_writer::open(const std::string& folder, const std::string& ring_id, std::uint32_t instance,
                                        platform::held_file_lock lock, std::optional<pid_t> logger_pid) {
    auto files = ring_files::open(folder, ring_id);
    if (!files.ok())
        return files.error();
    return trace_writer(std::move(lock), std::move(files.value()), window_path_of(folder, ring_id), ring_id, instance,
                        logger_pid);
}

result<trace_writer> trace_writer::start(const std::string& logger_program, std::uint32_t instance,
                                         const std::string& log_path) {
    auto owned = own_instance(instance);
    if (!owned.ok())
        return owned.error();
    const std::string ring_id = ring_id_of(instance);
    const auto pid = platform::spawn({logger_program, ring_id});
    if (!pid.ok())
        return pid.error();
    const auto answer = send_log_path(window_path_of(owned.value().folder, ring_id), log_path, logger_start_patience);
    sys_error failure;
    if (!answer.ok()) {
        failure = answer.error();
    } else if (answer.value() != 1) {
        failure = sys_error{"send(" + ring_id + ")", 0, "the logger refused the log path " + log_path};
    } else {
        auto writer = open(owned.value().folder, ring_id, instance, std::move(owned.value().lock), pid.value());
        if (writer.ok())
            return writer;
        failure = writer.error();
    }
    // Without its writer the logger ends at its first idle pass; reap it.
    { const platform::held_file_lock released = std::move(owned.value().lock); }
    (void)platform::wait_for_exit(pid.value());
    return failure;
}

result<trace_writer> trace_writer::join(const std::string& ring_id, std::uint32_t instance,
                                        const std::string& log_path) {
    auto owned = own_instance(instance);
    if (!owned.ok())
        return owned.error();
    // Either answer will do: a 0 only says that another writer's path came first.
    const auto answer = send_log_path(window_path_of(owned.value().folder, ring_id), log_path, 0ms);
    if (!answer.ok())
        return answer.error();
    return open(owned.value().folder, ring_id, instance, std::move(owned.value().lock), std::nullopt);
}

result<void> trace_writer::write(std::u16string_view line) {
    const auto counter = word_at(files_.header(), row_counter_offset);
    return write_numbered(static_cast<std::int32_t>(counter.fetch_add(1) + 1), line);
}

result<void> trace_writer::write_numbered(std::int32_t sequence, std::u16string_view line) {
    const std::uint32_t length = row_length(line.size());
    if (length > max_row_length)
        return sys_error{"write(" + ring_id_ + ")", EMSGSIZE, {}};
    const auto reserved = reserve(length);
    if (!reserved.ok())
        return reserved.error();
    unsigned char* ring = files_.ring();
    const std::uint32_t at = reserved.value();
    word_at(ring, wrap(std::uint64_t{at} + row_sequence_offset)).store(static_cast<std::uint32_t>(sequence),
                                                                        std::memory_order_relaxed);
    word_at(ring, wrap(std::uint64_t{at} + row_instance_offset)).store(instance_, std::memory_order_relaxed);
    // The text, then zeros for its NUL and the padding to a multiple of 4.
    const auto* text = reinterpret_cast<const unsigned char*>(line.data());
    const std::uint32_t text_bytes = static_cast<std::uint32_t>(2 * line.size());
    for_each_piece(wrap(std::uint64_t{at} + row_header_size), length - row_header_size,
                   [&](std::uint32_t offset, std::uint32_t size, std::uint32_t done) {
                       const std::uint32_t copied = done < text_bytes ? std::min(size, text_bytes - done) : 0;
                       std::memcpy(ring + offset, text + done, copied);
                       std::memset(ring + offset + copied, 0, size - copied);
                   });
    // The length last: it publishes the row.
    word_at(ring, at).store(length, std::memory_order_release);
    return {};
}

// Moves write_offset past `length` bytes once they are free and returns
// where they start. The ring is never filled to the last byte: equal read
// and write offsets mean an empty ring.
result<std::uint32_t> trace_writer::reserve(std::uint32_t length) const {
    auto write_offset = word_at(files_.header(), write_offset_offset);
    const auto read_offset = word_at(files_.header(), read_offset_offset);
    std::chrono::steady_clock::time_point next_check;  // set once the wait grows long
    for (int round = 0;;) {
        std::uint32_t write = write_offset.load(std::memory_order_acquire);
        const std::uint32_t read = read_offset.load(std::memory_order_acquire);
        if (write % 4 != 0 || write >= ring_size)
            return sys_error{"write(" + ring_id_ + ")", EPROTO, "write_offset is not one of ours"};
        if (distance(read, write) + length < ring_size) {
            if (write_offset.compare_exchange_weak(write, wrap(std::uint64_t{write} + length)))
                return write;
            continue;
        }
        // Only a writer that has waited a while asks whether the logger lives.
        if (round == spin_rounds)
            next_check = std::chrono::steady_clock::now() + liveness_interval;
        if (round > spin_rounds && std::chrono::steady_clock::now() >= next_check) {
            if (!logger_alive(window_path_))
                return sys_error{"write(" + ring_id_ + ")", EPIPE, "the logger has ended"};
            next_check = std::chrono::steady_clock::now() + liveness_interval;
        }
        back_off(round++);
    }
}

}  // namespace tracyard
