#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

// The byte layout that the trace writers and the logger share. Every value
// here is fixed by code outside this system; none of it may change.
namespace tracyard {

// Rows and header words are little-endian; so is the memory we copy them from.
static_assert(std::endian::native == std::endian::little);

inline constexpr std::uint32_t ring_size = 1048576;
inline constexpr std::size_t header_size = 256;
inline constexpr std::size_t event_size = 4;

// Header words, little-endian 32-bit.
inline constexpr std::size_t ring_size_offset = 0;
inline constexpr std::size_t row_counter_offset = 4;  // reserved for the writers
inline constexpr std::size_t read_offset_offset = 8;
inline constexpr std::size_t write_offset_offset = 12;

// A row: length, sequence and instance, then UTF-16 text ending in NUL.
inline constexpr std::uint32_t row_header_size = 12;
inline constexpr std::uint32_t row_sequence_offset = 4;
inline constexpr std::uint32_t row_instance_offset = 8;

// Event words: 1 signalled, 0 reset.
inline constexpr std::uint32_t event_signalled = 1;

// An offset into the ring reduced the way the contract says: one
// subtraction of the ring size, never a general modulo.
inline std::uint32_t wrap(std::uint64_t offset) {
    return static_cast<std::uint32_t>(offset >= ring_size ? offset - ring_size : offset);
}

// Bytes between two ring offsets going forwards: what lies reserved
// between the read and the write offset.
inline std::uint32_t distance(std::uint32_t from, std::uint32_t to) {
    return to >= from ? to - from : ring_size - from + to;
}

// Calls `piece(offset, size, done)` for the one or two pieces of `size`
// bytes that start at `offset` and may run over the end of the ring;
// `done` counts the bytes of the earlier piece.
template <typename Piece>
void for_each_piece(std::uint32_t offset, std::uint32_t size, Piece piece) {
    const std::uint32_t first = std::min(size, ring_size - offset);
    piece(offset, first, 0u);
    if (first < size)
        piece(0u, size - first, first);
}

// A 4-aligned 32-bit word of a shared mapping, for atomic reads and
// exchanges across processes (lock-free, so address-free).
inline std::atomic_ref<std::uint32_t> word_at(unsigned char* base, std::size_t offset) {
    static_assert(std::atomic_ref<std::uint32_t>::is_always_lock_free);
    return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(base + offset));
}

}  // namespace tracyard
