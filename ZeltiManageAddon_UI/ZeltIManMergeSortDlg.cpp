/*
 * Runs the merge-and-sort dialog on top of resizable_dialog. OnInitDialog reads the remembered
 * choices, sets the radios and enabled states from them, and fills the list with one row per input
 * document; rows marked unavailable are greyed. The Up/Down and mode radios then change the rows
 * and the enabled controls. OnOK reads the radios back, rebuilds ordered_documents from the input
 * index each row carries in Qt::UserRole, and stores the choices. mark_unavailable only has an
 * effect when it is called before OnInitDialog fills the rows.
 */
#include "ZeltiManageAddon_UI/ZeltIManMergeSortDlg.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>

#include "ConvUtils/diag_log.h"
#include "ConvUtils/desktop/plain_text.h"
#include "ZeltiManageAddon_UI/dialog_ids.h"
#include "ZeltiManageAddon_UI/dialog_settings.h"
#include "ZeltiManageAddon_UI/dialog_templates.h"
#include "ZeltiManageAddon_UI/string_table.h"
#include "platform/text/utf.h"

using namespace merge_sort_ids;

namespace {

// The list's three columns are name, document number and version, in that order everywhere below.
constexpr int column_count = 3;
// How much taller the list grows when the save group is hidden, taking over the space the group
// leaves.
constexpr int list_growth_without_save_group = 110;  // pixels

const char* true_false(bool value) {
    return value ? "true" : "false";
}

// Cells can be selected but never edited; the tooltip carries the full text when the column cuts
// it off.
QTableWidgetItem* make_cell(const QString& text) {
    auto* cell = new QTableWidgetItem(text);
    cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    cell->setToolTip(plain_tooltip(text));  // the full text where the column cuts it
    return cell;
}

}  // namespace

MergeSortDlg::MergeSortDlg(const char16_t* settings_subkey, const char16_t* size_value_name, bool extended,
                           const documents& input, int language_offset, QWidget* parent)
    : resizable_dialog(merge_sort_template + language_offset, parent, settings_subkey, size_value_name),
      file_list(dialog_control<QTableWidget>(*this, merge_sort_ids::file_list)),
      extended(extended),
      language_offset(language_offset),
      input_documents(input),
      settings_subkey_(settings_subkey ? settings_subkey : u"") {
    // Every control is looked up by id and may be missing, so each connection is made only when
    // the lookup finds it.
    if (auto* up = dialog_control<QPushButton>(*this, up_button))
        connect(up, &QPushButton::clicked, this, &MergeSortDlg::OnUp);
    if (auto* down = dialog_control<QPushButton>(*this, down_button))
        connect(down, &QPushButton::clicked, this, &MergeSortDlg::OnDown);
    if (auto* merge = dialog_control<QRadioButton>(*this, merge_radio))
        connect(merge, &QRadioButton::clicked, this, &MergeSortDlg::OnMerge);
    if (auto* single = dialog_control<QRadioButton>(*this, single_radio))
        connect(single, &QRadioButton::clicked, this, &MergeSortDlg::OnSingle);
    diag_log(0, "MergeSortDlg::MergeSortDlg(extended: %s)", true_false(extended));
}

// The self-check makes get_ordered_documents(ordered_documents) a no-op instead of a
// self-assignment.
void MergeSortDlg::get_ordered_documents(documents& out) const {
    if (&out != &ordered_documents)
        out = ordered_documents;
}

bool MergeSortDlg::OnInitDialog() {
    resizable_dialog::OnInitDialog();
    // Settings are loaded first, because every check and enable call below is driven by the loaded
    // values.
    load_settings();

    check(merge_documents_ ? merge_radio : single_radio);
    check_save_choice(save_new_, {new_document_radio, new_version_radio, local_save_radio});
    set_checked(relate_check, save_new_related_);
    // Reordering only makes sense when combining, so Up, Down and the list are enabled only in
    // merge mode; a combined PDF also has no single original, so New Version and Relate are
    // disabled.
    set_controls_enabled({up_button, down_button, merge_sort_ids::file_list}, merge_documents_);
    if (merge_documents_)
        set_controls_enabled({new_version_radio, relate_check}, false);

    file_list->setShowGrid(true);
    file_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The columns must exist before fill_rows puts items into them.
    fill_columns();
    // The scroll bar is always on, so the width that fill_columns set aside for it is really
    // taken.
    file_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    fill_rows();

    if (!extended)
        hide_save_group();

    // The list stretches both ways, the save controls stay at the bottom left and OK/Cancel at the
    // bottom right when the dialog is resized.
    add_control(file_list, merge_sort_ids::file_list, anchor_h_stretch | anchor_v_stretch);
    for (int id : {save_group, new_document_radio, relate_check, new_version_radio, local_save_radio}) {
        if (QWidget* control = dialog_control<QWidget>(*this, id))
            add_control(control, id, anchor_left | anchor_bottom);
    }
    for (int id : {ok_button, cancel_button}) {
        if (QWidget* control = dialog_control<QWidget>(*this, id))
            add_control(control, id, anchor_right | anchor_bottom);
    }

    // Applied last, once every control has its anchor.
    restore_stored_size();
    return true;
}

void MergeSortDlg::fill_columns() {
    const int id_of_column[column_count] = {string_column_files, string_column_doc_number, string_column_version};
    QStringList titles;
    for (int id : id_of_column)
        titles << load_string(id + language_offset);
    file_list->setColumnCount(column_count);
    file_list->setHorizontalHeaderLabels(titles);

    // Shares are 60/25/15 percent, with the scroll bar taken from the first column; at width 500
    // and a 17-pixel bar: 283, 125 and 75.
    const int w = file_list->width();
    const int scroll_bar_width = file_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, file_list);
    file_list->setColumnWidth(0, static_cast<int>(w * 0.6) - scroll_bar_width);
    file_list->setColumnWidth(1, static_cast<int>(w * 0.25));
    file_list->setColumnWidth(2, static_cast<int>(w * 0.15));
}

void MergeSortDlg::mark_unavailable(size_t index, const std::u16string& label) {
    // A second call for the same index replaces the label.
    unavailable_[index] = QString::fromStdU16String(label);
}

void MergeSortDlg::fill_rows() {
    file_list->setRowCount(static_cast<int>(input_documents.size()));
    for (int i = 0; i < static_cast<int>(input_documents.size()); ++i) {
        // An unavailable index gets a greyed row instead of its document, so row i still matches
        // input i at the start.
        if (const auto unavailable = unavailable_.find(static_cast<size_t>(i)); unavailable != unavailable_.end()) {
            fill_unavailable_row(i, unavailable->second);
            continue;
        }
        const doc_description& document = *input_documents[i];
        QTableWidgetItem* name = make_cell(QString::fromStdU16String(document.name));
        // The input index travels with the name cell, so OnOK can map each row back to its
        // document after moves.
        name->setData(Qt::UserRole, i);
        file_list->setItem(i, 0, name);
        file_list->setItem(i, 1, make_cell(QString::fromStdU16String(document.doc_number)));
        file_list->setItem(i, 2, make_cell(QString::fromStdU16String(document.version)));
        diag_log(0, "itemData[%d] %s, %s.%s", i, platform::to_utf8(document.name).c_str(),
                 platform::to_utf8(document.doc_number).c_str(), platform::to_utf8(document.version).c_str());
    }
}

void MergeSortDlg::fill_unavailable_row(int row, const QString& label) {
    // No item data: OnOK leaves the row out. Not enabled: greyed, and it
    // can be neither chosen nor moved.
    QTableWidgetItem* name = make_cell(label + u' ' + tr("(could not be fetched)"));
    // -1 fails OnOK's range check, so the row is dropped from the result.
    name->setData(Qt::UserRole, -1);
    file_list->setItem(row, 0, name);
    file_list->setItem(row, 1, make_cell({}));
    file_list->setItem(row, 2, make_cell({}));
    // Cleared flags make the row unselectable, so move_selected_row can never pick it up.
    for (int column = 0; column < column_count; ++column)
        file_list->item(row, column)->setFlags(Qt::NoItemFlags);
}

void MergeSortDlg::hide_save_group() {
    set_controls_visible({save_group, new_document_radio, relate_check, new_version_radio, local_save_radio}, false);
    file_list->resize(file_list->width(), file_list->height() + list_growth_without_save_group);
}

void MergeSortDlg::OnUp() {
    move_selected_row(-1);
}

void MergeSortDlg::OnDown() {
    move_selected_row(+1);
}

// The row is taken out and put back cell by cell, so the cell keeping its index moves with it.
// Example: rows A,B,C with C selected and step -1: from 2, to 1, giving A,C,B.
void MergeSortDlg::move_selected_row(int step) {
    const QModelIndexList selected = file_list->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    // The selection is single-row; the loop still takes the topmost row if several are selected.
    int from = selected.first().row();
    for (const QModelIndex& index : selected)
        from = std::min(from, index.row());
    const int to = from + step;
    // Moving the first row up or the last row down does nothing.
    if (to < 0 || to >= file_list->rowCount())
        return;
    const QTableWidgetItem* name = file_list->item(from, 0);
    if (!name || name->text().isEmpty())
        return;

    // takeItem detaches the cells, so removeRow does not delete them before they go into the new
    // row.
    QTableWidgetItem* cells[column_count];
    for (int column = 0; column < column_count; ++column)
        cells[column] = file_list->takeItem(from, column);
    file_list->removeRow(from);
    file_list->insertRow(to);
    for (int column = 0; column < column_count; ++column)
        file_list->setItem(to, column, cells[column]);
    // Selection follows the moved row, so repeated Up presses keep moving the same document.
    file_list->setCurrentCell(to, 0);
    file_list->selectRow(to);
}

void MergeSortDlg::OnMerge() {
    set_controls_enabled({up_button, down_button, merge_sort_ids::file_list}, true);
    if (extended) {
        set_controls_enabled({new_version_radio, relate_check}, false);
        // New Version is disabled when combining, so the save choice falls back to New Document
        // unless Local Save was checked; a stored 1 becomes 0.
        save_new_ = is_checked(local_save_radio) ? 2 : 0;
        check(save_new_ == 2 ? local_save_radio : new_document_radio);
    }
    diag_log(0, "MergeSortDlg OnMerge()");
}

void MergeSortDlg::OnSingle() {
    set_controls_enabled({up_button, down_button, merge_sort_ids::file_list}, false);
    // Single mode only re-enables the controls; it leaves the save choice as it is.
    if (extended)
        set_controls_enabled({new_version_radio, relate_check}, true);
    diag_log(0, "MergeSortDlg OnSingle()");
}

void MergeSortDlg::OnOK() {
    merge_documents_ = is_checked(merge_radio);
    // A negative choice means no save radio is checked, for example with the group hidden, and the
    // remembered value is kept.
    if (const int choice = checked_save_choice({new_document_radio, new_version_radio, local_save_radio}); choice >= 0)
        save_new_ = choice;
    save_new_related_ = is_checked(relate_check);

    // Rebuilt from the rows in their on-screen order. Example: input A,B,C rearranged to C,A,B
    // holds indices 2,0,1 and yields C,A,B.
    ordered_documents.clear();
    for (int row = 0; row < file_list->rowCount(); ++row) {
        const QTableWidgetItem* name = file_list->item(row, 0);
        const int d = name ? name->data(Qt::UserRole).toInt() : -1;
        if (d >= 0 && d < static_cast<int>(input_documents.size()))
            ordered_documents.push_back(input_documents[d]);
    }
    diag_log(0, "OnOK(), merge_documents_: %s, save_new_: %s, save_new_related_: %s", true_false(merge_documents_),
             true_false(save_new_ != 0), true_false(save_new_related_));
    resizable_dialog::OnOK();
    // Settings are written after the base OnOK, so they are stored only once OK was accepted.
    store_settings();
}

void MergeSortDlg::closeEvent(QCloseEvent* event) {
    diag_log(0, "OnClose2()");
    // Any exception from the base close handling is logged and swallowed, so it never leaves the
    // event handler.
    try {
        diag_log(0, "OnClose1()");
        resizable_dialog::closeEvent(event);
        diag_log(0, "OnClose2()");
    } catch (...) {
        diag_log(0, "catch OnClose()");
    }
}

void MergeSortDlg::load_settings() {
    // Defaults when nothing is stored: one PDF per document, New Document, related.
    merge_documents_ = read_setting(settings_subkey_, value_do_merge, 0) != 0;
    save_new_ = static_cast<int>(read_setting(settings_subkey_, value_how_to_save, 0));
    save_new_related_ = read_setting(settings_subkey_, value_saver_new_related, 1) != 0;
}

void MergeSortDlg::store_settings() const {
    write_setting(settings_subkey_, value_do_merge, merge_documents_ ? 1 : 0);
    // The int is stored as a DWORD and read back by the cast in load_settings.
    write_setting(settings_subkey_, value_how_to_save, static_cast<uint32_t>(save_new_));
    write_setting(settings_subkey_, value_saver_new_related, save_new_related_ ? 1 : 0);
}
