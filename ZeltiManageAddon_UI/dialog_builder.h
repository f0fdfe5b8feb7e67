#pragma once

class QDialog;

// Fills `dialog` from the template `template_id` (base identifier plus
// language offset): caption, frame, client size and every control, named
// "ctl_<id>", placed by dialog units of the dialog's font, with texts in
// the offset's language, radio groups, tab order in template order and the
// default button. Returns false, leaving the dialog empty, when there is no
// such template.
bool build_dialog(QDialog& dialog, int template_id);
