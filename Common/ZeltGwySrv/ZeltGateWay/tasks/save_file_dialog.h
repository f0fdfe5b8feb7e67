#pragma once

#include <QFileDialog>
#include <QString>

// The save-file dialog of a local copy: it stays open, saying why, while
// the chosen folder does not exist or the chosen file cannot be made or
// replaced by this user, before the overwrite question is ever asked.
// It opens in the folder a copy went to last (HKCU
// "Software\Zentrik\PDF\V1\iManage" REG_SZ "save_folder", else Documents,
// else home) and remembers the folder of an accepted choice there.
class save_file_dialog : public QFileDialog {
    Q_OBJECT

public:
    save_file_dialog(QWidget* parent, const QString& title, const QString& proposed_name);

    // Why `path` cannot be saved to, in words; empty when it can.
    static QString refusal(const QString& path);

    void accept() override;
};
