// ostrel-convert: the imaging library's P4ToPDFConvert in a process of its
// own, so that the gateway can bound a conversion's time and memory and end
// it like any other converter, and a crafted package cannot take the
// gateway down with it.
//   ostrel-convert LIBRARY SOURCE TARGET A B C
// Waits for a conversion turn (MaxConversions), loads LIBRARY and calls its
// P4ToPDFConvert(SOURCE, TARGET, A, B, C). Exit status 0 when the result is
// 0 or positive, 1 when it is negative (its message and HRESULT on standard error), 2
// for anything else, with one line on standard error saying why.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "ConvUtils/OstrelDll.h"
#include "include/zentrik/com.h"
#include "platform/library/shared_library.h"
#include "suite/conversion/convert_policy.h"

namespace {

int fail(const std::string& reason) {
    std::fprintf(stderr, "ostrel-convert: %s\n", reason.c_str());
    return 2;
}

std::optional<int32_t> number(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

}  // namespace

int main(int argc, char** argv) {
    const auto a = argc == 7 ? number(argv[4]) : std::nullopt;
    const auto b = argc == 7 ? number(argv[5]) : std::nullopt;
    const auto c = argc == 7 ? number(argv[6]) : std::nullopt;
    if (!a || !b || !c)
        return fail("usage: ostrel-convert LIBRARY SOURCE TARGET A B C");
    const auto turn = wait_for_conversion_turn();
    if (!turn.ok())
        return fail("cannot wait for a conversion turn: " + turn.error().text());
    const auto library = platform::shared_library::open(argv[1]);
    if (!library.ok())
        return fail(library.error().text());
    auto* convert = library.value().function<P4ToPDFConvert_fn>("P4ToPDFConvert");
    if (!convert)
        return fail(std::string(argv[1]) + " has no P4ToPDFConvert");
    const int32_t result = convert(argv[2], argv[3], *a, *b, *c);
    if (result >= 0)
        return 0;
    std::fprintf(stderr, "ostrel-convert: %s (0x%08" PRIX32 ")\n", hr_message(result).c_str(),
                 static_cast<uint32_t>(result));
    return 1;
}
