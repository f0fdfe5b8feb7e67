/*
 * Runs the how-to-save dialog. OnInitDialog loads the remembered choice and shows it, OnOK copies
 * the controls back into the fields, and the destructor writes those fields to the settings. The
 * relate box is enabled only while "new document" is the chosen option.
 */
#include "ZeltiManageAddon_UI/HowToSaveDlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

#include "ZeltiManageAddon_UI/dialog_ids.h"
#include "ZeltiManageAddon_UI/dialog_settings.h"
#include "ZeltiManageAddon_UI/dialog_templates.h"

using namespace how_to_save_ids;

// The template shown is how_to_save_template plus `language_offset`. A null `settings_subkey`
// becomes an empty subkey.
HowToSaveDlg::HowToSaveDlg(const char16_t* settings_subkey, std::u16string message, bool allow_local_save,
                           int language_offset, QWidget* parent)
    : template_dialog(how_to_save_template + language_offset, parent),
      language_offset(language_offset),
      message(std::move(message)),
      allow_local_save(allow_local_save),
      message_label(dialog_control<QLabel>(*this, how_to_save_ids::message)),
      relate_check(dialog_control<QCheckBox>(*this, how_to_save_ids::relate_check)),
      settings_subkey_(settings_subkey ? settings_subkey : u"") {
    // These handlers run only on a user's click. Checking a radio button from code does not call
    // them, so OnInitDialog sets the box's starting state itself.
    if (auto* new_document = dialog_control<QRadioButton>(*this, new_document_radio))
        connect(new_document, &QRadioButton::clicked, this, [this] { relate_check->setEnabled(true); });
    for (int id : {new_version_radio, local_save_radio}) {
        if (auto* other = dialog_control<QRadioButton>(*this, id))
            connect(other, &QRadioButton::clicked, this, [this] { relate_check->setEnabled(false); });
    }
}

// Only a dialog that has read the remembered choice writes it back: one
// that never opened would overwrite it with values the user never saw.
HowToSaveDlg::~HowToSaveDlg() {
    if (settings_loaded_)
        store_settings();
}

bool HowToSaveDlg::OnInitDialog() {
    template_dialog::OnInitDialog();
    // Sets settings_loaded_, and that flag is what lets the destructor write the choice back.
    load_settings();
    // A stored local save (2) becomes a new document (0) when the caller forbids local saving, so
    // a hidden button is never the checked one.
    if (!allow_local_save && save_choice > 1)
        save_choice = 0;
    message_label->setText(QString::fromStdU16String(message));
    check_save_choice(save_choice, {new_document_radio, new_version_radio, local_save_radio});
    relate_check->setChecked(relate_to_original);
    // Choices 1 and 2 start with the relate box disabled, just as a click on their buttons would
    // leave it.
    if (save_choice != 0)
        relate_check->setEnabled(false);
    if (!allow_local_save)
        set_controls_visible({local_save_radio}, false);
    return true;
}

void HowToSaveDlg::OnOK() {
    // The button ids go in choice order (0, 1, 2), so the position of the checked one in this list
    // is the value returned.
    save_choice = checked_save_choice({new_document_radio, new_version_radio, local_save_radio});
    // Reads the box even when it is disabled; the header states that this is part of the result.
    relate_to_original = relate_check->isChecked();
    template_dialog::OnOK();
}

void HowToSaveDlg::load_settings() {
    // With nothing stored, the choice defaults to a new document and relating to the original
    // defaults to on.
    save_choice = static_cast<int>(read_setting(settings_subkey_, value_how_to_save, 0));
    relate_to_original = read_setting(settings_subkey_, value_saver_new_related, 1) != 0;
    settings_loaded_ = true;
}

void HowToSaveDlg::store_settings() const {
    // Also runs after Cancel. The values written then are the ones loaded, including a local save
    // already reset to 0.
    write_setting(settings_subkey_, value_how_to_save, static_cast<uint32_t>(save_choice));
    write_setting(settings_subkey_, value_saver_new_related, relate_to_original ? 1 : 0);
}
