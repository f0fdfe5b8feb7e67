#pragma once

#include <memory>
#include <string>

class QApplication;

// Opens the display for a program with windows and gives its QApplication.
// Without a display it writes one line on standard error,
// "<cannot_show>, no display: <why>", and gives null (the program then ends
// with status 1); it never aborts as Qt itself would. `argc` and `argv`
// must outlive the application, as Qt keeps references to them.
//
//   auto application = open_qt_application(argc, argv, "zeltassist: cannot show its window");
//   if (!application) return 1;
std::unique_ptr<QApplication> open_qt_application(int& argc, char** argv, const std::string& cannot_show);
