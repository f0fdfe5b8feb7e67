#include "suite/zeltassist/assistant_window.h"

#include <filesystem>
#include <utility>

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include "ConvUtils/CConvUtils.h"
#include "platform/text/utf.h"
#include "suite/zeltassist/pdf_target.h"

namespace {

constexpr int path_role = Qt::UserRole;

QListWidgetItem* file_item(const std::string& path) {
    auto* item = new QListWidgetItem;
    const QString file = QString::fromStdString(path);
    if (path.empty() || !QFileInfo(file).isFile()) {
        item->setText(path.empty() ? QStringLiteral("(a document that could not be fetched)")
                                   : QFileInfo(file).fileName() + QStringLiteral(" (missing)"));
        item->setFlags(Qt::ItemIsUserCheckable);  // shown, never chosen
        item->setCheckState(Qt::Unchecked);
        return item;
    }
    item->setText(QFileInfo(file).fileName());
    item->setToolTip(file);
    item->setData(path_role, file);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    return item;
}

}  // namespace

assistant_window::assistant_window(const std::vector<std::string>& files, const QString& output_folder, QWidget* parent)
    : QWidget(parent) {
    setWindowTitle(QStringLiteral("Convert Assistant"));

    auto* intro = new QLabel(QStringLiteral("Choose the documents to convert to PDF:"), this);
    files_ = new QListWidget(this);
    files_->setObjectName(QStringLiteral("files"));
    for (const std::string& file : files)
        files_->addItem(file_item(file));

    auto* folder_label = new QLabel(QStringLiteral("Save the PDF files in:"), this);
    folder_ = new QLineEdit(output_folder, this);
    folder_->setObjectName(QStringLiteral("folder"));
    browse_ = new QPushButton(QStringLiteral("&Browse..."), this);
    browse_->setObjectName(QStringLiteral("browse"));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setFormat(QStringLiteral("%v of %m"));
    progress_->setTextVisible(false);  // until there is a count to show
    progress_->setValue(0);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    convert_ = new QPushButton(QStringLiteral("&Convert"), this);
    convert_->setObjectName(QStringLiteral("convert"));
    convert_->setDefault(true);
    close_ = new QPushButton(QStringLiteral("C&lose"), this);
    close_->setObjectName(QStringLiteral("close"));

    connect(browse_, &QPushButton::clicked, this, &assistant_window::choose_folder);
    connect(convert_, &QPushButton::clicked, this, &assistant_window::convert);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);

    auto* folder_row = new QHBoxLayout;
    folder_row->addWidget(folder_, 1);
    folder_row->addWidget(browse_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(convert_);
    buttons->addWidget(close_);
    auto* column = new QVBoxLayout(this);
    column->addWidget(intro);
    column->addWidget(files_, 1);
    column->addWidget(folder_label);
    column->addLayout(folder_row);
    column->addWidget(progress_);
    column->addLayout(buttons);
    resize(520, 360);
}

assistant_window::~assistant_window() {
    if (worker_)
        worker_->wait();
}

void assistant_window::choose_folder() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Save the PDF files in"), folder_->text());
    if (!folder.isEmpty())
        folder_->setText(folder);
}

void assistant_window::convert() {
    if (worker_)
        return;
    const QString folder = folder_->text();
    if (!QFileInfo(folder).isDir()) {
        status_->setText(QStringLiteral("Choose an existing folder for the PDF files."));
        return;
    }
    std::vector<std::pair<int, std::string>> jobs;
    for (int row = 0; row < files_->count(); ++row) {
        const QListWidgetItem* item = files_->item(row);
        if (item->checkState() == Qt::Checked)
            jobs.emplace_back(row, item->data(path_role).toString().toStdString());
    }
    if (jobs.empty()) {
        status_->setText(QStringLiteral("Choose at least one document."));
        return;
    }
    converted_.clear();
    progress_->setRange(0, static_cast<int>(jobs.size()));
    progress_->setValue(0);
    progress_->setTextVisible(true);
    status_->setText(QStringLiteral("Converting..."));
    for (QWidget* control : std::initializer_list<QWidget*>{files_, folder_, browse_, convert_, close_})
        control->setEnabled(false);

    const int chosen = static_cast<int>(jobs.size());
    worker_ = QThread::create([this, jobs = std::move(jobs), folder = folder.toStdString()] {
        for (const auto& [row, source] : jobs) {
            // One after another: each conversion runs a whole office suite.
            const std::string target = pdf_target(folder, source);
            const bool done = CConvUtils::PrintPDFWithHelper(platform::to_utf16(source).c_str(),
                                                             platform::to_utf16(target).c_str(), false, false);
            const QString pdf = done ? QString::fromStdString(target) : QString();
            QMetaObject::invokeMethod(
                this, [this, row = row, pdf] { file_done(row, pdf); }, Qt::QueuedConnection);
        }
    });
    connect(worker_, &QThread::finished, this, [this, chosen] { run_ended(chosen); });
    worker_->start();
}

void assistant_window::file_done(int row, const QString& pdf) {
    QListWidgetItem* item = files_->item(row);
    if (pdf.isEmpty()) {
        item->setText(item->text() + QStringLiteral(" - not converted"));
    } else {
        converted_.push_back(pdf.toStdString());
        item->setToolTip(pdf);
    }
    progress_->setValue(progress_->value() + 1);
}

void assistant_window::run_ended(int chosen) {
    worker_->deleteLater();
    worker_ = nullptr;
    for (QWidget* control : std::initializer_list<QWidget*>{files_, folder_, browse_, convert_, close_})
        control->setEnabled(true);
    status_->setText(QStringLiteral("Converted %1 of %2.").arg(converted_.size()).arg(chosen));
    emit finished();
    if (!converted_.empty())
        offer_to_open();
}

void assistant_window::offer_to_open() {
    const auto answer = QMessageBox::question(
        this, windowTitle(),
        QStringLiteral("%1 PDF file(s) are ready in %2.\nOpen them now?").arg(converted_.size()).arg(folder_->text()));
    if (answer != QMessageBox::Yes)
        return;
    for (const std::string& pdf : converted_)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(pdf)));
}

void assistant_window::closeEvent(QCloseEvent* event) {
    // A conversion under way finishes first; its PDF would be cut off.
    if (worker_)
        event->ignore();
    else
        event->accept();
}
