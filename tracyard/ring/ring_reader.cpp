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

// The text up to its first NUL. Rows are short and end in their NUL, so
// four units are tested at once: a word has a zero unit exactly when this
// sets one of the unit's top bits.
std::u16string_view up_to_nul(std::u16string_view text) {
    std::size_t i = 0;
    for (; i + 4 <= text.size(); i += 4) {
        std::uint64_t units;
        std::memcpy(&units, text.data() + i, sizeof units);
        if ((units - 0x0001000100010001ull) & ~units & 0x8000800080008000ull)
            break;
    }
    for (; i < text.size(); ++i) {
        if (text[i] == u'\0')
            break;
    }
    return text.substr(0, i);
}

// Room a batch of consumed rows may hold before read_offset moves past it.
constexpr std::uint32_t give_back_batch = 16384;

}  // namespace

std::uint32_t ring_reader::read_offset() const {
    return consumed_ ? next_ : word_at(header_, read_offset_offset).load(memory_order_acquire);
}

std::uint32_t ring_reader::load_write_offset() const {
    return word_at(header_, write_offset_offset).load(memory_order_acquire);
}

// Space before read_offset is free and zeroed once a writer sees it: every
// row it covers was zeroed before this store.
void ring_reader::give_back() {
    if (consumed_ == 0)
        return;
    word_at(header_, read_offset_offset).exchange(next_);
    consumed_ = 0;
}

bool ring_reader::empty() const {
    return read_offset() == load_write_offset();
}

bool ring_reader::published() const {
    const std::uint32_t read = read_offset();
    return read != load_write_offset() && read < ring_size && read % 2 == 0 && load_row_word(ring_, read) != 0;
}

ring_reader::status ring_reader::peek(ring_row& row) {
    const status found = look(row);
    if (found != status::ready)
        give_back();
    return found;
}

ring_reader::status ring_reader::look(ring_row& row) {
    const std::uint32_t read = read_offset();
    // Rows start at even offsets; an odd read_offset would put half of a
    // word past the end of the ring.
    if (read >= ring_size || read % 2 != 0)
        return status::malformed;
    if (!reserved_to_ || *reserved_to_ == read) {
        reserved_to_ = load_write_offset();
        if (*reserved_to_ >= ring_size) {
            reserved_to_.reset();
            return status::malformed;
        }
        if (*reserved_to_ == read)
            return status::empty;
    }

    const std::uint32_t length = load_row_word(ring_, read);
    if (length == 0)
        return status::unpublished;
    // A row must lie inside the reserved span, which also keeps it shorter
    // than the ring. When it seems not to, write_offset is read again: the
    // writer moved it before it set the length, so the new value covers
    // the whole row.
    if (length > distance(read, *reserved_to_)) {
        reserved_to_ = load_write_offset();
        if (*reserved_to_ >= ring_size) {
            reserved_to_.reset();
            return status::malformed;
        }
    }
    if (static_cast<std::int32_t>(length) < static_cast<std::int32_t>(row_header_size) || length % 2 != 0 ||
        length > distance(read, *reserved_to_))
        return status::malformed;

    row.sequence = static_cast<std::int32_t>(load_row_word(ring_, read + std::uint64_t{row_sequence_offset}));
    row.instance = load_row_word(ring_, read + std::uint64_t{row_instance_offset});

    const std::uint32_t text_bytes = length - row_header_size;
    text_.resize(text_bytes / 2);
    auto* out = reinterpret_cast<unsigned char*>(text_.data());
    for_each_piece(
        wrap(std::uint64_t{read} + row_header_size), text_bytes,
        [&](std::uint32_t at, std::uint32_t size, std::uint32_t done) { std::memcpy(out + done, ring_ + at, size); });
    row.text = up_to_nul(text_);

    offset_ = read;
    length_ = length;
    return status::ready;
}

// The whole row, its words included, is zeroed in one or two pieces: no
// writer touches it before read_offset has moved past it.
void ring_reader::consume() {
    for_each_piece(offset_, length_,
                   [&](std::uint32_t at, std::uint32_t size, std::uint32_t) { std::memset(ring_ + at, 0, size); });
    next_ = wrap(std::uint64_t{offset_} + length_);
    consumed_ += length_;
    if (consumed_ >= give_back_batch)
        give_back();
}

}  // namespace tracyard
