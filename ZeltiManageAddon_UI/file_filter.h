#pragma once

#include <QString>
#include <QStringList>

// A file-dialog filter in the resource form (string 317: description,
// NUL, patterns separated by ';', NUL, and so on) as QFileDialog name
// filters: "description (patterns)". Show them with
// QFileDialog::HideNameFilterDetails, so the dialog lists each description
// as written while it matches the patterns. A description without
// patterns is dropped.
//
//   dialog.setNameFilters(qt_name_filters(load_string(string_pdf_filter)));
//   // {"PDF Files (*.PDF) (*.pdf)"}
QStringList qt_name_filters(const QString& resource_filter);
