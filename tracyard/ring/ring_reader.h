#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tracyard {

// One published row as the logger sees it.
struct ring_row {
    std::int32_t sequence = 0;
    std::uint32_t instance = 0;
    std::u16string_view text;  // up to the first NUL; valid until the next peek
};

// The logger's side of the ring: reads rows strictly in ring order from
// read_offset, never at or past write_offset, and frees each one by
// zeroing it before it moves read_offset on.
class ring_reader {
public:
    enum class status {
        empty,        // read_offset equals write_offset
        unpublished,  // reserved, but its length is still 0
        ready,        // `row` holds the row; consume() frees it
        malformed,    // a length or offset that no writer could have
                      // published; nothing was read past the ring
    };

    ring_reader(unsigned char* header, unsigned char* ring) : header_(header), ring_(ring) {}

    bool empty() const;

    // True when the row at read_offset has been published (its length is
    // set), so that peek() has something to return or to refuse.
    bool published() const;

    // Reads the row at read_offset, copying its text. Changes nothing in
    // the ring. Throws std::bad_alloc when the copy cannot be made.
    status peek(ring_row& row);

    // Zeroes the row that peek() returned, then publishes the offset
    // just past it.
    void consume();

private:
    unsigned char* header_;
    unsigned char* ring_;
    std::u16string text_;        // reused from row to row
    std::uint32_t offset_ = 0;   // of the peeked row
    std::uint32_t length_ = 0;
};

}  // namespace tracyard
