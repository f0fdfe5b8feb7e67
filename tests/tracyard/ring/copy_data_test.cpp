/*
 * Checks decode_copy_data on packets made of a 4-byte tag and a UTF-16LE path: the path ends at
 * its first NUL or at the data's end, an odd last byte is ignored, 259 units fit while 260 are
 * refused, and a packet shorter than the tag is refused. Paths and answers also come back
 * unchanged through encoding and decoding.
 */
#include "tracyard/ring/copy_data.h"

#include <gtest/gtest.h>

#include "platform/text/utf.h"

namespace {

using tracyard::decode_copy_data;

// Tag 7: the logger must ignore it.
std::string packet_of(std::u16string_view data) {
    // The explicit length keeps the tag's NUL bytes, which would end a plain literal at the first
    // one.
    return std::string("\x07\0\0\0", 4) + platform::to_utf16le(data);
}

TEST(CopyData, TakesThePathUpToItsEndAndRefusesWhatDoesNotFit) {
    const std::u16string max(259, u'a');
    const struct {
        const char* name;
        std::string packet;
        std::optional<std::u16string> path;
    } cases[] = {
        {"terminated", packet_of(std::u16string(u"/tmp/l\u00FCg.txt\0junk", 17)), u"/tmp/l\u00FCg.txt"},
        {"ends with the data", packet_of(u"/tmp/x"), u"/tmp/x"},
        {"odd last byte ignored", packet_of(u"/tmp/x") + 'y', u"/tmp/x"},
        {"259 characters and the end of the data", packet_of(max), max},
        {"259 characters and a NUL", packet_of(max + u'\0'), max},
        {"260 characters", packet_of(max + u'b'), std::nullopt},
        {"empty path", packet_of(std::u16string(1, u'\0')), u""},
        {"no data", packet_of(u""), u""},
        {"too short for the tag", std::string("\0\0", 2), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_copy_data(c.packet), c.path);
    }
}

TEST(CopyData, EncodedPathsAndAnswersComeBackUnchanged) {
    const std::u16string path = u"/tmp/\u65E5\u672C/log.txt";
    EXPECT_EQ(decode_copy_data(tracyard::encode_copy_data(path)), path);
    for (std::int32_t answer : {0, 1, -1})
        EXPECT_EQ(tracyard::decode_answer(tracyard::encode_answer(answer)), answer);
    // A one-byte answer is too short to decode.
    EXPECT_EQ(tracyard::decode_answer("\x01"), std::nullopt);
}

}  // namespace
