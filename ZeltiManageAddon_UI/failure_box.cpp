#include "ZeltiManageAddon_UI/failure_box.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

#include <utility>

namespace {

// A failure longer than this is cut in the box (whole under Details): one
// endless cause, such as a malformed link quoted back, would fill the screen.
constexpr qsizetype max_line_length = 400;

QString cut(const QString& line) {
    if (line.size() <= max_line_length)
        return line;
    return line.left(max_line_length) + QStringLiteral("\u2026");
}

}  // namespace

failure_box::failure_box(QWidget* parent, QStringList failures, QString epilogue, const QString& details)
    : QMessageBox(QMessageBox::Warning, QString::fromUtf8(failure_box_title), {}, QMessageBox::Ok, parent),
      failures_(std::move(failures)),
      epilogue_(std::move(epilogue)) {
    // Names come from the store and the link: "<font size=7>" is text here.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    list(static_cast<int>(std::min<qsizetype>(failures_.size(), max_listed)));
    setDetailedText(failures_.join(u'\n') + QStringLiteral("\n\n") + details);
}

void failure_box::list(int count) {
    listed_ = count;
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << cut(failures_[i]);
    if (count < failures_.size())
        lines << tr("and %1 more (Show Details...)").arg(failures_.size() - count);
    QString text = lines.join(u'\n');
    if (!epilogue_.isEmpty())
        text += QStringLiteral("\n\n") + epilogue_;
    setText(text);
}

void failure_box::showEvent(QShowEvent* event) {
    QMessageBox::showEvent(event);  // the box takes its size here
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame and a margin stay on the screen as well.
    const int room = screen->availableGeometry().height() - 64;
    while (height() > room && listed_ > 1) {
        list(listed_ - 1);  // the box measures itself again while shown
        adjustSize();
    }
}

void show_failure_box(QWidget* parent, const QStringList& failures, const QString& epilogue, const QString& details) {
    failure_box box(parent, failures, epilogue, details);
    box.exec();
}
