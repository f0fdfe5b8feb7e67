/*
 * Checks hr_text: S_OK is written by name, and any other code, success codes included, as "0x",
 * lower-case hex without leading zeros and its system message in parentheses. A code without a
 * known message gets "Unknown error" with the code again in upper-case hex.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/base/hr_text.h"

#include <gtest/gtest.h>

namespace {

TEST(HrText, CodeInLowerCaseHexWithItsMessage) {
    const struct {
        const char* name;
        HRESULT hr;
        std::u16string text;
    } cases[] = {
        {"zero", S_OK, u"S_OK"},
        {"E_FAIL", E_FAIL, u"0x80004005 (Unspecified error)"},
        {"E_NOTIMPL", E_NOTIMPL, u"0x80004001 (Not implemented)"},
        {"file not found", static_cast<HRESULT>(0x80070002),
         u"0x80070002 (The system cannot find the file specified.)"},
        {"lower-case digits", E_OUTOFMEMORY,
         u"0x8007000e (Not enough memory resources are available to complete this operation.)"},
        {"a success code other than 0", S_FALSE, u"0x1 (Incorrect function.)"},
        {"unknown code", static_cast<HRESULT>(0x8004abcd), u"0x8004abcd (Unknown error 0x8004ABCD)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hr_text(c.hr), c.text);
    }
}

}  // namespace
