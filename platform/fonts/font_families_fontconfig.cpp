/*
 * Loads a fresh fontconfig configuration, lists every font through an empty pattern that asks only
 * for the family property, and gathers each family string into a sorted set that drops repeats.
 * Each fontconfig object sits in a unique_ptr with its own destroy call, so every return frees
 * whatever was created.
 */
#include "platform/fonts/font_families.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace platform {
namespace {

struct config_closer {
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct pattern_closer {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct object_set_closer {
    void operator()(FcObjectSet* objects) const { FcObjectSetDestroy(objects); }
};
struct font_set_closer {
    void operator()(FcFontSet* fonts) const { FcFontSetDestroy(fonts); }
};

}  // namespace

result<std::set<std::string>> installed_font_families() {
    // A configuration of our own, read now: the library's shared one would
    // keep what it saw at its first use for the life of the process.
    const std::unique_ptr<FcConfig, config_closer> config(FcInitLoadConfigAndFonts());
    if (!config)
        return sys_error{"FcInitLoadConfigAndFonts", 0, "the font configuration cannot be read"};
    const std::unique_ptr<FcPattern, pattern_closer> all(FcPatternCreate());
    // The empty pattern matches every font, and naming only FC_FAMILY in the object set keeps each
    // listed pattern to that one property.
    const std::unique_ptr<FcObjectSet, object_set_closer> family(FcObjectSetBuild(FC_FAMILY, nullptr));
    const std::unique_ptr<FcFontSet, font_set_closer> fonts(FcFontList(config.get(), all.get(), family.get()));
    if (!fonts)
        return sys_error{"FcFontList", 0, "the fonts cannot be listed"};
    std::set<std::string> families;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* name = nullptr;
        // A font can carry several family names at indexes 0, 1 and so on; the loop stops at the
        // first index that does not match, and the set drops names shared by several fonts.
        for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n)
            families.insert(reinterpret_cast<const char*>(name));
    }
    return families;
}

}  // namespace platform
