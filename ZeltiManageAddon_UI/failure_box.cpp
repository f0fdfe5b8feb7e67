#include "ZeltiManageAddon_UI/failure_box.h"

#include <QMessageBox>

void show_failure_box(QWidget* parent, const QString& text, const QString& details) {
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(failure_box_title), text, QMessageBox::Ok, parent);
    box.setDetailedText(details);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}
