#pragma once

#include <memory>

class QApplication;

// The desktop of the protocol-URL mode: the QApplication that the task's
// dialogs need, for the life of this object.
class url_desktop {
public:
    // Opens the display. Without one it writes one line saying so on
    // standard error and gives null (the program then ends with status 1);
    // it never aborts.
    static std::unique_ptr<url_desktop> open();
    ~url_desktop();

    url_desktop(const url_desktop&) = delete;
    url_desktop& operator=(const url_desktop&) = delete;

private:
    explicit url_desktop(std::unique_ptr<QApplication> application);

    std::unique_ptr<QApplication> application_;
};
