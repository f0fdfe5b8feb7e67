/*
 * Checks how resource identifiers map to languages and texts: an id splits into a base and a
 * language offset, load_string fetches the text for base plus offset with English as the fallback
 * when a language has no translation file, and qt_name_filters turns a NUL-separated filter
 * resource into Qt name filters. The last test builds the merge and how-to-save dialogs at several
 * offsets and reads their captions and button and column labels.
 */
#include <gtest/gtest.h>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include "ZeltiManageAddon_UI/HowToSaveDlg.h"
#include "ZeltiManageAddon_UI/ZeltIManMergeSortDlg.h"
#include "ZeltiManageAddon_UI/dialog_templates.h"
#include "ZeltiManageAddon_UI/file_filter.h"
#include "ZeltiManageAddon_UI/resource_language.h"
#include "ZeltiManageAddon_UI/string_table.h"
#include "tests/ZeltiManageAddon_UI/dialog_fixture.h"

namespace {

// The build puts the French translation file beside the test program, as
// an install puts it beside the gateway; no other language has a file.

TEST(ResourceIds, SplitIntoBaseAndLanguageOffset) {
    // Ids split into a base in the 300s plus a multiple of 100: 1207 is 307 plus 900, named nb,
    // and 1836 is 336 plus 1500, named zh_CN; ids below 300, negative ids and offsets without a
    // language, such as 2100, give no split.
    const struct {
        int id;
        std::optional<std::pair<int, int>> parts;  // base, offset
        const char* language;
    } cases[] = {
        {305, {{305, 0}}, ""},      {333, {{333, 0}}, ""},          {433, {{333, 100}}, "fr"},
        {1207, {{307, 900}}, "nb"}, {1836, {{336, 1500}}, "zh_CN"}, {2336, {{336, 2000}}, "ar"},
        {2405, std::nullopt, ""},  // offset 2100: no such language
        {299, std::nullopt, ""},    {-1, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto parts = split_resource_id(c.id);
        ASSERT_EQ(parts.has_value(), c.parts.has_value());
        if (parts) {
            EXPECT_EQ(parts->base, c.parts->first);
            EXPECT_EQ(parts->language_offset, c.parts->second);
            EXPECT_EQ(resource_language(parts->language_offset).toStdString(), c.language);
        }
    }
}

TEST(StringTable, TextsByIdentifierAndLanguage) {
    using namespace std::string_literals;
    // Offsets without a translation file fall back to the English text, while an id naming a
    // template, no string, or an offset past the last language gives an empty text.
    const struct {
        const char* name;
        int id;
        std::string text;
    } cases[] = {
        {"save-as title", string_save_as_title, "Save As"},
        {"question", string_how_to_save_question, "'%s' has been converted to PDF.\nHow do you want to save '%s'?"},
        {"filter: description, NUL, pattern, NUL", string_pdf_filter, "PDF Files (*.PDF)\0*.pdf\0"s},
        {"first column", string_column_files, "Files"},
        {"second column", string_column_doc_number, "Doc. Number"},
        {"third column", string_column_version, "Version"},
        {"French title", string_save_as_title + 100, "Enregistrer sous"},
        {"French question", string_how_to_save_question + 100,
         "\u00AB %s \u00BB a \u00E9t\u00E9 converti en PDF.\nComment voulez-vous enregistrer \u00AB %s \u00BB\u00A0?"},
        {"French filter keeps its NULs", string_pdf_filter + 100, "Fichiers PDF (*.PDF)\0*.pdf\0"s},
        {"German has no file: English", string_column_doc_number + 200, "Doc. Number"},
        {"Arabic has no file: English", string_save_as_title + 2000, "Save As"},
        {"a template is no string", how_to_save_template, ""},
        {"an unknown string", 337, ""},
        {"beyond the last language", string_save_as_title + 2100, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load_string(c.id).toStdString(), c.text);
    }
}

TEST(FileFilter, ResourcePairsBecomeQtNameFilters) {
    using namespace std::string_literals;
    // Each description is joined with its patterns, semicolons becoming spaces, as Word (*.doc
    // *.docx); a missing final NUL is accepted, while a description with no patterns and a
    // trailing description without a pair are dropped.
    const struct {
        const char* name;
        std::string resource;
        const char* filters;  // joined by "|"
    } cases[] = {
        {"the PDF filter", "PDF Files (*.PDF)\0*.pdf\0"s, "PDF Files (*.PDF) (*.pdf)"},
        {"two pairs, several patterns", "Word\0*.doc;*.docx\0All\0*.*\0"s, "Word (*.doc *.docx)|All (*.*)"},
        {"without the last NUL", "PDF\0*.pdf"s, "PDF (*.pdf)"},
        {"a description without patterns is dropped", "PDF\0*.pdf\0Other\0\0Rest"s, "PDF (*.pdf)"},
        {"nothing", ""s, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The explicit length keeps the NULs, which fromUtf8 would otherwise take as the end of
        // the text.
        const QString resource = QString::fromUtf8(c.resource.data(), static_cast<qsizetype>(c.resource.size()));
        EXPECT_EQ(qt_name_filters(resource).join(QLatin1Char('|')).toStdString(), c.filters);
    }
    EXPECT_EQ(qt_name_filters(load_string(string_pdf_filter)).join(QLatin1Char('|')).toStdString(),
              "PDF Files (*.PDF) (*.pdf)");
}

TEST(FileFilter, TheFileDialogListsTheDescriptionAsWritten) {
    QFileDialog dialog;
    // Qt's own dialog is forced so its file-type combo box can be found; hiding the filter details
    // strips the appended pattern list, so the entry reads as the resource's description.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(qt_name_filters(load_string(string_pdf_filter)));
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->count(), 1);
    EXPECT_EQ(types->itemText(0).toStdString(), "PDF Files (*.PDF)");
}

class TranslatedDialogTest : public DialogTest {};

TEST_F(TranslatedDialogTest, DialogsShowTheLanguageOfTheirOffset) {
    // Italian, at offset 300, has no file and shows English; the & in button texts marks the
    // mnemonic letter.
    const struct {
        const char* name;
        int offset;
        const char* merge_caption;
        const char* up;
        const char* first_column;
        const char* save_caption;
        const char* cancel;
    } cases[] = {
        {"English", 0, "Merge items to one PDF", "&Up", "Files", "Save As", "&Cancel"},
        {"French", 100, "Fusionner les éléments en un seul PDF", "&Monter", "Fichiers", "Enregistrer sous", "&Annuler"},
        {"Italian falls back to English", 300, "Merge items to one PDF", "&Up", "Files", "Save As", "&Cancel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MergeSortDlg merge(test_subkey, u"merge_dialog_size", true, {document(u"A")}, c.offset);
        merge.show();
        EXPECT_EQ(merge.windowTitle().toStdString(), c.merge_caption);
        EXPECT_EQ(dialog_control<QPushButton>(merge, merge_sort_ids::up_button)->text().toStdString(), c.up);
        EXPECT_EQ(dialog_control<QTableWidget>(merge, merge_sort_ids::file_list)
                      ->horizontalHeaderItem(0)
                      ->text()
                      .toStdString(),
                  c.first_column);

        // The question text plays no part here, so a single character fills it.
        HowToSaveDlg save(test_subkey, u"?", true, c.offset);
        save.show();
        EXPECT_EQ(save.windowTitle().toStdString(), c.save_caption);
        EXPECT_EQ(dialog_control<QPushButton>(save, cancel_button)->text().toStdString(), c.cancel);
    }
}

}  // namespace
