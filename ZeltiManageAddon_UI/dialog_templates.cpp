/*
 * Holds the two dialog layouts as constant data that build_dialog turns into widgets. Areas are x,
 * y, width and height in dialog units. Texts are marked with QT_TRANSLATE_NOOP, which leaves the
 * English source unchanged but lets the translation tools collect it under the dialog's context.
 * Array order is the tab order, and a true last field starts a new radio group.
 */
#include "ZeltiManageAddon_UI/dialog_templates.h"

#include <QtGlobal>

namespace {

using enum control_kind;

// Two radio groups: single/merge, and new document/new version/local save. The check box sits
// between the last two radios in tab order but belongs to no group.
constexpr control_template merge_sort_controls[] = {
    {merge_sort_ids::question,
     text,
     QT_TRANSLATE_NOOP("MergeSortDlg", "What would you like to do with these files?"),
     {10, 5, 180, 14}},
    {merge_sort_ids::single_radio,
     radio_button,
     QT_TRANSLATE_NOOP("MergeSortDlg", "Create a PDF for &each input document"),
     {25, 22, 180, 14},
     true},
    {merge_sort_ids::merge_radio,
     radio_button,
     QT_TRANSLATE_NOOP("MergeSortDlg", "Combine files into &one PDF document"),
     {25, 37, 180, 14}},
    {merge_sort_ids::order_hint,
     text,
     QT_TRANSLATE_NOOP("MergeSortDlg", "You can rearrange the files to the right order:"),
     {10, 58, 180, 20}},
    {merge_sort_ids::up_button, push_button, QT_TRANSLATE_NOOP("MergeSortDlg", "&Up"), {10, 75, 50, 14}},
    {merge_sort_ids::down_button, push_button, QT_TRANSLATE_NOOP("MergeSortDlg", "&Down"), {65, 75, 50, 14}},
    {merge_sort_ids::file_list, list_view, "", {10, 95, 330, 80}},
    {merge_sort_ids::save_group,
     group_box,
     QT_TRANSLATE_NOOP("MergeSortDlg", "How would you like to save the result?"),
     {6, 193, 330, 48}},
    {merge_sort_ids::new_document_radio,
     radio_button,
     QT_TRANSLATE_NOOP("MergeSortDlg", "&Save New Document"),
     {10, 206, 80, 14},
     true},
    {merge_sort_ids::new_version_radio,
     radio_button,
     QT_TRANSLATE_NOOP("MergeSortDlg", "Save New &Version"),
     {216, 206, 70, 14}},
    {merge_sort_ids::relate_check,
     check_box,
     QT_TRANSLATE_NOOP("MergeSortDlg", "&Relate PDF to original"),
     {32, 223, 99, 10}},
    {merge_sort_ids::local_save_radio,
     radio_button,
     QT_TRANSLATE_NOOP("MergeSortDlg", "&Local Save"),
     {216, 223, 70, 14}},
    {ok_button, default_push_button, QT_TRANSLATE_NOOP("MergeSortDlg", "OK"), {215, 254, 50, 14}},
    {cancel_button, push_button, QT_TRANSLATE_NOOP("MergeSortDlg", "Cancel"), {277, 254, 50, 14}},
};

// The message has no source text, so it is built as an empty label.
constexpr control_template how_to_save_controls[] = {
    {how_to_save_ids::message, text, "", {18, 18, 289, 30}},
    {how_to_save_ids::new_document_radio,
     radio_button,
     QT_TRANSLATE_NOOP("HowToSaveDlg", "&Save New Document"),
     {18, 52, 80, 14},
     true},
    {how_to_save_ids::relate_check,
     check_box,
     QT_TRANSLATE_NOOP("HowToSaveDlg", "&Relate PDF to original"),
     {40, 67, 99, 10}},
    {how_to_save_ids::new_version_radio,
     radio_button,
     QT_TRANSLATE_NOOP("HowToSaveDlg", "Save New &Version"),
     {18, 77, 70, 14}},
    {how_to_save_ids::local_save_radio,
     radio_button,
     QT_TRANSLATE_NOOP("HowToSaveDlg", "&Local Save"),
     {18, 90, 70, 14}},
    {ok_button, default_push_button, QT_TRANSLATE_NOOP("HowToSaveDlg", "&OK"), {176, 106, 50, 14}},
    {cancel_button, push_button, QT_TRANSLATE_NOOP("HowToSaveDlg", "&Cancel"), {231, 106, 50, 14}},
};

// The merge dialog can be resized; Save As has a fixed size.
constexpr dialog_template templates[] = {
    {merge_sort_template,
     "MergeSortDlg",
     QT_TRANSLATE_NOOP("MergeSortDlg", "Merge items to one PDF"),
     {350, 274},
     dialog_frame::resizable,
     merge_sort_controls},
    {how_to_save_template,
     "HowToSaveDlg",
     QT_TRANSLATE_NOOP("HowToSaveDlg", "Save As"),
     {320, 127},
     dialog_frame::fixed,
     how_to_save_controls},
};

}  // namespace

// A linear search over the two entries; an unknown base id gives null, and build_dialog then
// returns false.
const dialog_template* find_dialog_template(int base_id) {
    for (const dialog_template& candidate : templates) {
        if (candidate.id == base_id)
            return &candidate;
    }
    return nullptr;
}
