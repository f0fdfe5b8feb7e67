/*
 * Shows a non-modal window with one row per document and the stage each one has reached. The
 * caller appends rows with add_document and keeps the returned index, then updates that row
 * through set_label and set_stage. show_result switches to the finished view, with a summary, the
 * result text and the Open and Close buttons. Until then, Cancel or Escape goes through reject and
 * only emits cancel_requested. The run is expected to close the window itself once it has stopped.
 */
#include "ZeltiManageAddon_UI/ProgressDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ConvUtils/desktop/plain_text.h"

namespace {

constexpr int document_column = 0;
constexpr int stage_column = 1;

// Rows as high as their state's text needs at the width its column has
// now: the view on its own measures a wrapped text as one endless line.
class wrapping_rows : public QStyledItemDelegate {
public:
    // Parenting the delegate to the view ties its lifetime to the view.
    explicit wrapping_rows(QTreeView* view) : QStyledItemDelegate(view), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.column() != stage_column)  // the names set their column's width
            return QStyledItemDelegate::sizeHint(option, index);
        // Measures the text at the stage column's current width, so a long reason wraps across
        // several lines instead of widening the row.
        QStyleOptionViewItem at_width(option);
        constexpr int any_height = 10000;  // a rectangle of no height would count as none
        at_width.rect = QRect(0, 0, view_->columnWidth(index.column()), any_height);
        return QStyledItemDelegate::sizeHint(at_width, index);
    }

private:
    QTreeView* view_;
};

}  // namespace

ProgressDlg::ProgressDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Zentrik PDF"));
    // Non-modal, so the window can stay up while the documents are fetched, converted and stored.
    setModal(false);

    heading_ = new QLabel(tr("Fetching, converting and storing the documents of the link."), this);
    heading_->setObjectName(QStringLiteral("heading"));
    heading_->setWordWrap(true);

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("result_summary"));
    // Plain text format, like result_, so a document name is never read as markup.
    summary_->setTextFormat(Qt::PlainText);
    QFont bold = summary_->font();
    bold.setBold(true);
    summary_->setFont(bold);
    // The summary and result labels stay hidden until show_result.
    summary_->hide();

    // The stored PDFs' names and paths: text, never markup.
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("result_text"));
    result_->setTextFormat(Qt::PlainText);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    result_->setWordWrap(true);
    result_->hide();

    rows_ = new QTreeWidget(this);
    rows_->setObjectName(QStringLiteral("document_rows"));
    rows_->setColumnCount(2);
    rows_->setHeaderLabels({tr("Document"), tr("State")});
    rows_->setRootIsDecorated(false);
    // The rows only report progress, so they take neither selection nor focus.
    rows_->setSelectionMode(QAbstractItemView::NoSelection);
    rows_->setFocusPolicy(Qt::NoFocus);
    rows_->header()->setStretchLastSection(true);
    // A failure's reason is read whole, over as many lines as it takes.
    rows_->setWordWrap(true);
    rows_->setItemDelegate(new wrapping_rows(rows_));
    // A column resize changes the width that wrapping_rows measures against, and doItemsLayout
    // asks again for each row's height.
    connect(rows_->header(), &QHeaderView::sectionResized, rows_, [this] { rows_->doItemsLayout(); });

    cancel_ = new QPushButton(tr("&Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancel_button"));
    open_ = new QPushButton(tr("&Open"), this);
    open_->setObjectName(QStringLiteral("open_button"));
    open_->hide();
    close_ = new QPushButton(tr("&Close"), this);
    close_->setObjectName(QStringLiteral("close_button"));
    close_->hide();
    // Cancel goes through the overridden reject, so while the run works it asks the run to stop
    // instead of closing.
    connect(cancel_, &QPushButton::clicked, this, &ProgressDlg::reject);
    // Open and Close both accept the dialog; open_chosen_ is what tells them apart afterwards.
    connect(open_, &QPushButton::clicked, this, [this] {
        open_chosen_ = true;
        accept();
    });
    connect(close_, &QPushButton::clicked, this, &ProgressDlg::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(open_);
    buttons->addWidget(close_);
    buttons->addWidget(cancel_);
    auto* column = new QVBoxLayout(this);
    column->addWidget(heading_);
    column->addWidget(summary_);
    column->addWidget(result_);
    column->addWidget(rows_);
    column->addLayout(buttons);
    resize(520, 240);
}

int ProgressDlg::add_document(const QString& label) {
    // Every row starts as "waiting" and is appended at the end. Rows are only added, so the index
    // returned stays that row's handle.
    auto* row = new QTreeWidgetItem(rows_, {label, stage_text(stage::waiting)});
    row->setToolTip(document_column, plain_tooltip(label));
    row->setTextAlignment(document_column, Qt::AlignLeft | Qt::AlignTop);  // beside the first line of a reason
    // The document column widens to fit the longest name, and the stage column gets the rest of
    // the width.
    rows_->resizeColumnToContents(document_column);
    return rows_->indexOfTopLevelItem(row);
}

void ProgressDlg::set_label(int row, const QString& label) {
    QTreeWidgetItem* item = rows_->topLevelItem(row);
    // An index with no row returns a null item and is ignored, and set_stage does the same.
    if (!item)
        return;
    item->setText(document_column, label);
    item->setToolTip(document_column, plain_tooltip(label));
    rows_->resizeColumnToContents(document_column);
}

void ProgressDlg::set_stage(int row, stage now, const QString& reason) {
    QTreeWidgetItem* item = rows_->topLevelItem(row);
    if (!item)
        return;
    const QString text = stage_text(now, reason);
    item->setText(stage_column, text);
    item->setToolTip(stage_column, plain_tooltip(text));
    // Any stage other than failed goes back to the palette's text colour, so a row that later
    // succeeds loses its red.
    item->setForeground(stage_column, now == stage::failed ? QBrush(Qt::darkRed) : palette().text());
}

QString ProgressDlg::stage_text(stage now, const QString& reason) {
    switch (now) {
        case stage::waiting:
            return tr("waiting");
        case stage::fetching:
            return tr("fetching");
        case stage::converting:
            return tr("converting");
        case stage::merging:
            return tr("merging");
        case stage::storing:
            return tr("storing");
        case stage::done:
            return tr("done");
        case stage::failed:
            // The reason is appended only when there is one, for example "failed: timed out"; with
            // no reason the text is just "failed".
            return reason.isEmpty() ? tr("failed") : tr("failed: %1").arg(reason);
        case stage::skipped:
            return reason.isEmpty() ? tr("skipped") : tr("skipped: %1").arg(reason);
    }
    // Reached only for a value outside the listed stages, which then shows an empty text.
    return {};
}

void ProgressDlg::show_result(const QString& summary, const QString& body) {
    // From now on reject closes the window as a normal dialog would.
    working_ = false;
    heading_->hide();
    summary_->setText(summary);
    summary_->show();
    result_->setText(body);
    result_->show();
    cancel_->hide();
    open_->show();
    close_->show();
    // Makes Open the default button, so Enter opens the result.
    open_->setDefault(true);
    open_->setFocus();
}

void ProgressDlg::reject() {
    // While the run works, leaving is a Cancel the run carries out; the run
    // closes the window once it has stopped.
    if (working_) {
        // Disabling Cancel keeps the run from getting more than one request from its button while
        // it stops.
        cancel_->setEnabled(false);
        emit cancel_requested();
        return;
    }
    QDialog::reject();
}
