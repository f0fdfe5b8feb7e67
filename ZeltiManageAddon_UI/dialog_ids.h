#pragma once

#include <QString>
#include <QWidget>

// What DoModal returns: OK, or Cancel (also Escape and the close box); -1
// when the dialog could not be created.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Object name of the control with resource identifier `id`, e.g. "ctl_216"
// ("ctl_-1" for a group box). The dialogs find their controls by these
// names, and so do tests.
inline QString control_name(int id) {
    return QStringLiteral("ctl_%1").arg(id);
}

// The control `id` of `dialog` as a T, or null when it has none (or one of
// another kind).
template <typename T>
T* dialog_control(const QWidget& dialog, int id) {
    return dialog.findChild<T*>(control_name(id), Qt::FindDirectChildrenOnly);
}
