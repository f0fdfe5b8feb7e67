#include "Common/ZeltGwySrv/ZeltGateWay/doctor/checks.h"

#include <string>

#include "platform/fonts/font_families.h"

namespace {

constexpr char subject[] = "fonts";

// The families office documents most often name (or their metric-compatible
// stand-ins: Liberation for Arial, Times New Roman and Courier New, Carlito
// for Calibri, Caladea for Cambria), so pages keep their line breaks.
struct font_family {
    const char* family;
    const char* package;
};
constexpr font_family needed_families[] = {
    {"DejaVu Sans", "fonts-dejavu-core"},      {"Liberation Sans", "fonts-liberation2"},
    {"Liberation Serif", "fonts-liberation2"}, {"Liberation Mono", "fonts-liberation2"},
    {"Carlito", "fonts-crosextra-carlito"},    {"Caladea", "fonts-crosextra-caladea"},
};

}  // namespace

finding check_fonts() {
    const auto families = platform::installed_font_families();
    if (!families.ok())
        return wrong(subject, families.error().text(), "apt-get install --reinstall fontconfig-config");
    std::string missing;
    std::string packages;
    for (const font_family& needed : needed_families) {
        if (families.value().count(needed.family))
            continue;
        missing += (missing.empty() ? "" : ", ") + std::string(needed.family);
        if (packages.find(needed.package) == std::string::npos)
            packages += std::string(" ") + needed.package;
    }
    if (!missing.empty())
        return wrong(subject, "missing " + missing + ": documents would be drawn with other fonts",
                     "apt-get install" + packages);
    return in_order(subject, "DejaVu, Liberation, Carlito and Caladea are installed");
}
