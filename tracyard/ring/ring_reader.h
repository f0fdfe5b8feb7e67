#pragma once

#include <cstdint>
#include <optional>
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
// zeroing it before read_offset moves past it.
//
// read_offset is given back in batches: consumed rows are zeroed at once,
// but read_offset moves past them only every 16 KiB, or as soon as nothing
// more can be read. Each move is a store to the header's cache line, which
// every writer also writes for every row; doing it per row made that line
// bounce between the processors and cost the logger more than all its
// other work on a row. write_offset is read again only when the rows known
// to be reserved have all been read, for the same reason.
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
    // the ring; when no row is ready it gives back the room of the rows
    // consumed so far. Throws std::bad_alloc when the copy cannot be made.
    status peek(ring_row& row);

    // Zeroes the row that peek() returned; read_offset moves past it with
    // the next batch.
    void consume();

private:
    std::uint32_t read_offset() const;
    std::uint32_t load_write_offset() const;
    status look(ring_row& row);
    void give_back();

    unsigned char* header_;
    unsigned char* ring_;
    std::u16string text_;       // reused from row to row
    std::uint32_t offset_ = 0;  // of the peeked row
    std::uint32_t length_ = 0;
    std::uint32_t next_ = 0;                    // where the row after the consumed ones starts
    std::uint32_t consumed_ = 0;                // bytes consumed that read_offset does not cover yet
    std::optional<std::uint32_t> reserved_to_;  // write_offset as last read, while rows before it wait
};

}  // namespace tracyard
