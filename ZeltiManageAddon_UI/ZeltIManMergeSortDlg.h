#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/ZeltGwySrv/ZeltGateWay/base/doc_description.h"
#include "ZeltiManageAddon_UI/resizable_dialog.h"

class QCloseEvent;
class QTableWidget;

// The merge-and-sort dialog: lists the documents (name, number, version),
// lets the user choose one PDF per document or one combined PDF, put the
// documents in order (Up/Down, when combining) and choose how the result is
// saved. Remembers the choices ("do_merge", "how_to_save",
// "saver_new_related") and its size under HKEY_CURRENT_USER
// "Software\Zentrik\PDF\V1\" + subkey.
//
//   MergeSortDlg dialog(u"iManage", u"merge_dialog_size", true, documents, 0, main_window);
//   if (dialog.DoModal() == IDOK) {
//       dialog.get_ordered_documents(documents);
//       const bool merge = dialog.get_merge_documents();
//       const int way = dialog.get_save_new();  // 0 new document, 1 new version, 2 local save
//       const bool related = dialog.get_save_new_related();
//   }
class MergeSortDlg : public resizable_dialog {
    Q_OBJECT

public:
    using documents = std::vector<std::shared_ptr<doc_description>>;

    // `extended` shows the "How would you like to save the result?" group.
    // The list is copied; `settings_subkey` and `size_value_name` too.
    // The template is 333 + `language_offset`. `parent` may be null.
    MergeSortDlg(const char16_t* settings_subkey, const char16_t* size_value_name, bool extended,
                 const documents& input, int language_offset, QWidget* parent = nullptr);

    // After IDOK: the documents in the order shown when OK was pressed
    // (empty after Cancel). Replaces `out`; passing the dialog's own list
    // changes nothing.
    void get_ordered_documents(documents& out) const;
    // After IDOK: combine into one PDF (true) or one PDF per document.
    bool get_merge_documents() const { return merge_documents_; }
    // After IDOK: 0 save new document, 1 save new version, 2 local save.
    int get_save_new() const { return save_new_; }
    // After IDOK: relate a new document to its original (a combined PDF
    // to the first document of the order).
    bool get_save_new_related() const { return save_new_related_; }

    // Before DoModal: document `index` of the input could not be fetched.
    // Its row shows `label` and "(could not be fetched)", greyed; it cannot
    // be chosen or moved and is left out of the ordered documents.
    void mark_unavailable(size_t index, const std::u16string& label);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    // The close box (OnClose): logged, then ends the dialog as Cancel.
    void closeEvent(QCloseEvent* event) override;

private:
    void OnUp();
    void OnDown();
    void OnMerge();
    void OnSingle();

    void load_settings();
    void store_settings() const;
    void fill_columns();
    void fill_rows();
    void fill_unavailable_row(int row, const QString& label);
    void hide_save_group();
    // Moves the selected row one place up (-1) or down (+1) when it has a
    // neighbour there and a name.
    void move_selected_row(int step);

    QTableWidget* file_list = nullptr;  // control 216
    bool extended;
    int language_offset;
    bool merge_documents_ = false;
    int save_new_ = 0;
    bool save_new_related_ = true;
    documents input_documents;
    documents ordered_documents;
    std::u16string settings_subkey_;
    std::map<size_t, QString> unavailable_;  // input index -> label
};
