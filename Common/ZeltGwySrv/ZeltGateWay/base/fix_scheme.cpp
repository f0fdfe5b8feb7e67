/*
 * Inserts a colon after the first "https", matched in any letter case, of an address without any
 * colon; every other address comes back unchanged.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/base/fix_scheme.h"

#include "platform/text/ascii_lower.h"

std::u16string fix_scheme(const std::u16string& address) {
    if (address.find(u':') != std::u16string::npos)
        return address;
    const size_t scheme = platform::ascii_lower<char16_t>(address).find(u"https");
    if (scheme == std::u16string::npos)
        return address;
    std::u16string fixed = address;
    fixed.insert(scheme + 5, 1, u':');
    return fixed;
}
