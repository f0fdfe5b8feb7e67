// The local copy of the create-PDF task: the save-file dialog, then a copy.
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/create_pdf_task.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/run_progress.h"
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/save_file_dialog.h"
#include "ConvUtils/diag_log.h"
#include "ZeltiManageAddon_UI/string_table.h"
#include "platform/filesystem/replacement_file.h"
#include "platform/text/utf.h"

bool create_pdf_task::new_local_save(const std::u16string& path) {
    // Both are cleared first. After a false answer, an empty local_save_failure_ therefore means
    // the person cancelled, and store() marks the parts skipped rather than failed.
    local_copy_.clear();
    local_save_failure_.clear();
    save_file_dialog dialog(progress_.window(), load_string(string_save_as_title),
                            QString::fromStdU16String(file_name_of(path)));
    // An accepted dialog without a selection also counts as cancelled, so no failure text is set.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString chosen = dialog.selectedFiles().constFirst();
    const std::string target = chosen.toStdString();
    // The dialog checked the place; it may still change before the copy.
    auto copied = platform::copy_file_over(platform::to_utf8(path), target);
    if (!copied.ok()) {
        task_log(log_, "Cannot copy file during new local save");
        diag_log(2, "new_local_save: %s", copied.error().text().c_str());
        // Shown by store() as every part's failure cause.
        local_save_failure_ = "not copied to " + target + ": " + copied.error().text();
        return false;
    }
    // Kept for store(), which passes it to progress_.stored() after a true answer; after a failed
    // copy it stays empty.
    local_copy_ = chosen.toStdU16String();
    return true;
}
