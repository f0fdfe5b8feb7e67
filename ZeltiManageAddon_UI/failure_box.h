#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

// The message box of a link run that did not do everything it was asked,
// titled "Zentrik PDF: not done": one line per failed document naming it
// with its cause and the next step, then `epilogue` (what was stored all
// the same); every text shown as it is, never as markup. It lists at most
// 20 documents and then "and N more (Show Details...)"; Details holds every
// failure and then `details` (the run's log lines). It never grows past the
// screen: fewer lines are listed, and a very long one is cut, until it fits.
//
//   failure_box box(window, {"Report (DB!1000.1): not found ..."}, {}, log_text);
//   box.exec();
class failure_box : public QMessageBox {
    Q_OBJECT

public:
    failure_box(QWidget* parent, QStringList failures, QString epilogue, const QString& details);

    // The most documents the box lists itself.
    static constexpr int max_listed = 20;

    // How many failures the text lists now.
    int listed() const { return listed_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void list(int count);

    QStringList failures_;
    QString epilogue_;
    int listed_ = 0;
};

// Shows the box and returns when the person has closed it.
void show_failure_box(QWidget* parent, const QStringList& failures, const QString& epilogue, const QString& details);

// The box's title.
inline constexpr char failure_box_title[] = "Zentrik PDF: not done";
