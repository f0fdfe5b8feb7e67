/*
 * Encodes and decodes the convert request and the outcome packets, checking both round trips. A
 * request is the word convert and two absolute paths separated by NUL bytes; paths with blanks and
 * quotes come back whole, and any other word, path count, relative path or empty path is refused.
 * An outcome is a status number, a NUL and a message; statuses out of range or not numeric, and
 * packets missing a part, are refused.
 */
#include "suite/conversion/converter_protocol.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(ConverterProtocol, ConvertRequestsKeepTheirPathsWhole) {
    const convert_request sent{"/home/u/a b/Report \"1\".docx", "/tmp/zentrik-0/drennet-7-x/converted.pdf"};
    const auto received = decode_convert_request(encode_convert_request(sent));
    ASSERT_TRUE(received);
    EXPECT_EQ(received->source, sent.source);
    EXPECT_EQ(received->output, sent.output);
}

TEST(ConverterProtocol, MalformedRequestsAreRefused) {
    const struct {
        const char* name;
        // The ""s literals keep their embedded NUL bytes; a plain C string would stop at the first
        // one.
        std::string packet;
    } cases[] = {
        {"another word", "convert2\0/a\0/b"s},
        {"one path", "convert\0/a"s},
        {"three paths", "convert\0/a\0/b\0/c"s},
        {"relative source", "convert\0a.docx\0/b"s},
        {"relative output", "convert\0/a\0b.pdf"s},
        {"empty output", "convert\0/a\0"s},
        {"the word alone", "convert"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decode_convert_request(c.packet));
    }
}

TEST(ConverterProtocol, OutcomesCarryTheirStatusAndLine) {
    const drennet_outcome sent{drennet_not_converted, "LibreOffice could not read /a.docx (why)"};
    const auto received = decode_outcome(encode_outcome(sent));
    ASSERT_TRUE(received);
    EXPECT_EQ(received->status, sent.status);
    EXPECT_EQ(received->message, sent.message);

    for (const std::string& packet : {"6\0x"s, "-1\0x"s, "3x\0y"s, "3"s, "\0x"s}) {
        SCOPED_TRACE(packet);
        EXPECT_FALSE(decode_outcome(packet));
    }
}

}  // namespace
