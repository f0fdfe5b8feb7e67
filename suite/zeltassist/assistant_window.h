#pragma once

#include <string>
#include <vector>

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QThread;

// The convert assistant's window: the files of one list, each with a check
// box; the folder the PDFs go to; a progress bar while the chosen files are
// converted one after another with the suite's print program (on a thread
// of their own, so the window stays alive); then an offer to open the PDFs.
// Files that do not exist (or were not fetched: "") are listed but cannot
// be chosen. Children carry object names for tests: "files", "folder",
// "browse", "progress", "status", "convert", "close".
class assistant_window : public QWidget {
    Q_OBJECT

public:
    assistant_window(const std::vector<std::string>& files, const QString& output_folder, QWidget* parent = nullptr);
    ~assistant_window() override;

    // Converts the checked files into the chosen folder; returns at once.
    void convert();

    // The PDFs made by the last run, in list order.
    const std::vector<std::string>& converted() const { return converted_; }

signals:
    // A run has ended (every chosen file tried).
    void finished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void choose_folder();
    void file_done(int row, const QString& pdf);
    void run_ended(int chosen);
    void offer_to_open();

    QListWidget* files_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QPushButton* browse_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* convert_ = nullptr;
    QPushButton* close_ = nullptr;
    QThread* worker_ = nullptr;
    std::vector<std::string> converted_;
};
