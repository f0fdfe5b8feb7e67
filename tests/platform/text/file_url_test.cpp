/*
 * Checks that a path becomes a file URL in which every byte other than letters, digits, -._~ and /
 * is percent-encoded in upper-case hex.
 */
#include "platform/text/file_url.h"

#include <gtest/gtest.h>

TEST(FileUrlTest, EscapesEveryByteButTheUnreservedAndSlash) {
    EXPECT_EQ(platform::file_url("/srv/a-b.c_d~e/F9"), "file:///srv/a-b.c_d~e/F9");
    EXPECT_EQ(platform::file_url("/my docs/a?b&c%"), "file:///my%20docs/a%3Fb%26c%25");
    EXPECT_EQ(platform::file_url("/caf\xC3\xA9"), "file:///caf%C3%A9");  // UTF-8 byte by byte
}
