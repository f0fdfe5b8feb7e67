/*
 * Exercises the progress window of a run: add_document appends a row to the tree named
 * document_rows and returns its index, with the label in column 0 and the state text in column 1,
 * which set_stage rewrites for that row alone. The tests check the stage texts, that long reasons
 * wrap and reflow with the width, that each way of leaving asks once to cancel yet keeps the
 * window open, and that show_result offers Open and Close in place of Cancel.
 */
#include "ZeltiManageAddon_UI/ProgressDlg.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

namespace {

// Controls are found by object name, so renaming one in the window breaks these lookups; findChild
// then gives null.
QTreeWidget* rows(const ProgressDlg& window) {
    return window.findChild<QTreeWidget*>("document_rows");
}

QPushButton* button(const ProgressDlg& window, const char* name) {
    return window.findChild<QPushButton*>(name);
}

// Column 1 of the row at the index add_document returned holds the state text.
std::string state_of(const ProgressDlg& window, int row) {
    return rows(window)->topLevelItem(row)->text(1).toStdString();
}

TEST(ProgressDlg, EachRowNamesItsDocumentAndWhereItStands) {
    ProgressDlg window;
    EXPECT_EQ(window.windowTitle().toStdString(), "Zentrik PDF");
    const int report = window.add_document("Report (DB!1000.1)");
    const int letter = window.add_document("Letter (DB!1001.1)");
    EXPECT_EQ(rows(window)->topLevelItem(letter)->text(0).toStdString(), "Letter (DB!1001.1)");
    EXPECT_EQ(state_of(window, report), "waiting");

    // Only failed and skipped show a reason, as the stage word, a colon and the text; the other
    // stages are given an empty reason and show the bare word.
    const struct {
        ProgressDlg::stage now;
        const char* reason;
        const char* shown;
    } cases[] = {
        {ProgressDlg::stage::fetching, "", "fetching"},
        {ProgressDlg::stage::converting, "", "converting"},
        {ProgressDlg::stage::merging, "", "merging"},
        {ProgressDlg::stage::storing, "", "storing"},
        {ProgressDlg::stage::done, "", "done"},
        {ProgressDlg::stage::failed, "not converted: LibreOffice is missing",
         "failed: not converted: LibreOffice is missing"},
        {ProgressDlg::stage::skipped, "the question was cancelled", "skipped: the question was cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        window.set_stage(report, c.now, c.reason);
        EXPECT_EQ(state_of(window, report), c.shown);
        // set_stage touches only the row it names, so the other row stays waiting through every
        // step.
        EXPECT_EQ(state_of(window, letter), "waiting");
    }
}

TEST(ProgressDlg, ALongReasonWrapsOverLinesInsteadOfBeingCut) {
    ProgressDlg window;
    const int short_row = window.add_document("Letter (DB!1001.1)");
    const int long_row = window.add_document("Report (DB!1000.1)");
    window.set_stage(long_row, ProgressDlg::stage::failed,
                     "not found: the document store, its library or the document does not exist; check the link");
    // Rows are only laid out once the window is shown and its events have run, so heights are
    // measured after that.
    window.show();
    QCoreApplication::processEvents();
    QTreeWidget* list = rows(window);
    auto height = [&](int row) { return list->visualItemRect(list->topLevelItem(row)).height(); };
    const int one_line = height(short_row);
    // The short row gives one line's height; the long reason must fill at least two lines rather
    // than be cut.
    EXPECT_GE(height(long_row), 2 * one_line) << "the reason is on one cut line";

    // Wider, it takes fewer lines: the rows follow the column's width.
    const int narrow = height(long_row);
    // At 400 pixels wider the reason fits in fewer lines, while the short row keeps its single
    // line.
    window.resize(window.size() + QSize(400, 0));
    QCoreApplication::processEvents();
    EXPECT_LT(height(long_row), narrow);
    EXPECT_EQ(height(short_row), one_line);
}

TEST(ProgressDlg, CancelEscapeAndTheCloseBoxAskTheRunToStopAndKeepTheWindow) {
    const struct {
        const char* name;
        void (*leave)(ProgressDlg&);
    } cases[] = {
        {"Cancel", [](ProgressDlg& w) { button(w, "cancel_button")->click(); }},
        {"Escape", [](ProgressDlg& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"close box", [](ProgressDlg& w) { w.close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window per case, since each way of leaving disables the cancel button.
        ProgressDlg window;
        window.add_document("Report (DB!1000.1)");
        window.show();
        QSignalSpy cancelled(&window, &ProgressDlg::cancel_requested);
        c.leave(window);
        EXPECT_EQ(cancelled.count(), 1);
        EXPECT_TRUE(window.isVisible()) << "the run closes it once it has stopped";
        EXPECT_FALSE(button(window, "cancel_button")->isEnabled());
    }
}

TEST(ProgressDlg, TheResultOffersOpenAndClose) {
    const struct {
        const char* name;
        const char* pressed;
        bool opened;
    } cases[] = {{"Open", "open_button", true}, {"Close", "close_button", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressDlg window;
        window.add_document("Report (DB!1000.1)");
        window.show();
        QSignalSpy cancelled(&window, &ProgressDlg::cancel_requested);
        // The detail holds a newline and an &, which must show unchanged; the plain-text format
        // keeps the label from reading them as rich text.
        window.show_result("PDF stored", "Report (DB!1001.1)\n/home/me/A&B.pdf");
        EXPECT_EQ(window.findChild<QLabel*>("result_summary")->text().toStdString(), "PDF stored");
        EXPECT_EQ(window.findChild<QLabel*>("result_text")->text().toStdString(),
                  "Report (DB!1001.1)\n/home/me/A&B.pdf");
        EXPECT_EQ(window.findChild<QLabel*>("result_text")->textFormat(), Qt::PlainText);
        EXPECT_FALSE(button(window, "cancel_button")->isVisible());
        button(window, c.pressed)->click();
        // Either button hides the window without a cancel request; only Open sets open_chosen.
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.open_chosen(), c.opened);
        EXPECT_EQ(cancelled.count(), 0);
    }
}

}  // namespace
