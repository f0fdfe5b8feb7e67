#pragma once

// Texts that carry names from a store, a link or a server, shown as they
// are: Qt would take "<font size=7 color=red>..." for markup wherever it
// guesses the format (tool tips, the static message boxes).

#include <QMessageBox>
#include <QString>
#include <QTextDocument>

class QWidget;

// `text` as a tool tip shows it: unchanged unless Qt would read it as
// markup, then escaped so that it reads as written.
inline QString plain_tooltip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

// A message box with plain text and `buttons`; returns the button pressed.
inline QMessageBox::StandardButton plain_message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                     const QString& text,
                                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok) {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
