/*
 * Builds a QDialog from the static templates. build_dialog splits the id into template base and
 * language offset and looks up the template. It then sets the frame flags, translated caption and
 * size, and creates each control with its object name "ctl_<id>" so dialog_control can find it.
 * Control areas go from dialog units to pixels with the dialog's font. Radio buttons are grouped
 * by starts_group, and focusable controls are chained into the tab order in template order.
 */
#include "ZeltiManageAddon_UI/dialog_builder.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include "ZeltiManageAddon_UI/dialog_ids.h"
#include "ZeltiManageAddon_UI/dialog_templates.h"
#include "ZeltiManageAddon_UI/dialog_units.h"
#include "ZeltiManageAddon_UI/resource_language.h"

namespace {

QLabel* make_text(QDialog& dialog, const QString& text) {
    auto* label = new QLabel(text, &dialog);
    // Plain text: a document name shown here must never be read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

// Single selection and no editing; the vertical header is hidden so rows show no numbers.
QTableWidget* make_list_view(QDialog& dialog) {
    auto* list = new QTableWidget(&dialog);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->horizontalHeader()->setHighlightSections(false);
    // Rows as tight as a desktop list's, not Qt's roomy default.
    const int row_height = list->fontMetrics().height() + 6;
    list->verticalHeader()->setMinimumSectionSize(row_height);
    list->verticalHeader()->setDefaultSectionSize(row_height);
    list->setWordWrap(false);
    return list;
}

QWidget* make_control(QDialog& dialog, const control_template& control, const QString& text) {
    switch (control.kind) {
        case control_kind::text:
            return make_text(dialog, text);
        case control_kind::radio_button:
            return new QRadioButton(text, &dialog);
        case control_kind::check_box:
            return new QCheckBox(text, &dialog);
        case control_kind::push_button:
            return new QPushButton(text, &dialog);
        // setDefault makes Enter press this button.
        case control_kind::default_push_button: {
            auto* button = new QPushButton(text, &dialog);
            button->setDefault(true);
            return button;
        }
        case control_kind::list_view:
            return make_list_view(dialog);
        case control_kind::group_box:
            return new QGroupBox(text, &dialog);
    }
    return nullptr;
}

// The templates were drawn for a narrower font than most desktops use: a
// button whose text needs more room than its template gives grows to the
// right (never shrinks), rather than cut its text.
void widen_to_text(QWidget& widget) {
    // Only buttons are widened; the width is taken from the size hint, and the height is kept.
    if (qobject_cast<QAbstractButton*>(&widget) && widget.sizeHint().width() > widget.width())
        widget.resize(widget.sizeHint().width(), widget.height());
}

Qt::WindowFlags frame_flags(dialog_frame frame) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint;
    // Only resizable templates get a maximise box; fixed ones keep the close box and system menu.
    if (frame == dialog_frame::resizable)
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

}  // namespace

bool build_dialog(QDialog& dialog, int template_id) {
    const auto parts = split_resource_id(template_id);
    // An id that does not split, or whose base has no template, gives false before anything is set
    // on the dialog.
    const dialog_template* layout = parts ? find_dialog_template(parts->base) : nullptr;
    if (!layout)
        return false;
    const auto translated = [&](const char* source) {
        // An empty source, like the list's text, is not looked up for a translation.
        return *source ? resource_text(parts->language_offset, layout->context, source) : QString();
    };

    dialog.setWindowFlags(frame_flags(layout->frame));
    dialog.setWindowTitle(translated(layout->caption));
    const dialog_units units(dialog.font());

    QButtonGroup* radio_group = nullptr;
    QWidget* previous_in_tab_order = nullptr;
    for (const control_template& control : layout->controls) {
        QWidget* widget = make_control(dialog, control, translated(control.text));
        widget->setObjectName(control_name(control.id));
        widget->setGeometry(units.to_pixels(control.area));
        widen_to_text(*widget);
        // A new group is made at each group start, and later radios join it until the next start;
        // radios before the first start join none.
        if (control.starts_group)
            radio_group = new QButtonGroup(&dialog);
        if (auto* radio = qobject_cast<QRadioButton*>(widget); radio && radio_group)
            radio_group->addButton(radio);
        // Labels and group boxes take no focus, so they are left out of the tab chain.
        if (widget->focusPolicy() != Qt::NoFocus) {
            if (previous_in_tab_order)
                QWidget::setTabOrder(previous_in_tab_order, widget);
            previous_in_tab_order = widget;
        }
    }

    const QSize client = units.to_pixels(layout->size);
    // Fixed templates cannot be resized at all; resizable ones only start at the template size.
    if (layout->frame == dialog_frame::fixed)
        dialog.setFixedSize(client);
    else
        dialog.resize(client);
    return true;
}
