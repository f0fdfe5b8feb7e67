// Renders the dialogs and a link run's window at their opening size and
// enlarged, as a reader of the docs sees them. With ZELTI_UI_SCREENSHOT_DIR set the pictures are
// kept there (that is how docs/dialogs-*.png are made); otherwise they go
// to a temporary folder and only their making is checked.
#include <set>

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>

#include "ZeltiManageAddon_UI/HowToSaveDlg.h"
#include "ZeltiManageAddon_UI/ProgressDlg.h"
#include "ZeltiManageAddon_UI/ZeltIManMergeSortDlg.h"
#include "ZeltiManageAddon_UI/dialog_templates.h"
#include "tests/ZeltiManageAddon_UI/dialog_fixture.h"

namespace {

class ScreenshotTest : public DialogTest {
protected:
    std::string folder() const {
        const char* chosen = std::getenv("ZELTI_UI_SCREENSHOT_DIR");
        return chosen && *chosen ? chosen : pictures_.path();
    }

    // Saves what `dialog` shows as folder/name and checks the picture.
    void save(QWidget& dialog, const char* name) {
        QCoreApplication::processEvents();  // the layouts a shown window has done by the time anyone looks
        const QImage picture = dialog.grab().toImage();
        EXPECT_EQ(picture.size(), dialog.size() * picture.devicePixelRatio()) << name;
        EXPECT_GT(distinct_colours(picture), 8) << name << " looks empty";
        EXPECT_TRUE(picture.save(QString::fromStdString(folder() + "/" + name))) << name;
    }

    static int distinct_colours(const QImage& picture) {
        std::set<QRgb> colours;
        for (int y = 0; y < picture.height(); y += 3)
            for (int x = 0; x < picture.width(); x += 3)
                colours.insert(picture.pixel(x, y));
        return static_cast<int>(colours.size());
    }

private:
    temp_folder pictures_{"ui-pictures"};
};

TEST_F(ScreenshotTest, BothDialogsAtTheirOpeningSizeAndEnlarged) {
    store(value_do_merge, 1);
    MergeSortDlg merge(test_subkey, u"merge_dialog_size", true,
                       {document(u"Quarterly report 2024", u"4711", u"3"), document(u"Supply contract", u"4712", u"1"),
                        document(u"Minutes of the board meeting", u"5020", u"12")},
                       0);
    merge.show();
    save(merge, "dialogs-merge-sort.png");
    merge.resize(merge.size() + QSize(150, 100));
    save(merge, "dialogs-merge-sort-resized.png");

    HowToSaveDlg how(test_subkey,
                     u"'Quarterly report 2024.docx' has been converted to PDF.\n"
                     u"How do you want to save 'Quarterly report 2024.pdf'?",
                     true, 0);
    how.show();
    save(how, "dialogs-how-to-save.png");
    const QSize fixed = how.size();
    how.resize(fixed + QSize(150, 100));
    EXPECT_EQ(how.size(), fixed) << "the how-to-save dialog has a fixed frame";
}

TEST_F(ScreenshotTest, ALinkRunsWindowWithEveryKindOfRowAndEnlarged) {
    ProgressDlg window;
    const int done = window.add_document("Quarterly report 2024 (DB!4711.3)");
    const int converting = window.add_document("Supply contract (DB!4712.1)");
    window.add_document("Minutes of the board meeting (DB!5020.12)");
    const int failed = window.add_document("DB!5021.1");
    window.set_stage(done, ProgressDlg::stage::done);
    window.set_stage(converting, ProgressDlg::stage::converting);
    window.set_stage(failed, ProgressDlg::stage::failed,
                     "not found: the document store, its library or the document does not exist; check the link");
    window.show();
    save(window, "link-run-rows.png");
    window.resize(window.size() + QSize(250, 60));
    save(window, "link-run-rows-resized.png");
}

}  // namespace
