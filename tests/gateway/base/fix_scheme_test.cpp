/*
 * Checks that fix_scheme inserts a colon after the first https, in any letter case, when the
 * address holds no colon at all: a colon anywhere, even a port's, leaves it alone, and http is
 * never repaired.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/base/fix_scheme.h"

#include <gtest/gtest.h>

namespace {

TEST(FixScheme, PutsTheLostColonAfterHttpsOnly) {
    const struct {
        const char* name;
        std::u16string address;
        std::u16string fixed;
    } cases[] = {
        {"lost colon", u"https//dms.example", u"https://dms.example"},
        {"capital scheme", u"HTTPS//dms.example", u"HTTPS://dms.example"},
        {"mixed case", u"HtTpS//dms", u"HtTpS://dms"},
        {"colon already there", u"https://dms.example", u"https://dms.example"},
        {"a port counts as a colon", u"https//dms.example:8443", u"https//dms.example:8443"},
        {"plain http is never repaired", u"http//dms.example", u"http//dms.example"},
        {"no scheme", u"dms.example", u"dms.example"},
        {"scheme word inside", u"xhttps//y", u"xhttps://y"},
        {"first occurrence", u"https//https", u"https://https"},
        {"scheme word alone", u"https", u"https:"},
        {"empty", u"", u""},
    };
    // The match is by substring, so xhttps and a bare https are repaired too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fix_scheme(c.address), c.fixed);
    }
}

}  // namespace
