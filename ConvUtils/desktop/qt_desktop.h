#pragma once

// Makes Qt the desktop of the conversion helpers (conv_desktop.h): their
// messages become message boxes with an OK button, a modal start switches
// the parent widget off and on, and while it waits for the program the
// application's events keep being handled. Without a QApplication a
// message stays one line on standard error. Call once, on the main thread,
// after the QApplication exists. Only programs with windows link this
// library; ConvUtils itself never links Qt.
void use_qt_desktop();
