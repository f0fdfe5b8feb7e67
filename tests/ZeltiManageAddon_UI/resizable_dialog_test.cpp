// The resizable base, seen through the merge-and-sort dialog, its one user.
#include "ZeltiManageAddon_UI/resizable_dialog.h"

#include <QGuiApplication>
#include <QScreen>

#include "ZeltiManageAddon_UI/ZeltIManMergeSortDlg.h"
#include "ZeltiManageAddon_UI/dialog_templates.h"
#include "ZeltiManageAddon_UI/dialog_units.h"
#include "ZeltiManageAddon_UI/stored_size.h"
#include "tests/ZeltiManageAddon_UI/dialog_fixture.h"

namespace {

// Name of the stored value that holds the dialog's packed size; every test here reads and writes
// it through the fixture.
constexpr char16_t size_value[] = u"merge_dialog_size";

// Sizes are compared as WxH strings so that a failing check prints both sizes readably.
std::string text(QSize size) {
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

class ResizableDialogTest : public DialogTest {
protected:
    // Builds the merge dialog over two documents with language offset 0 and shows it; the tests
    // measure it only once shown.
    std::unique_ptr<MergeSortDlg> open() {
        auto dialog = std::make_unique<MergeSortDlg>(test_subkey, size_value, true,
                                                     MergeSortDlg::documents{document(u"A"), document(u"B")}, 0);
        dialog->show();
        return dialog;
    }

    // The template's size in dialog units, turned into pixels for the dialog's own font, so the
    // expected opening size follows the font in use.
    static QSize template_size(const QWidget& dialog) { return dialog_units(dialog.font()).to_pixels(QSize(350, 274)); }
    static QSize screen_size() { return QGuiApplication::primaryScreen()->size(); }
};

TEST_F(ResizableDialogTest, OpensAtTheStoredSizeWhenUsableAndStoresItsSizeHoweverItCloses) {
    using end_way = void (*)(MergeSortDlg&);
    const end_way ok = [](MergeSortDlg& dialog) { click(dialog, ok_button); };
    const end_way cancel = [](MergeSortDlg& dialog) { click(dialog, cancel_button); };
    const end_way escape = [](MergeSortDlg& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); };
    const end_way close_box = [](MergeSortDlg& dialog) { dialog.close(); };
    const QSize at_template;  // stands for the template size
    // Stored values pack width in the low 16 bits and height in the high 16: 0x0230'02BC is width
    // 0x02BC = 700 and height 0x0230 = 560. A zero in either half, or a size below the template
    // such as 100x100, gives the template size instead, and every way of closing stores the final
    // size.
    const struct {
        const char* name;
        std::optional<uint32_t> stored;
        QSize opening;  // invalid: the template size
        std::optional<QSize> resized_to;
        end_way end;
        QSize stored_after;  // invalid: the template size
    } cases[] = {
        {"no stored value: template size, stored on OK", {}, at_template, {}, ok, at_template},
        {"user's size stored on Cancel", {}, at_template, QSize(700, 560), cancel, QSize(700, 560)},
        {"user's size stored on Escape", {}, at_template, QSize(710, 500), escape, QSize(710, 500)},
        {"stored size applied, kept by the close box", 0x0230'02BCu, QSize(700, 560), {}, close_box, QSize(700, 560)},
        {"a stored width of 0 is not applied", 0x0230'0000u, at_template, {}, ok, at_template},
        {"a stored height of 0 is not applied", 0x0000'02BCu, at_template, {}, ok, at_template},
        {"a stored size below the opening size gives the opening size", 0x0064'0064u, at_template, {}, ok, at_template},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A nullopt removes the value, so the case starts with nothing stored.
        store_or_remove(size_value, c.stored);
        QSize template_pixels;
        {
            auto dialog = open();
            template_pixels = template_size(*dialog);
            EXPECT_EQ(text(dialog->size()), text(c.opening.isValid() ? c.opening : template_pixels));
            if (c.resized_to)
                dialog->resize(*c.resized_to);
            c.end(*dialog);
        }
        // Without a resize the dialog stores the size it opened at.
        const QSize expected = c.stored_after.isValid() ? c.stored_after : template_pixels;
        EXPECT_EQ(stored(size_value), pack_size(expected)) << text(expected);
    }
}

TEST_F(ResizableDialogTest, NeverSmallerThanItOpenedNorLargerThanTheScreen) {
    // Stored 20 by 10 pixels short of the screen, so the size applies without reaching the upper
    // bound.
    store(size_value, pack_size(screen_size() - QSize(20, 10)));  // larger than the template
    auto dialog = open();
    EXPECT_EQ(text(dialog->size()), text(screen_size() - QSize(20, 10)));

    // The lower bound is the template size, not the larger stored size the dialog opened at; the
    // upper bound is the primary screen's size.
    dialog->resize(100, 100);
    EXPECT_EQ(text(dialog->size()), text(template_size(*dialog)));
    dialog->resize(screen_size() + QSize(500, 500));
    EXPECT_EQ(text(dialog->size()), text(screen_size()));
}

TEST_F(ResizableDialogTest, AnchoredControlsKeepTheirDistancesToTheEdgesTheyFollow) {
    auto dialog = open();
    const auto geometry = [&](int id) { return dialog_control<QWidget>(*dialog, id)->geometry(); };
    // Right and bottom are gaps to the dialog's far edges, in the order the keeps flags below use.
    const auto distances = [&](int id) {  // to the left, top, right and bottom edges
        const QRect r = geometry(id);
        return std::array<int, 4>{r.x(), r.y(), dialog->width() - (r.x() + r.width()),
                                  dialog->height() - (r.y() + r.height())};
    };
    const int ids[] = {merge_sort_ids::file_list,
                       merge_sort_ids::save_group,
                       merge_sort_ids::new_document_radio,
                       merge_sort_ids::relate_check,
                       merge_sort_ids::new_version_radio,
                       merge_sort_ids::local_save_radio,
                       ok_button,
                       cancel_button,
                       merge_sort_ids::question,
                       merge_sort_ids::up_button};
    std::map<int, std::array<int, 4>> before;
    std::map<int, QSize> size_before;
    for (int id : ids) {
        before[id] = distances(id);
        size_before[id] = geometry(id).size();
    }

    // Growing by 90 by 70 pixels shows which edges each control follows.
    dialog->resize(dialog->size() + QSize(90, 70));

    // The list keeps all four gaps and so grows; the save group and its buttons keep their left
    // and bottom gaps and move down at the same size; OK and Cancel ride the bottom-right corner;
    // controls not registered keep their top-left place.
    const struct {
        const char* name;
        int id;
        bool keeps_left, keeps_top, keeps_right, keeps_bottom, keeps_size;
    } cases[] = {
        {"0x55 list: all four distances", merge_sort_ids::file_list, true, true, true, true, false},
        {"0x14 group box: left and bottom", merge_sort_ids::save_group, true, false, false, true, true},
        {"0x14 radio", merge_sort_ids::new_document_radio, true, false, false, true, true},
        {"0x14 check box", merge_sort_ids::relate_check, true, false, false, true, true},
        {"0x14 radio on the right", merge_sort_ids::new_version_radio, true, false, false, true, true},
        {"0x14 radio below", merge_sort_ids::local_save_radio, true, false, false, true, true},
        {"0x44 OK: right and bottom", ok_button, false, false, true, true, true},
        {"0x44 Cancel", cancel_button, false, false, true, true, true},
        {"not registered: stays", merge_sort_ids::question, true, true, false, false, true},
        {"not registered button: stays", merge_sort_ids::up_button, true, true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto after = distances(c.id);
        const bool keeps[4] = {c.keeps_left, c.keeps_top, c.keeps_right, c.keeps_bottom};
        for (int edge = 0; edge < 4; ++edge)
            EXPECT_EQ(after[edge] == before[c.id][edge], keeps[edge]) << "edge " << edge;
        EXPECT_EQ(geometry(c.id).size() == size_before[c.id], c.keeps_size);
    }
}

TEST_F(ResizableDialogTest, ADialogThatNeverOpenedStoresNoSize) {
    { MergeSortDlg dialog(test_subkey, size_value, true, {document(u"A")}, 0); }
    EXPECT_EQ(stored(size_value), std::nullopt);
}

TEST(StoredSize, WidthInTheLowHalfHeightInTheHighHalfSixteenBitsEach) {
    // Sizes past 16 bits keep only their low bits: 70000 - 65536 = 4464 = 0x1170, and 65536 + 300
    // packs as 300 = 0x012C.
    const struct {
        const char* name;
        QSize size;
        uint32_t packed;
        QSize read_back;
    } cases[] = {
        {"ordinary", {640, 480}, 0x01E0'0280u, {640, 480}},
        {"largest that fits", {65535, 65535}, 0xFFFF'FFFFu, {65535, 65535}},
        {"width above 65535 keeps its low 16 bits", {70000, 480}, 0x01E0'1170u, {4464, 480}},
        {"height above 65535 keeps its low 16 bits", {640, 65536 + 300}, 0x012C'0280u, {640, 300}},
        {"nothing", {0, 0}, 0u, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Packing and unpacking are checked separately, so a wrapped size reads back as its low
        // bits, not as what was packed.
        EXPECT_EQ(pack_size(c.size), c.packed);
        EXPECT_EQ(text(unpack_size(c.packed)), text(c.read_back));
    }
}

}  // namespace
