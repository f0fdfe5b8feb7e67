#pragma once

#include <memory>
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
// of their own, so the window stays alive, and with Cancel, which ends the
// running conversion and everything it started); then a summary, the reason
// beside each file that was not converted, and an offer to open the PDFs.
// Files that do not exist (or were not fetched: "") are listed but cannot
// be chosen. The window opens centred on its screen. Children carry object
// names for tests: "files", "folder", "browse", "progress", "status",
// "convert", "cancel", "close".
class assistant_window : public QWidget {
    Q_OBJECT

public:
    assistant_window(const std::vector<std::string>& files, const QString& output_folder, QWidget* parent = nullptr);
    ~assistant_window() override;

    // Converts the checked files into the chosen folder; returns at once.
    void convert();

    // Ends the run under way: the running conversion is killed and the
    // files not yet converted are left out.
    void cancel();

    // The PDFs made by the last run, in list order.
    const std::vector<std::string>& converted() const { return converted_; }

    // How many chosen files the last run did not convert.
    int not_converted() const { return not_converted_; }

signals:
    // A run has ended (every chosen file tried, or the run cancelled).
    void finished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct run_state;

    void choose_folder();
    void file_done(int row, const QString& pdf, const QString& cause, const QString& detail);
    void run_ended(int chosen);
    void offer_to_open();
    void set_running(bool running);

    QListWidget* files_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QPushButton* browse_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* convert_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* close_ = nullptr;
    QThread* worker_ = nullptr;
    std::shared_ptr<run_state> run_;  // shared with the worker thread
    bool close_when_ended_ = false;
    std::vector<std::string> converted_;
    std::vector<QString> causes_;  // of the files the last run did not convert
    int not_converted_ = 0;
};
