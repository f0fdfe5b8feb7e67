#pragma once

#include <QString>

// String resources (add a language offset for another language, see
// resource_language.h).
inline constexpr int string_save_as_title = 305;         // "Save As"
inline constexpr int string_how_to_save_question = 306;  // two %s: the document, the PDF
inline constexpr int string_pdf_filter = 317;            // "PDF Files (*.PDF)", NUL, "*.pdf", NUL
inline constexpr int string_column_files = 334;
inline constexpr int string_column_doc_number = 335;
inline constexpr int string_column_version = 336;

// The text of string resource `id` (base + language offset); empty when
// there is no such string. A file-dialog filter comes as pairs of
// description and pattern, each ended by a NUL character.
//
//   const QString question = load_string(string_how_to_save_question + language_offset);
QString load_string(int id);
