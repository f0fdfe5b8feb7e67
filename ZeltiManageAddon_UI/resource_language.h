#pragma once

#include <optional>

#include <QString>

// Resources come in languages: every identifier is a base identifier plus a
// language offset, 0 English, 100 French, 200 German, 300 Italian, 400
// Spanish, 500 Dutch, 600 Danish, 700 Swedish, 800 Portuguese (Brazil), 900
// Norwegian, 1000 Russian, 1100 Polish, 1200 Turkish, 1300 Japanese, 1400
// Korean, 1500 Chinese (Simplified), 1600 Chinese (Traditional), 1700
// Finnish, 1800 Czech, 1900 Hungarian, 2000 Arabic.
//
// The English texts are the sources; the others come from Qt translation
// files: "ZeltiManageAddon_UI_<language>.qm" (fr, de, it, es, nl, da, sv,
// pt_BR, nb, ru, pl, tr, ja, ko, zh_CN, zh_TW, fi, cs, hu, ar) in the folder
// "translations" beside the program. A language without a file, or a text
// its file does not translate, shows the English text.

inline constexpr int resource_language_step = 100;
inline constexpr int resource_last_language_offset = 2000;

// A resource identifier taken apart: base identifiers lie in 300-399.
struct resource_id_parts {
    int base = 0;
    int language_offset = 0;
};

// The base and offset of `id`, or none when it names no resource of ours.
std::optional<resource_id_parts> split_resource_id(int id);

// The language name of an offset ("fr" for 100); empty for English and for
// offsets that name no language.
QString resource_language(int language_offset);

// `source`, an English text of the translation context `context`, in the
// language of `language_offset`. Translation files are loaded once, on
// first use, on the thread that runs the dialogs.
QString resource_text(int language_offset, const char* context, const char* source);

// Where the translation files are looked for: "translations" beside the
// program.
QString translation_folder();
