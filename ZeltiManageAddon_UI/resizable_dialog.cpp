/*
 * Keeps a dialog's registered controls laid out at every resize and remembers its size between
 * openings. add_control turns each control's geometry and anchor code into per-edge offsets and
 * percents. resizeEvent passes the new size to OnSize, which moves only edges at percent 100,
 * keeping each one its recorded distance from the right or bottom. restore_stored_size applies the
 * saved size and arms the destructor to write the last size back.
 */
#include "ZeltiManageAddon_UI/resizable_dialog.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>

#include "ZeltiManageAddon_UI/dialog_ids.h"
#include "ZeltiManageAddon_UI/dialog_settings.h"
#include "ZeltiManageAddon_UI/stored_size.h"

namespace {

constexpr int follows_far_side = 100;
constexpr int centred = 50;

// One direction of an anchor code (the horizontal part shifted down to
// 1, 2, 4 or 5) applied to the near and far edge of a control whose edges
// lie at `near_edge` and `far_edge` in a client area `extent` long.
void anchor_edges(int code, int near_edge, int far_edge, int extent, int& near_offset, int& far_offset,
                  int& near_percent, int& far_percent) {
    // Example: code 4 with a client area 400 wide and edges at 300 and 350 records offsets 100 and
    // 50, so at width 500 the edges land at 400 and 450.
    switch (code) {
        case 1:
            near_offset = near_edge;
            far_offset = far_edge;
            break;
        case 2:
            near_percent = far_percent = centred;
            near_offset = far_offset = centred;
            break;
        case 4:
            near_percent = far_percent = follows_far_side;
            near_offset = extent - near_edge;
            far_offset = extent - far_edge;
            break;
        // The near edge keeps percent 0 and stays put, while the far edge keeps its distance from
        // the far side, so the control widens with the window.
        case 5:
            near_offset = near_edge;
            far_percent = follows_far_side;
            far_offset = extent - far_edge;
            break;
        default:
            break;  // other codes leave the control where it is
    }
}

// An edge at percent 100 is put `offset` pixels short of the extent; any other edge keeps its
// current coordinate.
int placed(int percent, int offset, int extent, int current) {
    return percent == follows_far_side ? extent - offset : current;
}

}  // namespace

resizable_dialog::resizable_dialog(int template_id, QWidget* parent, const char16_t* settings_subkey,
                                   const char16_t* size_value_name)
    : template_dialog(template_id, parent),
      settings_subkey_(settings_subkey ? settings_subkey : u""),
      size_value_name_(size_value_name ? size_value_name : u"") {}

resizable_dialog::~resizable_dialog() {
    // A size is written only after restore_stored_size has run and at least one non-empty resize
    // has been laid out.
    if (layout_done && current_size.width() >= 1 && current_size.height() >= 1)
        store_size(current_size);
}

bool resizable_dialog::OnInitDialog() {
    const bool result = template_dialog::OnInitDialog();
    min_size = size();
    setMinimumSize(min_size);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setMaximumSize(screen->size());
    return result;
}

void resizable_dialog::add_control(QWidget* window, int control_id, int anchor) {
    const QRect rc = window->geometry();
    auto record = std::make_shared<CTRL_ALIGN>();
    record->control_id = control_id;
    CTRL_ALIGN::edges& offset = record->offset;
    CTRL_ALIGN::edges& percent = record->percent;
    // Bits 4-6 give the horizontal code and bits 0-2 the vertical, so 0x45 gives codes 4 and 5;
    // distances are measured against the dialog's size at this moment.
    anchor_edges((anchor & 0x70) >> 4, rc.left(), rc.x() + rc.width(), width(), offset.left, offset.right, percent.left,
                 percent.right);
    anchor_edges(anchor & 0x07, rc.top(), rc.y() + rc.height(), height(), offset.top, offset.bottom, percent.top,
                 percent.bottom);
    controls.push_back(std::move(record));
}

void resizable_dialog::OnSize(int cx, int cy) {
    if (cx == -1 || cy == -1 || cx * cy == 0)
        return;
    current_size = size();
    for (const auto& record : controls) {
        // Controls are looked up by identifier at every pass, and one that is not found is
        // skipped.
        QWidget* control = dialog_control<QWidget>(*this, record->control_id);
        if (!control)
            continue;
        const QRect r = control->geometry();
        const int left = placed(record->percent.left, record->offset.left, cx, r.left());
        const int right = placed(record->percent.right, record->offset.right, cx, r.x() + r.width());
        const int top = placed(record->percent.top, record->offset.top, cy, r.top());
        const int bottom = placed(record->percent.bottom, record->offset.bottom, cy, r.y() + r.height());
        control->setGeometry(left, top, right - left, bottom - top);
    }
}

void resizable_dialog::restore_stored_size() {
    layout_done = true;
    const QSize stored = load_size();
    // A zero in either half means nothing was stored, since read_setting's default 0 unpacks to 0
    // x 0.
    if (stored.width() * stored.height() != 0)
        resize(stored);
}

QSize resizable_dialog::load_size() const {
    return unpack_size(read_setting(settings_subkey_, size_value_name_.c_str(), 0));
}

void resizable_dialog::store_size(const QSize& size) const {
    write_setting(settings_subkey_, size_value_name_.c_str(), pack_size(size));
}

void resizable_dialog::resizeEvent(QResizeEvent* event) {
    template_dialog::resizeEvent(event);
    OnSize(event->size().width(), event->size().height());
}
