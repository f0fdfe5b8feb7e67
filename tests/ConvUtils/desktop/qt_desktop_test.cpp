/*
 * Tests the Qt desktop of CConvUtils through two calls. The first is ShowDebugMessage, shown as a
 * modal box. The second is LaunchConverter's modal run, which must disable the parent widget and
 * keep serving events until the helper program ends. Both calls block while a box is open, so
 * close_box_when_shown arms a timer beforehand; the timer records the box's title, text and button
 * count and then clicks OK. The fixture installs the Qt desktop after the conversion fixture's
 * setup and clears it before that fixture's teardown.
 */
#include "ConvUtils/desktop/qt_desktop.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "ConvUtils/CConvUtils.h"
#include "tests/ConvUtils/conversions/conversion_fixture.h"

namespace {

// What the open message box shows; closes it with its OK button.
struct seen_box {
    std::string title;
    std::string text;
    int buttons = 0;
};

void close_box_when_shown(seen_box& seen) {
    // Re-arms itself every 50 ms until a QMessageBox is the active modal widget. It must be armed
    // before the blocking call, because only that call's event loop fires it, and `seen` must
    // outlive the box.
    QTimer::singleShot(50, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            close_box_when_shown(seen);  // not shown yet
            return;
        }
        seen = {box->windowTitle().toStdString(), box->text().toStdString(), static_cast<int>(box->buttons().size())};
        // Clicking OK ends the box's modal loop, which lets the call under test return.
        box->button(QMessageBox::Ok)->click();
    });
}

class QtDesktopTest : public ConversionFixture {
protected:
    void SetUp() override {
        ConversionFixture::SetUp();
        use_qt_desktop();
    }
    void TearDown() override {
        // Clears the desktop so the Qt one stays installed only for this fixture's tests.
        set_conv_desktop(nullptr);
        ConversionFixture::TearDown();
    }
};

TEST_F(QtDesktopTest, DebugMessageIsABoxWithOneOkButton) {
    seen_box seen;
    close_box_when_shown(seen);
    CConvUtils::ShowDebugMessage(u"Title \u00e9", u"Some text", true);
    // The UTF-16 é reaches the title as its two UTF-8 bytes through toStdString.
    EXPECT_EQ(seen.title, "Title \xC3\xA9");
    EXPECT_EQ(seen.text, "Some text");
    EXPECT_EQ(seen.buttons, 1);
}

TEST_F(QtDesktopTest, ModalRunKeepsTheParentOffAndEventsServedUntilTheProgramEnds) {
    ::setenv("FAKE_HELPER_MODE", "sleep", 1);
    // With this user value at 1, the run ends with a box titled LaunchConverter that shows the
    // command line, checked at the end.
    set_user_dword(u"ShowDebugMessage", 1);
    const std::string list = registry_.dir() + "/list.txt";
    std::ofstream(list) << "{}";
    QWidget parent;
    parent.show();

    // A timer that fires while the program runs shows that events are
    // handled during the wait, and what the parent looked like then.
    int ticks = 0;
    // Starts true and is only ever ANDed, so a false result proves at least one tick saw the
    // parent disabled.
    bool parent_enabled_during_wait = true;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        parent_enabled_during_wait = parent_enabled_during_wait && parent.isEnabled();
    });
    ticker.start(20);
    seen_box seen;
    close_box_when_shown(seen);

    CConvUtils::LaunchConverter(QString::fromStdString(list).toStdU16String().c_str(), true, &parent);
    ticker.stop();

    // More than three 20 ms ticks means events were served for well over 60 ms inside the call.
    EXPECT_GT(ticks, 3);
    EXPECT_FALSE(parent_enabled_during_wait);
    EXPECT_TRUE(parent.isEnabled());
    // The helper log holds the list path and the "--" line written at its end, showing the helper
    // finished before the box appeared.
    EXPECT_EQ(helper_log(), list + "\n--\n");  // it ran to its end before the box
    EXPECT_EQ(seen.title, "LaunchConverter");
    EXPECT_EQ(seen.text, "\"" + install_ + "zeltassist\" " + list);
}

}  // namespace
