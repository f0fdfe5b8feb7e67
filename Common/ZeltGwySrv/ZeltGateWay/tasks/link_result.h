#pragma once

#include <functional>

class run_progress;

// Shows a person how a link run ended and gives the program's exit status:
// - cancelled: nothing more is shown; 0.
// - something failed (also a link that was not run at all): one line per
//   failure on standard error, then the box "Zentrik PDF: not done" naming
//   each with its cause, the run's log lines under Details; 1.
// - PDFs stored: a desktop notification "PDF stored" naming them, with
//   Open; without a notification service the progress window shows the same
//   with Open and Close; 0.
// On Qt's offscreen platform, where nobody sees a window, the box and the
// result window are left out. `release` is called once the run holds
// nothing a second start of the same link would wait for (before a
// notification is waited on).
int present_link_result(run_progress& progress, const std::function<void()>& release);
