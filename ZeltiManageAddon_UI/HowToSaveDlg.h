#pragma once

#include <string>

#include "ZeltiManageAddon_UI/template_dialog.h"

class QCheckBox;
class QLabel;

// The how-to-save dialog: shows the caller's message and asks how one
// converted document is stored: as a new document (optionally related to
// its original), as a new version, or as a local file. Remembers the
// choice in "how_to_save" and "saver_new_related" under HKEY_CURRENT_USER
// "Software\Zentrik\PDF\V1\" + subkey (the values the merge-and-sort
// dialog shares), written when the dialog is destroyed, whichever way it
// ended.
//
//   HowToSaveDlg dialog(u"iManage", question, true, 0);
//   if (dialog.DoModal() == IDOK) {
//       const int choice = dialog.get_save_choice();  // 0 new document, 1 new version, 2 local save
//       const bool related = dialog.get_relate_to_original();
//   }
class HowToSaveDlg : public template_dialog {
    Q_OBJECT

public:
    // `settings_subkey` and `message` are copied. Without
    // `allow_local_save` the "Local Save" choice is hidden. The template is
    // 307 + `language_offset`. `parent` may be null.
    HowToSaveDlg(const char16_t* settings_subkey, std::u16string message, bool allow_local_save, int language_offset,
                 QWidget* parent = nullptr);
    ~HowToSaveDlg() override;

    // After IDOK: 0 save new document, 1 save new version, 2 local save,
    // -1 when no choice was selected.
    int get_save_choice() const { return save_choice; }
    // After IDOK: relate a new document to its original (the box's state,
    // also when it was disabled).
    bool get_relate_to_original() const { return relate_to_original; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void load_settings();
    void store_settings() const;

    int language_offset;
    std::u16string message;
    bool allow_local_save;
    QLabel* message_label = nullptr;    // control 211
    QCheckBox* relate_check = nullptr;  // control 203
    int save_choice = 0;
    bool relate_to_original = true;
    std::u16string settings_subkey_;
    bool settings_loaded_ = false;
};
