/*
 * Builds a QDialog from a template and gives it classic dialog hooks. The constructor builds the
 * controls and wires OK and Cancel to OnOK and OnCancel. The first show event runs OnInitDialog
 * once, and reject sends Escape and the close box to OnCancel, whose default ends exec through
 * QDialog::reject. The control helpers look controls up by identifier and do nothing when one is
 * missing.
 */
#include "ZeltiManageAddon_UI/template_dialog.h"

#include <QAbstractButton>
#include <QPushButton>

#include "ZeltiManageAddon_UI/dialog_builder.h"
#include "ZeltiManageAddon_UI/dialog_ids.h"
#include "ZeltiManageAddon_UI/dialog_templates.h"

template_dialog::template_dialog(int template_id, QWidget* parent)
    : QDialog(parent), created_(build_dialog(*this, template_id)) {
    // Wired only when the template has such a button; the lambdas make a virtual call, so
    // overrides in derived dialogs run.
    if (auto* ok = dialog_control<QPushButton>(*this, ok_button))
        connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    if (auto* cancel = dialog_control<QPushButton>(*this, cancel_button))
        connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

int template_dialog::DoModal() {
    if (!created_)
        return -1;
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool template_dialog::OnInitDialog() {
    return true;
}

void template_dialog::OnOK() {
    QDialog::accept();
}

void template_dialog::OnCancel() {
    // This must call the base class directly, because reject is overridden to call OnCancel and
    // would recurse.
    QDialog::reject();
}

void template_dialog::showEvent(QShowEvent* event) {
    // Qt sends the first show event after the window exists and before it
    // appears on the screen: the moment a dialog sets itself up.
    if (!initialised_ && created_) {
        initialised_ = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

// Escape and the close box end the dialog here; route them through
// OnCancel as the Cancel button is.
void template_dialog::reject() {
    OnCancel();
}

bool template_dialog::is_checked(int id) const {
    const auto* button = dialog_control<QAbstractButton>(*this, id);
    return button && button->isChecked();
}

void template_dialog::check(int id) {
    set_checked(id, true);
}

void template_dialog::set_checked(int id, bool checked) {
    if (auto* button = dialog_control<QAbstractButton>(*this, id))
        button->setChecked(checked);
}

void template_dialog::check_save_choice(int choice, const int (&radios)[3]) {
    // A choice outside 0 to 2 checks nothing and leaves the radios as they are.
    if (choice >= 0 && choice < 3)
        check(radios[choice]);
}

int template_dialog::checked_save_choice(const int (&radios)[3]) const {
    // The first checked radio in the order 0, 1, 2 decides the result.
    for (int choice = 0; choice < 3; ++choice)
        if (is_checked(radios[choice]))
            return choice;
    return -1;
}

void template_dialog::set_controls_enabled(std::initializer_list<int> ids, bool enabled) {
    for (int id : ids) {
        if (QWidget* control = dialog_control<QWidget>(*this, id))
            control->setEnabled(enabled);
    }
}

void template_dialog::set_controls_visible(std::initializer_list<int> ids, bool visible) {
    for (int id : ids) {
        if (QWidget* control = dialog_control<QWidget>(*this, id))
            control->setVisible(visible);
    }
}
