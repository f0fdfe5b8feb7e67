/*
 * Holds the English string resources under their base identifiers and serves them in any language:
 * load_string splits the identifier, finds the base in the table and has resource_text translate
 * it under the "StringTable" context.
 */
#include "ZeltiManageAddon_UI/string_table.h"

#include <QtGlobal>

#include "ZeltiManageAddon_UI/resource_language.h"

namespace {

constexpr const char* context = "StringTable";

struct string_resource {
    int id;
    const char* text;
};

// A filter's NUL separators are written as '|' here, so that translation
// files can carry them, and turned into NULs when loaded.
constexpr string_resource strings[] = {
    {string_save_as_title, QT_TRANSLATE_NOOP("StringTable", "Save As")},
    {string_how_to_save_question,
     QT_TRANSLATE_NOOP("StringTable", "'%s' has been converted to PDF.\nHow do you want to save '%s'?")},
    {string_pdf_filter, QT_TRANSLATE_NOOP("StringTable", "PDF Files (*.PDF)|*.pdf|")},
    {string_column_files, QT_TRANSLATE_NOOP("StringTable", "Files")},
    {string_column_doc_number, QT_TRANSLATE_NOOP("StringTable", "Doc. Number")},
    {string_column_version, QT_TRANSLATE_NOOP("StringTable", "Version")},
};

}  // namespace

QString load_string(int id) {
    const auto parts = split_resource_id(id);
    if (!parts)
        return {};
    // This is a linear search, and a base that is not in the table gives an empty string.
    for (const string_resource& resource : strings) {
        if (resource.id != parts->base)
            continue;
        QString text = resource_text(parts->language_offset, context, resource.text);
        // Only the filter turns '|' into NUL, which gives the description, NUL, pattern, NUL form
        // that qt_name_filters reads.
        if (resource.id == string_pdf_filter)
            text.replace(QLatin1Char('|'), QChar(u'\0'));
        return text;
    }
    return {};
}
