#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QSize>

#include "ZeltiManageAddon_UI/template_dialog.h"

// A dialog the user may resize. Registered controls follow the edges their
// anchor code names; the window never gets smaller than it opened (the
// template size) nor larger than the primary screen; its last size is
// remembered per user under HKEY_CURRENT_USER "Software\Zentrik\PDF\V1\"
// + subkey, value `size_value_name` (REG_DWORD, width | height << 16).
//
// A derived dialog, in its OnInitDialog: calls resizable_dialog's first,
// sets up its controls, calls add_control for each control that follows
// the edges, then restore_stored_size. The size is written back when the
// dialog is destroyed, whichever way it ended, once that was done.
//
// The size stored is the window's own: on X11 the title bar and border
// belong to the window manager and differ between desktops, and counting
// them would grow the window by the frame at every opening.
class resizable_dialog : public template_dialog {
    Q_OBJECT

public:
    // Anchor codes: bits 4-6 horizontal, bits 0-2 vertical.
    static constexpr int anchor_left = 0x10;       // both edges stay
    static constexpr int anchor_h_centre = 0x20;   // stays too
    static constexpr int anchor_right = 0x40;      // moves with the right side
    static constexpr int anchor_h_stretch = 0x50;  // left stays, right follows
    static constexpr int anchor_top = 0x01;
    static constexpr int anchor_v_centre = 0x02;
    static constexpr int anchor_bottom = 0x04;
    static constexpr int anchor_v_stretch = 0x05;

    // `settings_subkey` and `size_value_name` are copied.
    resizable_dialog(int template_id, QWidget* parent, const char16_t* settings_subkey,
                     const char16_t* size_value_name);
    ~resizable_dialog() override;

protected:
    // One registered control. For an edge that follows the far side
    // (percent 100), `offset` is its distance from the client area's right
    // or bottom edge; edges at percent 0 or 50 stay where they are.
    struct CTRL_ALIGN {
        struct edges {
            int left = 0;
            int top = 0;
            int right = 0;
            int bottom = 0;
        };
        int control_id = 0;
        edges offset;
        edges percent;
    };

    // Records the opening size as the smallest size and the screen as the
    // largest.
    bool OnInitDialog() override;

    // Registers `window` (found again by `control_id` at every layout pass)
    // with an anchor code; its current place is measured now.
    void add_control(QWidget* window, int control_id, int anchor);

    // Lays the registered controls out for a client area of cx x cy pixels.
    virtual void OnSize(int cx, int cy);

    // Marks the layout as done, then resizes the window to the stored size
    // when both halves of it are non-zero (bounded by the limits).
    void restore_stored_size();

    // The stored size, 0 x 0 when there is none.
    QSize load_size() const;
    void store_size(const QSize& size) const;

    void resizeEvent(QResizeEvent* event) override;

    QSize min_size;                                     // the opening size
    std::vector<std::shared_ptr<CTRL_ALIGN>> controls;  // in registration order
    bool layout_done = false;
    QSize current_size;  // after the latest resize

private:
    std::u16string settings_subkey_;
    std::u16string size_value_name_;
};
