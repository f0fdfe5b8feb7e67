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

std::uint32_t row_length(std::size_t units) {
    const std::uint64_t bytes = row_header_size + 2 * (std::uint64_t{units} + 1);  // text and its NUL
    return static_cast<std::uint32_t>(std::min<std::uint64_t>((bytes + 3) & ~std::uint64_t{3}, ring_size));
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
    auto lock = platform::held_file_lock::acquire(instance_lock_path(folder.value(), instance));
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
    return trace_writer(std::move(lock), std::move(files.value()), object_path(folder, window_prefix, ring_id), ring_id,
                        instance, logger_pid);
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
    const auto answer =
        send_log_path(object_path(owned.value().folder, window_prefix, ring_id), log_path, logger_start_patience);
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
    const auto answer = send_log_path(object_path(owned.value().folder, window_prefix, ring_id), log_path, 0ms);
    if (!answer.ok())
        return answer.error();
    return open(owned.value().folder, ring_id, instance, std::move(owned.value().lock), std::nullopt);
}

// The reserved header word: bit 0 is held by the writer that is between
// taking a number and reserving the row's room, bits 1 to 31 count the
// rows numbered so far. One compare-and-swap takes both, so numbers follow
// ring order and the logger never has to hold rows back for a writer that
// was preempted in between. The lock is held for a few instructions, never
// across a wait.
result<void> trace_writer::write(std::u16string_view line) {
    const std::uint32_t length = row_length(line.size());
    if (length > max_row_length)
        return sys_error{"write(" + ring_id_ + ")", EMSGSIZE, {}};
    auto numbering = word_at(files_.header(), row_counter_offset);
    room_wait wait(*this);
    for (;;) {
        // A full ring is waited out with reads only: taking the numbering
        // lock writes the header's cache line, which the logger needs too.
        if (!has_room(length)) {
            if (auto waited = wait.next(); !waited.ok())
                return waited;
            continue;
        }
        std::uint32_t counter = numbering.load(std::memory_order_relaxed);
        if (counter & 1 || !numbering.compare_exchange_weak(counter, counter | 1, std::memory_order_acquire)) {
            if (auto waited = wait.next(); !waited.ok())
                return waited;
            continue;
        }
        const auto reserved = try_reserve(length);
        numbering.store(reserved.ok() && reserved.value() ? counter + 2 : counter, std::memory_order_release);
        if (!reserved.ok())
            return reserved.error();
        if (reserved.value()) {
            return fill(*reserved.value(), static_cast<std::int32_t>((counter >> 1) + 1), line, length);
        }
        if (auto waited = wait.next(); !waited.ok())
            return waited;
    }
}

result<void> trace_writer::write_numbered(std::int32_t sequence, std::u16string_view line) {
    const std::uint32_t length = row_length(line.size());
    if (length > max_row_length)
        return sys_error{"write(" + ring_id_ + ")", EMSGSIZE, {}};
    room_wait wait(*this);
    for (;;) {
        const auto reserved = try_reserve(length);
        if (!reserved.ok())
            return reserved.error();
        if (reserved.value()) {
            return fill(*reserved.value(), sequence, line, length);
        }
        if (auto waited = wait.next(); !waited.ok())
            return waited;
    }
}

bool trace_writer::has_room(std::uint32_t length) const {
    const std::uint32_t read = word_at(files_.header(), read_offset_offset).load(std::memory_order_acquire);
    const std::uint32_t write = word_at(files_.header(), write_offset_offset).load(std::memory_order_acquire);
    return distance(read, write) + length < ring_size;
}

// Moves write_offset past `length` bytes if they are free and returns where
// they start; nothing while the ring is too full. The ring is never filled
// to the last byte: equal read and write offsets mean an empty ring.
result<std::optional<std::uint32_t>> trace_writer::try_reserve(std::uint32_t length) const {
    auto write_offset = word_at(files_.header(), write_offset_offset);
    const auto read_offset = word_at(files_.header(), read_offset_offset);
    std::uint32_t write = write_offset.load(std::memory_order_acquire);
    for (;;) {
        if (write % 4 != 0 || write >= ring_size)
            return sys_error{"write(" + ring_id_ + ")", EPROTO, "write_offset is not one of ours"};
        if (distance(read_offset.load(std::memory_order_acquire), write) + length >= ring_size)
            return std::optional<std::uint32_t>();
        if (write_offset.compare_exchange_weak(write, wrap(std::uint64_t{write} + length)))
            return std::optional<std::uint32_t>(write);
    }
}

// Fills the reserved row at `at` and publishes it by writing its length
// last. A ring whose files were cut short holds zeros from then on: the
// row went nowhere.
result<void> trace_writer::fill(std::uint32_t at, std::int32_t sequence, std::u16string_view line,
                                std::uint32_t length) const {
    unsigned char* ring = files_.ring();
    word_at(ring, wrap(std::uint64_t{at} + row_sequence_offset))
        .store(static_cast<std::uint32_t>(sequence), std::memory_order_relaxed);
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
    word_at(ring, at).store(length, std::memory_order_release);
    if (files_.lost())
        return sys_error{"write(" + ring_id_ + ")", EIO, "the ring's files were cut short"};
    return {};
}

// Waits a little longer on each round: yielding first, then sleeping up to
// a millisecond. Only a writer that has waited a while asks whether the
// logger lives, and gives up once it does not.
result<void> trace_writer::room_wait::next() {
    if (round_ == spin_rounds)
        next_check_ = std::chrono::steady_clock::now() + liveness_interval;
    if (round_ > spin_rounds && std::chrono::steady_clock::now() >= next_check_) {
        if (!logger_alive(writer_.window_path_))
            return sys_error{"write(" + writer_.ring_id_ + ")", EPIPE, "the logger has ended"};
        next_check_ = std::chrono::steady_clock::now() + liveness_interval;
    }
    if (round_ < spin_rounds)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::microseconds(std::min(1000, 10 << std::min(round_ - spin_rounds, 7))));
    ++round_;
    return {};
}

}  // namespace tracyard
