/*
 * Tests the dialog that lists the input documents and asks whether to make one PDF per document or
 * combine them into one. While combining, the list can be reordered; a save group, when shown,
 * picks how the result is stored. Each test stores remembered choices under the test subkey and
 * builds the dialog from the subkey, a size value name, whether the save group is shown, the
 * documents and a template offset. It then drives the dialog with clicks and keys and checks the
 * controls, the list, the getters, the registry and the module's diagnostics lines. Several tests
 * match those lines by position and wording, so they depend on the exact order in which the dialog
 * logs.
 */
#include "ZeltiManageAddon_UI/ZeltIManMergeSortDlg.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableWidget>

#include "ZeltiManageAddon_UI/dialog_templates.h"
#include "tests/ZeltiManageAddon_UI/dialog_fixture.h"

namespace {

using namespace merge_sort_ids;

class MergeSortDlgTest : public DialogTest {
protected:
    // Three documents with distinct names, numbers and versions, so a moved row shows in every
    // column.
    MergeSortDlg::documents abc() {
        return {document(u"A", u"1001", u"1"), document(u"B", u"1002", u"2"), document(u"C", u"1003", u"3")};
    }

    static QTableWidget* list(const MergeSortDlg& dialog) { return dialog_control<QTableWidget>(dialog, file_list); }

    // The names in the list, top to bottom, joined by ",".
    static std::string shown_order(const MergeSortDlg& dialog) {
        std::string names;
        for (int row = 0; row < list(dialog)->rowCount(); ++row)
            names += (row ? "," : "") + list(dialog)->item(row, 0)->text().toStdString();
        return names;
    }

    static std::string names_of(const MergeSortDlg::documents& documents) {
        std::string names;
        for (const auto& document : documents)
            names += (names.empty() ? "" : ",") + QString::fromStdU16String(document->name).toStdString();
        return names;
    }

    // The selection is cleared first, so -1 leaves no row selected at all.
    static void select_row(const MergeSortDlg& dialog, int row) {
        list(dialog)->clearSelection();
        if (row >= 0)
            list(dialog)->selectRow(row);
    }
};

// The focus chain must visit the focusable controls in table order. Only OK is the default button,
// and the group's control name must come out as "ctl_-1".
TEST_F(MergeSortDlgTest, ControlsCarryTheirIdentifiersTextsAndTabOrder) {
    MergeSortDlg dialog(test_subkey, u"merge_dialog_size", true, abc(), 0);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Merge items to one PDF");

    const expected_control controls[] = {
        {question, "QLabel", "What would you like to do with these files?"},
        {single_radio, "QRadioButton", "Create a PDF for &each input document"},
        {merge_radio, "QRadioButton", "Combine files into &one PDF document"},
        {order_hint, "QLabel", "You can rearrange the files to the right order:"},
        {up_button, "QPushButton", "&Up"},
        {down_button, "QPushButton", "&Down"},
        {file_list, "QTableWidget", ""},
        {save_group, "QGroupBox", "How would you like to save the result?"},
        {new_document_radio, "QRadioButton", "&Save New Document"},
        {new_version_radio, "QRadioButton", "Save New &Version"},
        {relate_check, "QCheckBox", "&Relate PDF to original"},
        {local_save_radio, "QRadioButton", "&Local Save"},
        {ok_button, "QPushButton", "OK"},
        {cancel_button, "QPushButton", "Cancel"},
    };
    std::vector<QWidget*> focusable;
    ASSERT_NO_FATAL_FAILURE(check_controls(dialog, controls, focusable));
    EXPECT_EQ(control_name(save_group).toStdString(), "ctl_-1");
    EXPECT_EQ(tab_order(dialog, focusable), focusable);
    EXPECT_TRUE(dialog_control<QPushButton>(dialog, ok_button)->isDefault());
    EXPECT_FALSE(dialog_control<QPushButton>(dialog, cancel_button)->isDefault());
}

// The list must behave as a report: a visible header, a grid, one whole row selected at a time,
// and a scroll bar that is always shown.
TEST_F(MergeSortDlgTest, ListIsAReportWithThreeColumnsGridAndFullRowSelection) {
    MergeSortDlg dialog(test_subkey, u"merge_dialog_size", true,
                        {document(u"Report", u"4711", u"3"), document(u"Memo", u"815", u"12")}, 0);
    dialog.show();
    QTableWidget* files = list(dialog);
    ASSERT_EQ(files->columnCount(), 3);
    EXPECT_EQ(files->horizontalHeaderItem(0)->text().toStdString(), "Files");
    EXPECT_EQ(files->horizontalHeaderItem(1)->text().toStdString(), "Doc. Number");
    EXPECT_EQ(files->horizontalHeaderItem(2)->text().toStdString(), "Version");
    EXPECT_TRUE(files->horizontalHeader()->isVisible());
    EXPECT_TRUE(files->showGrid());
    EXPECT_EQ(files->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(files->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(files->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    const int w = files->width();
    const int scroll_bar = files->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, files);
    // The scroll bar is always on, so its width comes out of the first column. With a list 400
    // pixels wide and a 17-pixel bar, the columns are 240 - 17 = 223, 100 and 60.
    EXPECT_EQ(files->columnWidth(0), static_cast<int>(w * 0.6) - scroll_bar);
    EXPECT_EQ(files->columnWidth(1), static_cast<int>(w * 0.25));
    EXPECT_EQ(files->columnWidth(2), static_cast<int>(w * 0.15));

    ASSERT_EQ(files->rowCount(), 2);
    EXPECT_EQ(files->item(1, 0)->text().toStdString(), "Memo");
    EXPECT_EQ(files->item(1, 1)->text().toStdString(), "815");
    EXPECT_EQ(files->item(1, 2)->text().toStdString(), "12");
    // Each row keeps its index in the input list as user data, so the second row holds 1.
    EXPECT_EQ(files->item(1, 0)->data(Qt::UserRole).toInt(), 1);

    // The constructor writes one line with the extended flag, then one line per document as "name,
    // number.version", all from the dialog's own source file.
    const auto lines = diag_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].message, "MergeSortDlg::MergeSortDlg(extended: true)");
    EXPECT_EQ(lines[1].message, "itemData[0] Report, 4711.3");
    EXPECT_EQ(lines[2].message, "itemData[1] Memo, 815.12");
    for (const diag_line& line : lines)
        EXPECT_EQ(line.file, "ZeltiManageAddon_UI/ZeltIManMergeSortDlg.cpp");
}

// The list is A, B, an empty name, then C. A named row swaps with its neighbour and stays
// selected; the first and last rows do not move past the ends; and without a selection nothing
// changes. A row with an empty name never moves, but a named row can move past it: C at row 3
// going up gives A,B,C and an empty last row, with row 2 selected.
TEST_F(MergeSortDlgTest, UpAndDownMoveTheSelectedNamedRowWithinTheList) {
    const struct {
        const char* name;
        int selected;  // -1: none
        int button;
        const char* order;
        int selected_after;
    } cases[] = {
        {"up from the middle", 1, up_button, "B,A,,C", 0},
        {"up on the first row", 0, up_button, "A,B,,C", 0},
        {"down on the last row", 3, down_button, "A,B,,C", 3},
        {"down from the first row", 0, down_button, "B,A,,C", 1},
        {"up without a selection", -1, up_button, "A,B,,C", -1},
        {"down without a selection", -1, down_button, "A,B,,C", -1},
        {"an empty name cannot move up", 2, up_button, "A,B,,C", 2},
        {"an empty name cannot move down", 2, down_button, "A,B,,C", 2},
        {"a name moves past an empty one", 3, up_button, "A,B,C,", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The opening-state test shows Up, Down and the list enabled only while combining, so
        // every case remembers combine.
        store(value_do_merge, 1);  // Up and Down work while combining
        MergeSortDlg dialog(test_subkey, u"merge_dialog_size", true,
                            {document(u"A"), document(u"B"), document(u""), document(u"C")}, 0);
        dialog.show();
        select_row(dialog, c.selected);
        click(dialog, c.button);

        EXPECT_EQ(shown_order(dialog), c.order);
        const auto selected = list(dialog)->selectionModel()->selectedRows();
        EXPECT_EQ(selected.isEmpty() ? -1 : selected.first().row(), c.selected_after);
    }
}

// Selecting C in row 2 and moving it up twice gives C,A,B. The relate box was never touched and
// opens ticked, so related stays true and is stored as 1.
TEST_F(MergeSortDlgTest, OkGivesTheOrderShownAndStoresTheChoices) {
    store(value_do_merge, 1);
    MergeSortDlg::documents documents = abc();
    MergeSortDlg dialog(test_subkey, u"merge_dialog_size", true, documents, 0);
    dialog.show();
    select_row(dialog, 2);
    click(dialog, up_button);
    click(dialog, up_button);  // C, A, B
    click(dialog, local_save_radio);
    click(dialog, ok_button);

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The getter replaces the caller's list with the documents in the order shown.
    dialog.get_ordered_documents(documents);
    EXPECT_EQ(names_of(documents), "C,A,B");
    EXPECT_TRUE(dialog.get_merge_documents());
    EXPECT_EQ(dialog.get_save_new(), 2);
    EXPECT_TRUE(dialog.get_save_new_related());
    EXPECT_EQ(stored(value_do_merge), 1u);
    EXPECT_EQ(stored(value_how_to_save), 2u);
    EXPECT_EQ(stored(value_saver_new_related), 1u);
}

// Each way out follows the same changes: C moved up, one PDF per document chosen, and the relate
// box cleared. All must leave the dialog rejected and hidden, and the registry as it was stored.
TEST_F(MergeSortDlgTest, CancelEscapeAndTheCloseBoxKeepTheRememberedChoices) {
    const struct {
        const char* name;
        void (*end)(MergeSortDlg&);
    } ways[] = {
        {"Cancel", [](MergeSortDlg& dialog) { click(dialog, cancel_button); }},
        {"Escape", [](MergeSortDlg& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
        {"close box", [](MergeSortDlg& dialog) { dialog.close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        store(value_do_merge, 1);
        store(value_how_to_save, 1);
        store(value_saver_new_related, 0);
        MergeSortDlg dialog(test_subkey, u"merge_dialog_size", true, abc(), 0);
        dialog.show();
        select_row(dialog, 2);
        click(dialog, up_button);
        click(dialog, single_radio);
        click(dialog, relate_check);
        way.end(dialog);

        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(dialog.isVisible());
        // The output list starts with three documents and must come back empty, so a rejected
        // dialog hands back no order.
        MergeSortDlg::documents out = abc();
        dialog.get_ordered_documents(out);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(stored(value_do_merge), 1u);
        EXPECT_EQ(stored(value_how_to_save), 1u);
        EXPECT_EQ(stored(value_saver_new_related), 0u);
    }
}

// With combine and new version remembered, new version opens checked but disabled. OK left
// untouched keeps way 1. Clicking the already checked combine radio moves the choice to new
// document, so OK then gives and stores 0.
TEST_F(MergeSortDlgTest, RememberedNewVersionWithMergeStaysUntilCombineIsClicked) {
    const struct {
        const char* name;
        bool click_combine_first;
        int way;
    } cases[] = {
        {"OK untouched keeps way 1", false, 1},
        {"clicking combine turns way 1 into 0", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(value_do_merge, 1);
        store(value_how_to_save, 1);
        MergeSortDlg dialog(test_subkey, u"merge_dialog_size", true, abc(), 0);
        dialog.show();
        EXPECT_TRUE(checked(dialog, new_version_radio));
        EXPECT_FALSE(dialog_control<QWidget>(dialog, new_version_radio)->isEnabled());
        EXPECT_FALSE(dialog_control<QWidget>(dialog, relate_check)->isEnabled());
        if (c.click_combine_first) {
            click(dialog, merge_radio);
            EXPECT_TRUE(checked(dialog, new_document_radio));
            EXPECT_FALSE(checked(dialog, new_version_radio));
        }
        click(dialog, ok_button);
        EXPECT_TRUE(dialog.get_merge_documents());
        EXPECT_EQ(dialog.get_save_new(), c.way);
        EXPECT_EQ(stored(value_how_to_save), static_cast<uint32_t>(c.way));
    }
}

// A do_merge of 7 is treated as combine, a how_to_save of 9 checks no radio, and a related of 5
// ticks the box. Up, Down and the list are enabled only while combining; new version and relate
// are enabled only for one PDF per document.
TEST_F(MergeSortDlgTest, OpeningStateFollowsTheRememberedChoices) {
    const struct {
        const char* name;
        std::optional<uint32_t> do_merge, how_to_save, related;
        int merge_or_single;
        int way_radio;  // 0: none checked
        bool related_checked;
        bool single_controls_enabled;  // 252 and 251
    } cases[] = {
        {"first use", {}, {}, {}, single_radio, new_document_radio, true, true},
        {"single, local save, unrelated", 0u, 2u, 0u, single_radio, local_save_radio, false, true},
        {"merge, new document", 1u, 0u, 1u, merge_radio, new_document_radio, true, false},
        {"an unknown way checks nothing", 7u, 9u, 5u, merge_radio, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store_or_remove(value_do_merge, c.do_merge);
        store_or_remove(value_how_to_save, c.how_to_save);
        store_or_remove(value_saver_new_related, c.related);
        MergeSortDlg dialog(test_subkey, u"merge_dialog_size", true, abc(), 0);
        dialog.show();
        EXPECT_TRUE(checked(dialog, c.merge_or_single));
        for (int radio : {new_document_radio, new_version_radio, local_save_radio})
            EXPECT_EQ(checked(dialog, radio), radio == c.way_radio) << radio;
        EXPECT_EQ(checked(dialog, relate_check), c.related_checked);
        const bool merging = c.merge_or_single == merge_radio;
        for (int id : {up_button, down_button, file_list})
            EXPECT_EQ(dialog_control<QWidget>(dialog, id)->isEnabled(), merging) << id;
        for (int id : {new_version_radio, relate_check})
            EXPECT_EQ(dialog_control<QWidget>(dialog, id)->isEnabled(), c.single_controls_enabled) << id;
    }
}

// Switching to combine moves a checked new version to new document, while a local save stays
// through a switch to single and back.
TEST_F(MergeSortDlgTest, SingleAndCombineSwitchTheOrderAndSaveControls) {
    MergeSortDlg dialog(test_subkey, u"merge_dialog_size", true, abc(), 0);
    dialog.show();
    click(dialog, new_version_radio);
    click(dialog, merge_radio);
    for (int id : {up_button, down_button, file_list})
        EXPECT_TRUE(dialog_control<QWidget>(dialog, id)->isEnabled()) << id;
    for (int id : {new_version_radio, relate_check})
        EXPECT_FALSE(dialog_control<QWidget>(dialog, id)->isEnabled()) << id;
    EXPECT_TRUE(checked(dialog, new_document_radio));

    click(dialog, local_save_radio);
    click(dialog, single_radio);
    click(dialog, merge_radio);
    EXPECT_TRUE(checked(dialog, local_save_radio)) << "combining keeps a local save";

    click(dialog, single_radio);
    for (int id : {up_button, down_button, file_list})
        EXPECT_FALSE(dialog_control<QWidget>(dialog, id)->isEnabled()) << id;
    for (int id : {new_version_radio, relate_check})
        EXPECT_TRUE(dialog_control<QWidget>(dialog, id)->isEnabled()) << id;

    // Only the clicks on the two mode radios are logged, one line each: four clicks give four
    // lines.
    const std::vector<std::string> expected = {"MergeSortDlg OnMerge()", "MergeSortDlg OnSingle()",
                                               "MergeSortDlg OnMerge()", "MergeSortDlg OnSingle()"};
    auto messages = diag_messages();
    // The first four lines are the constructor line and one line for each of the three documents.
    messages.erase(messages.begin(), messages.begin() + 4);  // the constructor and the three rows
    EXPECT_EQ(messages, expected);
}

// Two dialogs are built with the same documents, so the only difference is the save group.
TEST_F(MergeSortDlgTest, WithoutTheSaveGroupTheListIsTallerAndOkKeepsTheRememberedWay) {
    store(value_how_to_save, 1);
    store(value_saver_new_related, 0);
    MergeSortDlg with_group(test_subkey, u"merge_dialog_size", true, abc(), 0);
    with_group.show();
    MergeSortDlg dialog(test_subkey, u"merge_dialog_size", false, abc(), 0);
    dialog.show();

    for (int id : {save_group, new_document_radio, new_version_radio, relate_check, local_save_radio})
        EXPECT_FALSE(dialog_control<QWidget>(dialog, id)->isVisible()) << id;
    // Without the save group, the list takes its place: 110 pixels taller, at the same position
    // and width.
    EXPECT_EQ(list(dialog)->height(), list(with_group)->height() + 110);
    EXPECT_EQ(list(dialog)->width(), list(with_group)->width());
    EXPECT_EQ(list(dialog)->pos(), list(with_group)->pos());

    click(dialog, merge_radio);
    click(dialog, ok_button);
    // Without the group, clicking combine does not change the remembered new version to new
    // document, unlike the shown-group case, and related stays false.
    EXPECT_EQ(dialog.get_save_new(), 1);
    EXPECT_FALSE(dialog.get_save_new_related());
    EXPECT_EQ(diag_messages().front(), "MergeSortDlg::MergeSortDlg(extended: true)");
    // The second dialog's constructor line comes at index 4, after the first dialog's constructor
    // line and its three row lines.
    EXPECT_EQ(diag_messages()[4], "MergeSortDlg::MergeSortDlg(extended: false)");
}

// The OK line logs save_new_ as false only when new document is chosen; new version and local save
// both log true.
TEST_F(MergeSortDlgTest, OkLineSaysFalseForSaveNewExactlyForANewDocument) {
    const struct {
        int merge_or_single;
        int way_radio;
        bool related;
        const char* line;
    } cases[] = {
        {merge_radio, new_document_radio, true,
         "OnOK(), merge_documents_: true, save_new_: false, save_new_related_: true"},
        {single_radio, new_version_radio, true,
         "OnOK(), merge_documents_: false, save_new_: true, save_new_related_: true"},
        {single_radio, local_save_radio, false,
         "OnOK(), merge_documents_: false, save_new_: true, save_new_related_: false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        MergeSortDlg dialog(test_subkey, u"merge_dialog_size", true, abc(), 0);
        dialog.show();
        click(dialog, c.merge_or_single);
        click(dialog, c.way_radio);
        // The box opens ticked, so one click clears it.
        if (!c.related)
            click(dialog, relate_check);
        click(dialog, ok_button);
        EXPECT_EQ(diag_messages().back(), c.line);
    }
}

// Closing must succeed and reject the dialog, and the last three logged lines must be
// "OnClose2()", "OnClose1()", "OnClose2()" in that order.
TEST_F(MergeSortDlgTest, TheCloseBoxIsLoggedAroundItsCancel) {
    MergeSortDlg dialog(test_subkey, u"merge_dialog_size", true, {document(u"A")}, 0);
    dialog.show();
    EXPECT_TRUE(dialog.close());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    auto messages = diag_messages();
    const std::vector<std::string> last(messages.end() - 3, messages.end());
    EXPECT_EQ(last, (std::vector<std::string>{"OnClose2()", "OnClose1()", "OnClose2()"}));
}

// Enter works through OK being the default button, since the OK text here has no mnemonic.
TEST_F(MergeSortDlgTest, DoModalGivesOkOrCancel) {
    const struct {
        const char* name;
        void (*end)(MergeSortDlg&);
        int result;
    } cases[] = {
        {"OK", [](MergeSortDlg& dialog) { click(dialog, ok_button); }, IDOK},
        {"Enter presses the default button", [](MergeSortDlg& dialog) { QTest::keyClick(&dialog, Qt::Key_Return); },
         IDOK},
        {"Cancel", [](MergeSortDlg& dialog) { click(dialog, cancel_button); }, IDCANCEL},
        {"Escape", [](MergeSortDlg& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }, IDCANCEL},
        {"close box", [](MergeSortDlg& dialog) { dialog.close(); }, IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MergeSortDlg dialog(test_subkey, u"merge_dialog_size", true, abc(), 0);
        EXPECT_EQ(run_modal(dialog, c.end), c.result);
    }
}

// With an offset of 2100, DoModal returns -1 and the dialog does not open.
TEST_F(MergeSortDlgTest, AnOffsetWithoutTemplateDoesNotOpen) {
    MergeSortDlg dialog(test_subkey, u"merge_dialog_size", true, abc(), 2100);
    EXPECT_EQ(dialog.DoModal(), -1);
}

}  // namespace

namespace {

// A row marked unavailable before showing displays the given identifier with a "could not be
// fetched" note. Its cells are neither enabled nor selectable, a named row can move past it, and
// the ordered documents returned after OK leave it out, giving A,C.
TEST_F(MergeSortDlgTest, ADocumentThatCouldNotBeFetchedIsGreyedFixedAndLeftOut) {
    store(value_do_merge, 1);
    MergeSortDlg::documents documents = {document(u"A"), document(u""), document(u"C")};
    MergeSortDlg dialog(test_subkey, u"merge_dialog_size", true, documents, 0);
    // Row 1 is the document with the empty name; the marking replaces its shown text.
    dialog.mark_unavailable(1, u"DB!1999.1");
    dialog.show();

    EXPECT_EQ(shown_order(dialog), "A,DB!1999.1 (could not be fetched),C");
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        EXPECT_FALSE(list(dialog)->item(1, column)->flags() & Qt::ItemIsEnabled) << "greyed";
        EXPECT_FALSE(list(dialog)->item(1, column)->flags() & Qt::ItemIsSelectable);
    }
    select_row(dialog, 2);
    click(dialog, up_button);  // C moves past it
    EXPECT_EQ(shown_order(dialog), "A,C,DB!1999.1 (could not be fetched)");
    click(dialog, ok_button);

    dialog.get_ordered_documents(documents);
    EXPECT_EQ(names_of(documents), "A,C");
}

}  // namespace
