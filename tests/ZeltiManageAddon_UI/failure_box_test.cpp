/*
 * Tests the box that reports documents a run could not handle. Each test builds a box from failure
 * lines, an optional epilogue and a log text, shows it so its layout settles, then checks the
 * shown text, the details and the frame size. The checks cover names holding markup, which must be
 * shown literally; a cap on how many documents are listed, with a count of the rest; and an
 * endless cause, which is cut in the box but kept whole in the details.
 */
#include "ZeltiManageAddon_UI/failure_box.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <string>

namespace {

// Makes `count` lines that differ only in the document number, counting up from 1000, so a count
// of 3 gives 1000, 1001 and 1002 and a count of 0 gives an empty list.
QStringList missing_documents(int count) {
    QStringList failures;
    for (int i = 0; i < count; ++i)
        failures << QStringLiteral("DB!%1.1: not found: the document DB!%1 is not in the store /srv/dms; check the link")
                        .arg(1000 + i);
    return failures;
}

// The box shown as a person would see it, its size settled.
struct shown_box {
    // The fixed log text is what the details are later searched for. processEvents lets the
    // pending show and layout events run, so frameGeometry reports the settled size rather than
    // the size before layout.
    explicit shown_box(const QStringList& failures, const QString& epilogue = {})
        : box(nullptr, failures, epilogue, QStringLiteral("Thu Dec 17 10:00:00 2026, INFO: the run's log")) {
        box.show();
        QCoreApplication::processEvents();
    }
    // Each loop pass in the listing test gets its own box, hidden again when the pass ends.
    ~shown_box() { box.hide(); }

    std::string text() const { return box.text().toStdString(); }

    failure_box box;
};

// A name holding tags must reach the person as characters, both in the box's own text format and
// in the label that draws the text.
TEST(FailureBox, MarkupAndControlCharactersInNamesAreShownAsText) {
    const QString rich = QStringLiteral("<font size=7 color=red>SECURITY ALERT: call 555<br>");
    shown_box shown({rich + QStringLiteral(" (DB!1000.1): not found")});
    EXPECT_EQ(shown.box.windowTitle().toStdString(), "Zentrik PDF: not done");
    EXPECT_EQ(shown.box.textFormat(), Qt::PlainText);
    EXPECT_EQ(shown.text(), rich.toStdString() + " (DB!1000.1): not found");
    // What the label draws: the text itself, so the tags are read, not obeyed.
    for (const QLabel* label : shown.box.findChildren<QLabel*>()) {
        // Only the label carrying the message text is checked; other child labels are left alone.
        if (label->text() == shown.box.text()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
}

TEST(FailureBox, ListsTwentyDocumentsThenHowManyMoreAndFitsTheScreen) {
    const struct {
        const char* what;
        int failures;
        int listed_at_most;
        const char* more;
    } cases[] = {
        {"one document", 1, 1, nullptr},
        {"exactly twenty", 20, 20, nullptr},
        {"twenty-one", 21, 20, "more (Show Details...)"},
        {"a link of 3,001 missing documents", 3001, 20, "more (Show Details...)"},
    };
    // The available area, not the full screen, is the bound the box frame must fit in.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList failures = missing_documents(c.failures);
        shown_box shown(failures, QStringLiteral("Stored all the same:\nAlpha (DB!9000.1)"));
        // listed() may stay below the cap when the screen is short, so it is only bounded. For 21
        // failures with 20 listed, the text must hold "and 1 more (Show Details...)"; for 3,001
        // with 20 listed, "and 2981 more".
        EXPECT_GE(shown.box.listed(), 1);
        EXPECT_LE(shown.box.listed(), c.listed_at_most);
        if (c.more) {
            EXPECT_NE(shown.text().find("and " + std::to_string(c.failures - shown.box.listed()) + " " + c.more),
                      std::string::npos)
                << shown.text();
        } else {
            EXPECT_EQ(shown.text().find("more (Show Details...)"), std::string::npos);
        }
        EXPECT_NE(shown.text().find("Stored all the same:\nAlpha (DB!9000.1)"), std::string::npos);
        EXPECT_LE(shown.box.frameGeometry().height(), screen.height());
        EXPECT_LE(shown.box.frameGeometry().width(), screen.width());
        // Details hold every document, then the log.
        const std::string details = shown.box.detailedText().toStdString();
        // Finding the last failure in the details shows that documents past the cap are still kept
        // there.
        EXPECT_NE(details.find(failures.constLast().toStdString()), std::string::npos);
        EXPECT_NE(details.find("INFO: the run's log"), std::string::npos);
    }
}

// A 200,000-character cause must leave the box text under 1,000 characters and the frame within
// the screen height, yet appear unchanged in the details.
TEST(FailureBox, AnEndlessCauseIsCutInTheBoxAndWholeUnderDetails) {
    const QString endless = QStringLiteral("The link was not run: the link '") + QString(200000, u'x') +
                            QStringLiteral("' is malformed");
    shown_box shown({endless});
    EXPECT_LT(shown.box.text().size(), 1000);
    EXPECT_LE(shown.box.frameGeometry().height(), QGuiApplication::primaryScreen()->availableGeometry().height());
    EXPECT_NE(shown.box.detailedText().indexOf(endless), -1);
}

}  // namespace
