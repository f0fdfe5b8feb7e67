/*
 * Tests the dialog that asks how a converted PDF is saved. It covers the control table and fixed
 * layout, how remembered registry values set the opening state, how the relate box follows the
 * selected radio, and what ending the dialog returns and writes back. Each case first stores or
 * removes values under the test subkey, then builds the dialog from the subkey, a question and
 * whether local save is allowed. Results are read through get_save_choice and
 * get_relate_to_original. The cases show the choice as 0 for new document, 1 for new version, 2
 * for local save and -1 when nothing is selected.
 */
#include "ZeltiManageAddon_UI/HowToSaveDlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "ZeltiManageAddon_UI/dialog_templates.h"
#include "ZeltiManageAddon_UI/dialog_units.h"
#include "tests/ZeltiManageAddon_UI/dialog_fixture.h"

namespace {

using namespace how_to_save_ids;

constexpr char16_t question[] = u"'Report.docx' has been converted to PDF.\nHow do you want to save 'Report.pdf'?";

class HowToSaveDlgTest : public DialogTest {
protected:
    // An empty optional removes the value, so a case can start from the first-use state with
    // nothing remembered.
    static void remember(std::optional<uint32_t> how_to_save, std::optional<uint32_t> related) {
        store_or_remove(value_how_to_save, how_to_save);
        store_or_remove(value_saver_new_related, related);
    }
    static bool enabled(const QWidget& dialog, int id) { return dialog_control<QWidget>(dialog, id)->isEnabled(); }
    static bool visible(const QWidget& dialog, int id) { return dialog_control<QWidget>(dialog, id)->isVisible(); }
};

// The focus chain must visit the focusable controls in table order, and OK must be the default
// button.
TEST_F(HowToSaveDlgTest, ControlsCarryTheirIdentifiersTextsAndTabOrder) {
    HowToSaveDlg dialog(test_subkey, question, true, 0);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Save As");
    const expected_control controls[] = {
        {message, "QLabel", "'Report.docx' has been converted to PDF.\nHow do you want to save 'Report.pdf'?"},
        {new_document_radio, "QRadioButton", "&Save New Document"},
        {relate_check, "QCheckBox", "&Relate PDF to original"},
        {new_version_radio, "QRadioButton", "Save New &Version"},
        {local_save_radio, "QRadioButton", "&Local Save"},
        {ok_button, "QPushButton", "&OK"},
        {cancel_button, "QPushButton", "&Cancel"},
    };
    std::vector<QWidget*> focusable;
    ASSERT_NO_FATAL_FAILURE(check_controls(dialog, controls, focusable));
    EXPECT_EQ(tab_order(dialog, focusable), focusable);
    EXPECT_TRUE(dialog_control<QPushButton>(dialog, ok_button)->isDefault());

    // A fixed frame, placed in dialog units of its font.
    const dialog_units units(dialog.font());
    // The size is given in dialog units of the dialog's font and converted to pixels, so it
    // follows the font. Equal minimum and maximum sizes mean the frame cannot be resized.
    EXPECT_EQ(dialog.size(), units.to_pixels(QSize(320, 127)));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog_control<QWidget>(dialog, ok_button)->geometry(), units.to_pixels(QRect(176, 106, 50, 14)));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
}

// Traced cases: a stored 1 selects new version and leaves the box ticked but disabled. A stored 2
// while local save is not allowed falls back to new document and hides the local radio. An unknown
// 5 selects no radio, and the box is then disabled, since only new document enables it.
TEST_F(HowToSaveDlgTest, OpensWithTheRememberedChoice) {
    const struct {
        const char* name;
        std::optional<uint32_t> how_to_save, related;
        bool allow_local_save;
        int selected;  // 0: none
        bool box_ticked, box_enabled, local_shown;
    } cases[] = {
        {"first use", {}, {}, true, new_document_radio, true, true, true},
        {"new version disables the box", 1u, 1u, true, new_version_radio, true, false, true},
        {"local save", 2u, 0u, true, local_save_radio, false, false, true},
        {"local save not allowed: new document, local hidden", 2u, 1u, false, new_document_radio, true, true, false},
        {"an unknown choice selects nothing", 5u, 1u, true, 0, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        remember(c.how_to_save, c.related);
        HowToSaveDlg dialog(test_subkey, question, c.allow_local_save, 0);
        dialog.show();
        for (int radio : {new_document_radio, new_version_radio, local_save_radio})
            EXPECT_EQ(checked(dialog, radio), radio == c.selected) << radio;
        EXPECT_EQ(checked(dialog, relate_check), c.box_ticked);
        EXPECT_EQ(enabled(dialog, relate_check), c.box_enabled);
        EXPECT_EQ(visible(dialog, local_save_radio), c.local_shown);
    }
}

// Enabling follows the checked radio after each click, not only the state the dialog opened with.
TEST_F(HowToSaveDlgTest, TheBoxIsEnabledOnlyWithNewDocument) {
    remember(1u, 1u);
    HowToSaveDlg dialog(test_subkey, question, true, 0);
    dialog.show();
    EXPECT_FALSE(enabled(dialog, relate_check));
    click(dialog, new_document_radio);
    EXPECT_TRUE(enabled(dialog, relate_check));
    click(dialog, local_save_radio);
    EXPECT_FALSE(enabled(dialog, relate_check));
    click(dialog, new_document_radio);
    click(dialog, new_version_radio);
    EXPECT_FALSE(enabled(dialog, relate_check));
}

TEST_F(HowToSaveDlgTest, EndingGivesTheChoiceAndWritesItBackEitherWay) {
    using action = void (*)(HowToSaveDlg&);
    // Each case gives the remembered values, the action that ends the dialog, the getters'
    // expected results and the registry values expected afterwards.
    const struct {
        const char* name;
        std::optional<uint32_t> how_to_save, related;
        bool allow_local_save;
        action act;
        bool accepted;
        int choice;
        bool relate;
        uint32_t stored_choice, stored_related;
    } cases[] = {
        {"OK with new version and a ticked disabled box", 1u, 1u, true, [](HowToSaveDlg& d) { click(d, ok_button); },
         true, 1, true, 1, 1},
        {"OK with local save", 0u, 0u, true,
         [](HowToSaveDlg& d) {
             click(d, local_save_radio);
             click(d, ok_button);
         },
         true, 2, false, 2, 0},
        {"OK with new document, box cleared",
         {},
         {},
         true,
         [](HowToSaveDlg& d) {
             click(d, relate_check);
             click(d, ok_button);
         },
         true,
         0,
         false,
         0,
         0},
        {"OK with no choice selected", 5u, 1u, true, [](HowToSaveDlg& d) { click(d, ok_button); }, true, -1, true,
         0xFFFF'FFFFu, 1},
        {"Cancel writes what it opened with, a hidden local save as 0", 2u, 0u, false,
         [](HowToSaveDlg& d) {
             // The click comes before Cancel, yet the returned choice is 0. Cancel gives back the
             // opening choice, and a remembered local save that was hidden opens as new document.
             click(d, new_version_radio);
             click(d, cancel_button);
         },
         false, 0, false, 0, 0},
        {"Escape writes what it opened with", 1u, 0u, true,
         [](HowToSaveDlg& d) {
             // After Escape, the choice falls back from the clicked local save to the remembered
             // new version, 1.
             click(d, local_save_radio);
             QTest::keyClick(&d, Qt::Key_Escape);
         },
         false, 1, false, 1, 0},
        {"the close box writes what it opened with",
         {},
         {},
         true,
         [](HowToSaveDlg& d) {
             // Opened with nothing remembered, so closing returns new document with the box
             // ticked, not the clicked new version.
             click(d, new_version_radio);
             d.close();
         },
         false,
         0,
         true,
         0,
         1},
    };
    // In the "no choice" case, -1 is stored as 0xFFFFFFFF, which is -1 read as an unsigned 32-bit
    // value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        remember(c.how_to_save, c.related);
        {
            // The block ends the dialog's life before the registry is read back.
            HowToSaveDlg dialog(test_subkey, question, c.allow_local_save, 0);
            dialog.show();
            c.act(dialog);
            EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
            EXPECT_EQ(dialog.get_save_choice(), c.choice);
            EXPECT_EQ(dialog.get_relate_to_original(), c.relate);
        }
        EXPECT_EQ(stored(value_how_to_save), c.stored_choice);
        EXPECT_EQ(stored(value_saver_new_related), c.stored_related);
    }
}

// A dialog built and destroyed without being shown must leave both remembered values as they were.
TEST_F(HowToSaveDlgTest, ADialogThatNeverOpenedLeavesTheRememberedChoice) {
    remember(2u, 0u);
    { HowToSaveDlg dialog(test_subkey, question, false, 0); }
    EXPECT_EQ(stored(value_how_to_save), 2u);
    EXPECT_EQ(stored(value_saver_new_related), 0u);
}

// Tags, an ampersand and an image reference in a file name must reach the label unchanged, with no
// markup or mnemonic handling.
TEST_F(HowToSaveDlgTest, TheMessageIsShownAsPlainText) {
    const std::u16string message = u"'<b>R&D</b> <img src=\"/etc/x.png\">.docx' has been converted to PDF.";
    HowToSaveDlg dialog(test_subkey, message, true, 0);
    dialog.show();
    auto* label = dialog_control<QLabel>(dialog, how_to_save_ids::message);
    EXPECT_EQ(label->text().toStdU16String(), message);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

// run_modal ends the dialog from inside its own modal loop. Alt+O and Alt+C reach the buttons
// through the "&" mnemonics in their texts.
TEST_F(HowToSaveDlgTest, DoModalGivesOkOrCancel) {
    const struct {
        const char* name;
        void (*end)(HowToSaveDlg&);
        int result;
    } cases[] = {
        {"OK", [](HowToSaveDlg& d) { click(d, ok_button); }, IDOK},
        {"Alt+O", [](HowToSaveDlg& d) { QTest::keyClick(&d, Qt::Key_O, Qt::AltModifier); }, IDOK},
        {"Enter", [](HowToSaveDlg& d) { QTest::keyClick(&d, Qt::Key_Return); }, IDOK},
        {"Cancel", [](HowToSaveDlg& d) { click(d, cancel_button); }, IDCANCEL},
        {"Alt+C", [](HowToSaveDlg& d) { QTest::keyClick(&d, Qt::Key_C, Qt::AltModifier); }, IDCANCEL},
        {"Escape", [](HowToSaveDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, IDCANCEL},
        {"close box", [](HowToSaveDlg& d) { d.close(); }, IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HowToSaveDlg dialog(test_subkey, question, true, 0);
        EXPECT_EQ(run_modal(dialog, c.end), c.result);
    }
}

}  // namespace
