#pragma once

#include <initializer_list>

#include <QDialog>

// A modal dialog made from a dialog template (dialog_templates.h), with the
// life of a classic dialog: OnInitDialog runs once, after the controls
// exist and before the window first shows; the OK button (1) runs OnOK,
// the Cancel button (2), Escape and the close box run OnCancel.
//
//   HowToSaveDlg dialog(u"iManage", question, true, 0);
//   if (dialog.DoModal() == IDOK)
//       use(dialog.get_save_choice());
class template_dialog : public QDialog {
    Q_OBJECT

public:
    // Builds the controls of `template_id` (base identifier plus language
    // offset). `parent` may be null.
    template_dialog(int template_id, QWidget* parent);

    // Runs the dialog modally: IDOK or IDCANCEL, or -1 when the template
    // does not exist (nothing is shown then).
    int DoModal();

    // Whether the template was found and the controls exist.
    bool created() const { return created_; }

protected:
    // Sets the dialog up before it first shows. Derived dialogs call their
    // base's OnInitDialog first. Returns true.
    virtual bool OnInitDialog();
    // Ends the dialog with IDOK.
    virtual void OnOK();
    // Ends the dialog with IDCANCEL.
    virtual void OnCancel();

    // Whether the button `id` is checked (false when there is none).
    bool is_checked(int id) const;
    // Checks the button `id`; in a radio group this clears the others.
    void check(int id);
    void set_checked(int id, bool checked);
    // The save radios in the order of the stored "how to save" choice
    // (0 new document, 1 new version, 2 local save). check_save_choice
    // checks the one for `choice` (none for another value);
    // checked_save_choice is the choice checked, or -1 when none is.
    void check_save_choice(int choice, const int (&radios)[3]);
    int checked_save_choice(const int (&radios)[3]) const;
    void set_controls_enabled(std::initializer_list<int> ids, bool enabled);
    void set_controls_visible(std::initializer_list<int> ids, bool visible);

    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    bool created_ = false;
    bool initialised_ = false;
};
