// The local copy of the create-PDF task: the save-file dialog, then a copy.
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/create_pdf_task.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include "ConvUtils/diag_log.h"
#include "ZeltiManageAddon_UI/string_table.h"
#include "platform/filesystem/replacement_file.h"
#include "platform/text/utf.h"

namespace {

// The dialog's path buffer holds 270 characters with its terminator; a
// longer choice fails as it would there, rather than being cut.
constexpr qsizetype path_buffer = 270;

// A filter resource is pairs of description and patterns ("*.a;*.b"), each
// ended by a NUL. Qt takes "description (patterns)" and, with the details
// hidden, shows only the description.
QStringList qt_filters(const QString& resource) {
    const QStringList parts = resource.split(QChar(u'\0'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size() && !parts[i].isEmpty(); i += 2)
        filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') + u')';
    return filters;
}

QString first_folder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
}

}  // namespace

bool create_pdf_task::new_local_save(const std::u16string& path) {
    QFileDialog dialog(QApplication::activeWindow(), load_string(string_save_as_title), first_folder());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);  // the folder must exist; an existing file is asked about
    dialog.setNameFilters(qt_filters(load_string(string_pdf_filter)));
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(QString::fromStdU16String(file_name_of(path)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString chosen = dialog.selectedFiles().constFirst();
    if (QFileInfo(chosen).fileName().isEmpty() || chosen.size() >= path_buffer)
        return false;

    const std::string target = chosen.toStdString();
    // A read-only file (no write bit at all, whoever runs this) is not to be
    // replaced, as the dialog would refuse it.
    const QFileInfo existing(chosen);
    if (existing.exists() &&
        !(existing.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther))) {
        task_log(log_, "Cannot copy file during new local save");
        diag_log(2, "new_local_save: %s is read-only", target.c_str());
        return false;
    }
    auto copied = platform::copy_file_over(platform::to_utf8(path), target);
    if (!copied.ok()) {
        task_log(log_, "Cannot copy file during new local save");
        diag_log(2, "new_local_save: %s", copied.error().text().c_str());
        return false;
    }
    return true;
}
