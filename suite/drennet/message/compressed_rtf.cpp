/*
 * Decodes an Outlook compressed-RTF property. It has a 16-byte header whose bytes 4 to 7 give the
 * decoded size and bytes 8 to 11 the kind. The header is followed either by the text as stored or
 * by an LZ77 stream. That stream is decoded against a 4096-byte ring dictionary that starts out
 * filled with the preset text.
 */
#include "suite/drennet/message/compressed_rtf.h"

#include <cstdint>

namespace {

// The dictionary every compressed RTF starts from.
constexpr std::string_view preset =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript "
    "\\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par "
    "\\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
// Writing begins right after the preset, so its exact length decides where back-references point.
static_assert(preset.size() == 207);

constexpr size_t header_size = 16;
constexpr size_t dictionary_size = 4096;
constexpr uint32_t compressed_kind = 0x75465A4C;  // "LZFu"
constexpr uint32_t stored_kind = 0x414C454D;      // "MELA"

// Reads four bytes at `at` as an unsigned little-endian number; it is only asked for offsets
// inside the header, whose presence is checked first.
uint32_t little_endian(std::string_view data, size_t at) {
    return static_cast<uint8_t>(data[at]) | static_cast<uint8_t>(data[at + 1]) << 8 |
           static_cast<uint8_t>(data[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(data[at + 3])) << 24;
}

}  // namespace

std::optional<std::string> decompressed_rtf(std::string_view compressed, size_t largest) {
    if (compressed.size() < header_size)
        return std::nullopt;
    const uint32_t raw_size = little_endian(compressed, 4);
    const uint32_t kind = little_endian(compressed, 8);
    // A declared size above `largest` is refused before any decoding, and the output is later held
    // to that declared size.
    if (raw_size > largest)
        return std::nullopt;
    const std::string_view data = compressed.substr(header_size);
    if (kind == stored_kind)
        return std::string(data.substr(0, raw_size));
    if (kind != compressed_kind)
        return std::nullopt;

    char dictionary[dictionary_size] = {};
    preset.copy(dictionary, preset.size());
    size_t write = preset.size();
    std::string rtf;
    size_t at = 0;
    while (at < data.size()) {
        // Each control byte governs up to eight items, lowest bit first: a clear bit copies one
        // literal byte, and a set bit reads a two-byte big-endian reference.
        const uint8_t control = static_cast<uint8_t>(data[at++]);
        for (int bit = 0; bit < 8 && at < data.size(); ++bit) {
            if (!(control & (1 << bit))) {
                rtf += data[at];
                dictionary[write] = data[at++];
                write = (write + 1) % dictionary_size;
            } else {
                if (at + 1 >= data.size())
                    return std::nullopt;
                const uint16_t reference = static_cast<uint16_t>(static_cast<uint8_t>(data[at]) << 8 |
                                                                 static_cast<uint8_t>(data[at + 1]));
                at += 2;
                // The top 12 bits are a dictionary position and the low 4 bits a length less 2, so
                // 0x1235 copies 7 bytes from position 0x123.
                const size_t offset = reference >> 4;
                const size_t length = (reference & 0xF) + 2;
                // A reference to the current write position marks the end of the stream.
                if (offset == write)
                    return rtf.size() <= raw_size ? std::optional(rtf) : std::nullopt;
                // Each copied byte is written back into the dictionary at once, so a reference may
                // overlap the bytes it is producing.
                for (size_t i = 0; i < length; ++i) {
                    const char c = dictionary[(offset + i) % dictionary_size];
                    rtf += c;
                    dictionary[write] = c;
                    write = (write + 1) % dictionary_size;
                }
            }
            // Output beyond the declared size counts as damage.
            if (rtf.size() > raw_size)
                return std::nullopt;
        }
    }
    // Data that runs out without the end reference still returns what was decoded.
    return rtf;
}
