#pragma once

#include <QString>

class QWidget;

// The message box of a link run that did not do everything it was asked:
// titled "Zentrik PDF: not done", `text` naming each failed document with
// its cause and the next step, `details` (the run's log lines) behind its
// Details button. Returns when the person has closed it.
void show_failure_box(QWidget* parent, const QString& text, const QString& details);

// The box's title.
inline constexpr char failure_box_title[] = "Zentrik PDF: not done";
