#pragma once

#include <span>

#include <QRect>
#include <QSize>

// A dialog described as data, as a resource template describes it:
// caption, client size and controls, all in dialog units (dialog_units.h).
// The texts are English sources, translated when the dialog is built.

enum class control_kind {
    text,          // static text, top-left aligned, wrapped
    radio_button,  // automatic: exclusive within its group
    check_box,     // automatic
    push_button,
    default_push_button,  // pressed by Enter
    list_view,            // report view, single selection
    group_box,            // a frame with a title, drawn behind later controls
};

struct control_template {
    int id;
    control_kind kind;
    const char* text;           // "&" marks the mnemonic
    QRect area;                 // x, y, width, height in dialog units
    bool starts_group = false;  // radio buttons up to the next group start are exclusive
};

enum class dialog_frame {
    resizable,  // sizing border and maximise box
    fixed,
};

struct dialog_template {
    int id;               // base identifier, without the language offset
    const char* context;  // translation context of the texts
    const char* caption;
    QSize size;  // client area in dialog units
    dialog_frame frame;
    std::span<const control_template> controls;  // in tab order
};
