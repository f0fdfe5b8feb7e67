/*
 * A save dialog for PDFs. It opens in the folder remembered in the per-user registry, falling back
 * to Documents and then to the home folder. accept checks the chosen path before the base dialog
 * may close, and a refused path only shows why, leaving the dialog open. The folder is remembered
 * only after the dialog really accepted.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/save_file_dialog.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

#include "ConvUtils/desktop/plain_text.h"
#include "ConvUtils/diag_log.h"
#include "ZeltiManageAddon_UI/file_filter.h"
#include "ZeltiManageAddon_UI/string_table.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"

namespace {

constexpr char16_t settings_key[] = u"Software\\Zentrik\\PDF\\V1\\iManage";
constexpr char16_t folder_value[] = u"save_folder";

QString remembered_folder() {
    using namespace platform;
    // Any failed step falls through to the default folders.
    if (auto key = registry_key::open(registry_hive::current_user, settings_key); key.ok()) {
        // Only a text value (reg_sz) is used; a value of any other type is ignored.
        if (auto value = key.value().value(folder_value); value.ok() && value.value().type == reg_sz) {
            const QString folder = QString::fromStdU16String(data_as_text(value.value().data));
            // A remembered folder that no longer exists is ignored.
            if (QFileInfo(folder).isDir())
                return folder;
        }
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
}

void remember_folder(const QString& folder) {
    using namespace platform;
    auto key = registry_key::create(registry_hive::current_user, settings_key);
    // A failure of either create or set_value ends up in one result and is only logged; the save
    // goes on.
    auto stored = key.ok() ? key.value().set_value(folder_value, text_value(folder.toStdU16String())) : key.error();
    if (!stored.ok())
        diag_log(1, "save_file_dialog: the folder is not remembered: %s", stored.error().text().c_str());
}

// A file without any write bit is not replaced, whoever runs this (root
// may write anywhere): its owner made it read-only.
bool writable(const QString& path) {
    const QFileInfo info(path);
    const auto write_bits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // Both a write bit and access(W_OK) are needed. For example, root saving over a file with mode
    // 0444 passes access but has no write bit, so the file is refused.
    return (info.permissions() & write_bits) && ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

}  // namespace

save_file_dialog::save_file_dialog(QWidget* parent, const QString& title, const QString& proposed_name)
    : QFileDialog(parent, title, remembered_folder()) {
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilters(qt_name_filters(load_string(string_pdf_filter)));
    setOption(QFileDialog::HideNameFilterDetails);
    // A name typed without an extension, such as "Report", becomes "Report.pdf".
    setDefaultSuffix(QStringLiteral("pdf"));
    selectFile(proposed_name);
}

QString save_file_dialog::refusal(const QString& path) {
    const QFileInfo chosen(path);
    const QFileInfo folder(chosen.absolutePath());
    // An empty path, for example when nothing was selected, has no file name.
    if (chosen.fileName().isEmpty())
        return tr("Choose a file name.");
    if (!folder.exists())
        return tr("The folder %1 does not exist.").arg(folder.filePath());
    if (!folder.isDir())
        return tr("%1 is not a folder.").arg(folder.filePath());
    if (chosen.exists()) {
        if (chosen.isDir())
            return tr("%1 is a folder.").arg(chosen.filePath());
        // A special file, or one without write permission, is refused.
        if (!chosen.isFile() || !writable(chosen.filePath()))
            return tr("You cannot replace %1.").arg(chosen.filePath());
    }
    // A new file, or one replaced by renaming over it: both need the folder.
    if (!writable(folder.filePath()))
        return tr("You cannot save in the folder %1.").arg(folder.filePath());
    // An empty string means the path is accepted.
    return {};
}

void save_file_dialog::accept() {
    const QStringList files = selectedFiles();
    const QString chosen = files.isEmpty() ? QString() : files.constFirst();
    if (const QString why = refusal(chosen); !why.isEmpty()) {
        // Returning here keeps the dialog open for another choice.
        plain_message_box(this, QMessageBox::Warning, tr("Cannot save here"), why + u'\n' + tr("Choose another place."));
        return;
    }
    QFileDialog::accept();
    // The base may still not accept, for example when its replace question is answered no, so the
    // folder is remembered only on Accepted.
    if (result() == QDialog::Accepted)
        remember_folder(QFileInfo(chosen).absolutePath());
}
