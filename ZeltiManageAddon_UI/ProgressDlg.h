#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTreeWidget;

// The window of a link run, titled "Zentrik PDF": one row per document
// (its name and number, and where it stands) and a Cancel button while the
// run works. At the end it can show the run's result with Open and Close
// instead. Not modal: the run's dialogs open above it.
//
//   ProgressDlg window;
//   const int row = window.add_document("Report (DB!1000.1)");
//   window.show();
//   window.set_stage(row, ProgressDlg::stage::converting);
//   ...
//   window.show_result("PDF stored", "Report (DB!1001.1)");  // then Open or Close
class ProgressDlg : public QDialog {
    Q_OBJECT

public:
    enum class stage {
        waiting,
        fetching,
        converting,
        merging,
        storing,
        done,
        failed,
        skipped,  // left out by the person's choice
    };

    explicit ProgressDlg(QWidget* parent = nullptr);

    // Adds a row for a document, waiting; its index.
    int add_document(const QString& label);

    // Names row `row` anew.
    void set_label(int row, const QString& label);

    // Shows where row `row` stands; `reason` follows "failed".
    void set_stage(int row, stage now, const QString& reason = {});

    // The words a row shows for `now` ("converting", "failed: REASON").
    static QString stage_text(stage now, const QString& reason = {});

    // Ends the working state: `summary` (in bold) and `body` above the
    // rows, Open and Close in place of Cancel. The window then ends
    // (finished) by Open, Close, Escape or its close box.
    void show_result(const QString& summary, const QString& body);

    // Whether the window ended by Open.
    bool open_chosen() const { return open_chosen_; }

signals:
    // Cancel, Escape or the close box while the run works. The window
    // stays until the run has stopped and closes it.
    void cancel_requested();

protected:
    void reject() override;

private:
    QLabel* heading_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* result_ = nullptr;
    QTreeWidget* rows_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* close_ = nullptr;
    bool working_ = true;
    bool open_chosen_ = false;
};
