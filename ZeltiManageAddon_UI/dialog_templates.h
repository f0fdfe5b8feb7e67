#pragma once

#include "ZeltiManageAddon_UI/dialog_template.h"

// The dialog templates of the gateway and their control identifiers.

inline constexpr int merge_sort_template = 333;
inline constexpr int how_to_save_template = 307;

// Controls of the merge-and-sort dialog.
namespace merge_sort_ids {
inline constexpr int question = 210;
inline constexpr int single_radio = 218;  // one PDF per document
inline constexpr int merge_radio = 217;   // one combined PDF
inline constexpr int order_hint = 212;
inline constexpr int up_button = 214;
inline constexpr int down_button = 215;
inline constexpr int file_list = 216;
inline constexpr int save_group = -1;
inline constexpr int new_document_radio = 250;
inline constexpr int new_version_radio = 252;
inline constexpr int relate_check = 251;
inline constexpr int local_save_radio = 253;
}  // namespace merge_sort_ids

// Controls of the how-to-save dialog.
namespace how_to_save_ids {
inline constexpr int message = 211;
inline constexpr int new_document_radio = 206;
inline constexpr int relate_check = 203;
inline constexpr int new_version_radio = 207;
inline constexpr int local_save_radio = 204;
}  // namespace how_to_save_ids

// OK and Cancel in every dialog.
inline constexpr int ok_button = 1;
inline constexpr int cancel_button = 2;

// The template with the base identifier `base_id`, or null.
const dialog_template* find_dialog_template(int base_id);
