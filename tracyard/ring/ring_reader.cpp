#include "tracyard/ring/ring_reader.h"

#include <cstring>

#include "tracyard/ring/ring_layout.h"

namespace tracyard {
namespace {

using std::memory_order_acquire;

std::atomic_ref<std::uint16_t> half_at(unsigned char* ring, std::uint32_t offset) {
    return std::atomic_ref<std::uint16_t>(*reinterpret_cast<std::uint16_t*>(ring + offset));
}

// Row words sit at any even offset: rows of an even length that is not a
// multiple of 4 put the next row's words on 2-byte boundaries. Those are
// read as two halves, each reduced on its own, so nothing outside the ring
// is ever touched.
std::uint32_t load_row_word(unsigned char* ring, std::uint64_t offset) {
    const std::uint32_t at = wrap(offset);
    if (at % 4 == 0)
        return word_at(ring, at).load(memory_order_acquire);
    const std::uint32_t low = half_at(ring, at).load(memory_order_acquire);
    const std::uint32_t high = half_at(ring, wrap(at + 2ull)).load(memory_order_acquire);
    return low | high << 16;
}

void clear_row_word(unsigned char* ring, std::uint64_t offset) {
    const std::uint32_t at = wrap(offset);
    if (at % 4 == 0) {
        word_at(ring, at).exchange(0);
        return;
    }
    half_at(ring, at).exchange(0);
    half_at(ring, wrap(at + 2ull)).exchange(0);
}

}  // namespace

bool ring_reader::empty() const {
    return word_at(header_, read_offset_offset).load(memory_order_acquire) ==
           word_at(header_, write_offset_offset).load(memory_order_acquire);
}

bool ring_reader::published() const {
    const std::uint32_t read = word_at(header_, read_offset_offset).load(memory_order_acquire);
    const std::uint32_t write = word_at(header_, write_offset_offset).load(memory_order_acquire);
    return read != write && read < ring_size && load_row_word(ring_, read) != 0;
}

ring_reader::status ring_reader::peek(ring_row& row) {
    const std::uint32_t read = word_at(header_, read_offset_offset).load(memory_order_acquire);
    const std::uint32_t write = word_at(header_, write_offset_offset).load(memory_order_acquire);
    if (read == write)
        return status::empty;
    if (write >= ring_size || read >= ring_size)
        return status::malformed;

    const std::uint32_t length = load_row_word(ring_, read);
    if (length == 0)
        return status::unpublished;
    // A row must lie inside the reserved span, which also keeps it shorter
    // than the ring. When it seems not to, write_offset is read again: the
    // writer moved it before it set the length, so the new value covers
    // the whole row.
    std::uint32_t reserved_to = write;
    if (length > distance(read, reserved_to)) {
        reserved_to = word_at(header_, write_offset_offset).load(memory_order_acquire);
        if (reserved_to >= ring_size)
            return status::malformed;
    }
    if (static_cast<std::int32_t>(length) < static_cast<std::int32_t>(row_header_size) || length % 2 != 0 ||
        length > distance(read, reserved_to))
        return status::malformed;

    row.sequence = static_cast<std::int32_t>(load_row_word(ring_, read + std::uint64_t{row_sequence_offset}));
    row.instance = load_row_word(ring_, read + std::uint64_t{row_instance_offset});

    const std::uint32_t text_bytes = length - row_header_size;
    text_.resize(text_bytes / 2);
    auto* out = reinterpret_cast<unsigned char*>(text_.data());
    for_each_piece(wrap(std::uint64_t{read} + row_header_size), text_bytes,
                   [&](std::uint32_t at, std::uint32_t size, std::uint32_t done) {
                       std::memcpy(out + done, ring_ + at, size);
                   });
    const std::u16string_view text(text_);
    row.text = text.substr(0, text.find(u'\0'));

    offset_ = read;
    length_ = length;
    return status::ready;
}

void ring_reader::consume() {
    clear_row_word(ring_, offset_);
    clear_row_word(ring_, std::uint64_t{offset_} + row_sequence_offset);
    clear_row_word(ring_, std::uint64_t{offset_} + row_instance_offset);
    for_each_piece(wrap(std::uint64_t{offset_} + row_header_size), length_ - row_header_size,
                   [&](std::uint32_t at, std::uint32_t size, std::uint32_t) { std::memset(ring_ + at, 0, size); });
    word_at(header_, read_offset_offset).exchange(wrap(std::uint64_t{offset_} + length_));
}

}  // namespace tracyard
