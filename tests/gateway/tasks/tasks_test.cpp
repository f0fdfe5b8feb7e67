/*
 * Tests for the gateway's tasks: the save-mode mapping, extension replacement, create_pdf_task's
 * Save As question and save-file dialog, the PDF merger attach_handler, open_cassistant_task's
 * temporary copies and list file, and run_progress keeping copies for Open. TaskTest gives each
 * test its own registry, its own TMPDIR folder and a log, and builds tasks over them. Modal
 * dialogs the tasks run with exec() are answered by a modal_answers made before the call, because
 * the call blocks inside the dialog's loop. Results are read back from return values, from files
 * under the test folder and from the log's error records.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "Common/ZeltGwySrv/ZeltGateWay/base/save_mode.h"
#include "Common/ZeltGwySrv/ZeltGateWay/dms/DMS_connector_handler.h"
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/attach_handler.h"
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/create_pdf_task.h"
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/open_cassistant_task.h"
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/run_progress.h"
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/task_support.h"
#include "ConvUtils/create_com_object.h"
#include "ConvUtils/simple_log.h"
#include "ZeltiManageAddon_UI/dialog_ids.h"
#include "platform/text/utf.h"
#include "tests/gateway/tasks/modal_answers.h"
#include "tests/support/temp_registry.h"
#include "tests/support/pdf_facts.h"
#include "tests/support/read_whole_file.h"
#include "tests/support/sample_pdf.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::registry_hive;

// A private registry and temporary folder, and a log whose records the
// test reads.
class TaskTest : public ::testing::Test {
protected:
    // TMPDIR is set before anything is built, so the per-user temporary folder the tasks use lies
    // inside the test folder. The log comes first because the connector and the progress both take
    // it.
    void SetUp() override {
        ::setenv("TMPDIR", dir_.path().c_str(), 1);
        log_ = std::make_shared<simple_log>("test");
        connector_ = std::make_shared<DMS_connector_handler>(log_);
        progress_ = std::make_unique<run_progress>(log_);
    }
    void TearDown() override { ::unsetenv("TMPDIR"); }

    std::string path(const std::string& name) const { return dir_.path() + "/" + name; }
    // The per-user folder "zentrik-<uid>/" under TMPDIR where the tasks' copies are expected; for
    // uid 1000 it ends in "/zentrik-1000/".
    std::string user_temp() const { return dir_.path() + "/zentrik-" + std::to_string(::getuid()) + "/"; }

    // Writes a DWORD under the iManage key of the private current-user hive. Tests use it to
    // preset the values the Save As dialog starts with.
    static void remember(const char16_t* name, uint32_t value) {
        temp_registry::store(registry_hive::current_user, u"Software\\Zentrik\\PDF\\V1\\iManage", name,
                             platform::dword_value(value));
    }

    // The log's records after the handler's creation record.
    std::vector<std::string> records() const {
        std::vector<std::string> found;
        // All records up to max_records are read as one text and split into lines.
        std::istringstream lines(log_->text(0, simple_log::max_records));
        for (std::string line; std::getline(lines, line);) {
            // Each kept line is cut to start at its marker, which drops whatever the log writes
            // before it. "ERROR:" wins when a line holds both markers.
            const auto at = line.find("ERROR:");
            const auto copy = line.find("Cannot copy");
            if (at != std::string::npos)
                found.push_back(line.substr(at));
            else if (copy != std::string::npos)
                found.push_back(line.substr(copy));
        }
        return found;
    }

    create_pdf_task pdf_task() {
        // Each call builds a fresh task over the shared log, connector and progress, with its own
        // attach_handler as the merger.
        return create_pdf_task(log_, connector_, std::make_unique<attach_handler>(), u"LocalDMS", u"/store", {},
                               *progress_);
    }
    open_cassistant_task assistant_task() {
        return open_cassistant_task(log_, connector_, u"LocalDMS", u"/store", {}, *progress_);
    }

    temp_registry registry_;
    temp_folder dir_{"tasks"};
    std::shared_ptr<simple_log> log_;
    std::shared_ptr<DMS_connector_handler> connector_;
    std::unique_ptr<run_progress> progress_;
};

TEST(SaveMode, FromTheDialogsWayAndRelatedMark) {
    const struct {
        int way;
        bool related;
        int32_t mode;
    } cases[] = {
        {0, false, Repolink::SAVE_NEW_DOC},    {0, true, Repolink::SAVE_NEW_DOC_RELATED},
        {1, true, Repolink::SAVE_NEW_VERSION}, {2, false, SAVE_LOCAL},
        {-1, true, Repolink::SAVE_NEW_DOC},    {7, false, Repolink::SAVE_NEW_DOC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        // Way 0 is a new document, or a related one when marked. Way 1 is a new version whatever
        // the mark, and way 2 a local copy. Ways outside 0 to 2, such as -1 or 7, fall back to a
        // new document.
        EXPECT_EQ(save_mode_for(c.way, c.related), c.mode);
    }
}

TEST(WithExtension, ReplacesOnlyTheFileNamesLastExtension) {
    const struct {
        std::u16string path;
        std::u16string pdf;
    } cases[] = {
        {u"Report.docx", u"Report.pdf"}, {u"README", u"README.pdf"},         {u"/a.b/c", u"/a.b/c.pdf"},
        {u"x.tar.gz", u"x.tar.pdf"},     {u"/t/ss_1a.pdf", u"/t/ss_1a.pdf"}, {u"Scan.XPS", u"Scan.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::to_utf8(c.path));
        // Only the file name's last extension is replaced: "x.tar.gz" becomes "x.tar.pdf".
        // "/a.b/c" has a dot only in its folder, so ".pdf" is appended. An upper-case "XPS" is
        // replaced as well.
        EXPECT_EQ(with_extension(c.path, u"pdf"), c.pdf);
    }
}

TEST_F(TaskTest, HowToSaveAsksWithTheDocumentsNamesAndMapsTheAnswer) {
    doc_description document(u"{}");
    document.name = u"Q3 100% done";
    document.extension = u"docx";
    const struct {
        const char* name;
        uint32_t remembered_way;
        uint32_t remembered_related;
        bool ok;
        save_mode expected;
    } cases[] = {
        {"new document", 0, 0, true, Repolink::SAVE_NEW_DOC},
        {"new document, related", 0, 1, true, Repolink::SAVE_NEW_DOC_RELATED},
        {"new version", 1, 1, true, Repolink::SAVE_NEW_VERSION},
        {"local copy", 2, 0, true, SAVE_LOCAL},
        {"cancelled", 0, 0, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The remembered way and related mark preset the dialog, so accepting it unchanged answers
        // with them; rejecting must give nullopt.
        remember(u"how_to_save", c.remembered_way);
        remember(u"saver_new_related", c.remembered_related);
        std::string question;
        std::string title;
        // Made before how_to_save, which does not return while its dialog's loop runs. Label 211
        // must show the original name with its extension and the PDF name, with the '%' shown as
        // typed.
        modal_answers answer({[&](QWidget& dialog) {
            title = dialog.windowTitle().toStdString();
            question = dialog_control<QLabel>(dialog, 211)->text().toStdString();
            c.ok ? static_cast<QDialog&>(dialog).accept() : static_cast<QDialog&>(dialog).reject();
        }});
        auto task = pdf_task();
        EXPECT_EQ(task.how_to_save(document), c.expected);
        EXPECT_EQ(title, "Save As");
        EXPECT_EQ(question,
                  "'Q3 100% done.docx' has been converted to PDF.\n"
                  "How do you want to save 'Q3 100% done.pdf'?");
    }
}

// Answers the save-file dialog by typing `typed` (empty: Cancel).
std::function<void(QWidget&)> type_into_save_dialog(const std::string& typed, std::string* proposed = nullptr,
                                                    std::string* folder = nullptr) {
    // The proposal and the folder are read before anything is typed, so they record what the
    // dialog offered.
    return [=](QWidget& window) {
        auto& dialog = static_cast<QFileDialog&>(window);
        if (proposed)
            *proposed = dialog.findChild<QLineEdit*>("fileNameEdit")->text().toStdString();
        if (folder)
            *folder = dialog.directory().absolutePath().toStdString();
        if (typed.empty()) {
            dialog.reject();
            return;
        }
        // As a person would choose it: a name typed after an earlier choice
        // is the choice, not the file still selected in the list.
        for (auto* view : dialog.findChildren<QAbstractItemView*>())
            view->clearSelection();
        // fileNameEdit is the dialog's own name field; accepting then takes the typed text as the
        // choice.
        dialog.findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(typed));
        static_cast<QDialog&>(dialog).accept();
    };
}

TEST_F(TaskTest, NewLocalSaveCopiesWhereTheUserSays) {
    write_sample_pdf(path("Report.pdf"), {"R"});
    std::filesystem::create_directories(path("chosen"));
    // Made read-only so it cannot be replaced; the last check shows it still holds "keep" after
    // every case.
    std::ofstream(path("chosen/locked.pdf")) << "keep";
    ::chmod(path("chosen/locked.pdf").c_str(), 0444);
    // No 270-character limit: a path as long as the system takes is fine.
    const std::string deep = path("chosen/" + std::string(120, 'd') + "/" + std::string(120, 'e'));
    std::filesystem::create_directories(deep);
    const struct {
        const char* name;
        std::vector<std::string> typed;     // one per showing of the dialog; "" cancels
        std::vector<std::string> refusals;  // what the dialog says before it shows again
        bool copied;
        std::string target;
    } cases[] = {
        {"a name without suffix gets .pdf", {path("chosen/copy")}, {}, true, path("chosen/copy.pdf")},
        {"cancelled", {""}, {}, false, ""},
        {"a file the user cannot replace is refused before the question",
         {path("chosen/locked.pdf"), path("chosen/other.pdf")},
         {"You cannot replace " + path("chosen/locked.pdf") + "."},
         true,
         path("chosen/other.pdf")},
        {"a missing folder is refused",
         {path("nowhere/copy.pdf"), ""},
         {"The folder " + path("nowhere") + " does not exist."},
         false,
         ""},
        {"a path past 270 characters", {deep + "/copy.pdf"}, {}, true, deep + "/copy.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string proposed;
        std::vector<std::string> said;
        std::vector<std::function<void(QWidget&)>> answers;
        // Each typed entry answers one showing of the dialog, and a refusal box comes between two
        // showings, so n entries plan 2n-1 answers. For locked.pdf then other.pdf the plan is:
        // dialog, box with "You cannot replace …", dialog.
        for (size_t i = 0; i < c.typed.size(); ++i) {
            answers.push_back(type_into_save_dialog(c.typed[i], i == 0 ? &proposed : nullptr));
            if (i + 1 < c.typed.size())
                answers.push_back([&](QWidget& window) {
                    auto& box = static_cast<QMessageBox&>(window);
                    said.push_back(box.text().toStdString());
                    // Confirming the box lets the dialog show again, and its text is kept for
                    // comparison.
                    box.button(QMessageBox::Ok)->click();
                });
        }
        modal_answers answer(answers);
        auto task = pdf_task();
        EXPECT_EQ(task.new_local_save(platform::to_utf16(path("Report.pdf"))), c.copied);
        // Every planned window was answered, so the dialog and its refusals showed exactly as
        // often as the case says.
        EXPECT_EQ(answer.answered(), answers.size());
        // The first showing proposes the source's own file name.
        EXPECT_EQ(proposed, "Report.pdf");
        std::vector<std::string> refusals;
        for (const std::string& text : said)
            refusals.push_back(text.substr(0, text.find('\n')));
        EXPECT_EQ(refusals, c.refusals);
        if (c.copied) {
            // The copy is read back as a PDF, so it must be a whole document with the page "R".
            EXPECT_EQ(read_pdf_facts(c.target, dir_.path()).page_texts, std::vector<std::string>{"R"});
        }
    }
    EXPECT_EQ(read_whole_file(path("chosen/locked.pdf")), "keep");
}

TEST_F(TaskTest, SaveFileDialogOpensInTheFolderUsedLast) {
    write_sample_pdf(path("Report.pdf"), {"R"});
    std::filesystem::create_directories(path("first"));
    std::string title;
    std::string filter;
    std::string opened_in;
    {
        // Each modal_answers lives in its own block, so its timer ends with the call it answers
        // and does not reach the next dialog.
        modal_answers answer({[&](QWidget& window) {
            title = window.windowTitle().toStdString();
            filter = window.findChild<QComboBox*>("fileTypeCombo")->currentText().toStdString();
            type_into_save_dialog(path("first/one.pdf"))(window);
        }});
        EXPECT_TRUE(pdf_task().new_local_save(platform::to_utf16(path("Report.pdf"))));
    }
    EXPECT_EQ(title, "Save As");
    EXPECT_EQ(filter, "PDF Files (*.PDF)");
    {
        modal_answers answer({type_into_save_dialog("", nullptr, &opened_in)});
        EXPECT_FALSE(pdf_task().new_local_save(platform::to_utf16(path("Report.pdf"))));
    }
    // The second save, cancelled at once, must open in the folder chosen in the first.
    EXPECT_EQ(opened_in, path("first"));
}

TEST_F(TaskTest, AttachHandlerMergesIntoTheFirstFileItOpened) {
    // The PDF engine's class is registered in the private machine hive so attach_handler can
    // create it from PDF_ENGINE_PATH.
    temp_registry::store(registry_hive::local_machine,
                         u"Software\\Classes\\CLSID\\" + guid_text(CLSID_PdfEngine) + u"\\InprocServer32", u"",
                         platform::text_value(platform::to_utf16(PDF_ENGINE_PATH)));
    write_sample_pdf(path("One.pdf"), {"1"});
    write_sample_pdf(path("Two.pdf"), {"2a", "2b"});
    {
        attach_handler merger;
        // A file that fails to open is refused and does not become the first file, so One.pdf is
        // the one merged into.
        EXPECT_FALSE(merger.add(platform::to_utf16(path("missing.pdf")))) << "not opened: the next one is first";
        EXPECT_TRUE(merger.add(platform::to_utf16(path("One.pdf"))));
        EXPECT_TRUE(merger.add(platform::to_utf16(path("Two.pdf"))));
        // A failure after the first file is refused on its own and leaves the merge as it was.
        EXPECT_FALSE(merger.add(platform::to_utf16(path("missing.pdf"))));
        EXPECT_EQ(read_pdf_facts(path("One.pdf"), dir_.path()).page_texts, std::vector<std::string>{"1"})
            << "written only when the merger goes";
    }
    const pdf_facts facts = read_pdf_facts(path("One.pdf"), dir_.path());
    EXPECT_EQ(facts.page_texts, (std::vector<std::string>{"1", "2a", "2b"}));
    // The outline gets one entry per merged file at the page where its pages begin: One at 1, Two
    // at 2.
    EXPECT_EQ(facts.outline, "One@1,Two@2");
}

TEST_F(TaskTest, AttachHandlerWithoutAnEngineAddsNothing) {
    write_sample_pdf(path("One.pdf"), {"1"});
    attach_handler merger;  // no engine registered
    // Without the registered engine nothing can be merged, even a file that exists.
    EXPECT_FALSE(merger.add(platform::to_utf16(path("One.pdf"))));
}

TEST_F(TaskTest, EachAssistantRunCopiesIntoAFolderOfItsOwn) {
    namespace fs = std::filesystem;
    // Two stores each hold a Letter.txt; two assistant runs are open at once.
    fs::create_directories(path("store1"));
    fs::create_directories(path("store2"));
    std::ofstream(path("store1/Letter.txt")) << "the first store's letter";
    std::ofstream(path("store2/Letter.txt")) << "the second store's letter";
    ::chmod(path("store1/Letter.txt").c_str(), 0444);  // DMS cache copies are read-only, and so is the copy then
    auto first = assistant_task();
    auto second = assistant_task();
    // Both runs copy a file called Letter.txt; each must land in an "assist-" folder of its own
    // directly under the per-user folder, with its name kept.
    const std::string first_copy = platform::to_utf8(first.copy_to_temp(platform::to_utf16(path("store1/Letter.txt"))));
    const std::string second_copy =
        platform::to_utf8(second.copy_to_temp(platform::to_utf16(path("store2/Letter.txt"))));

    const struct {
        const char* name;
        std::string copy;
        const char* content;
    } runs[] = {{"first run", first_copy, "the first store's letter"},
                {"second run", second_copy, "the second store's letter"}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        const fs::path copy(run.copy);
        EXPECT_EQ(copy.filename(), "Letter.txt");
        EXPECT_EQ(copy.parent_path().parent_path().string() + "/", user_temp());
        EXPECT_TRUE(copy.parent_path().filename().string().starts_with("assist-")) << run.copy;
        EXPECT_EQ(read_whole_file(run.copy), run.content);
    }
    EXPECT_NE(fs::path(first_copy).parent_path(), fs::path(second_copy).parent_path());
    // No copy may land in the per-user folder itself.
    EXPECT_FALSE(fs::exists(user_temp() + "Letter.txt")) << "a store's name in the temporary folder itself";

    // A second and third document of one name in one run.
    const std::string folder = fs::path(first_copy).parent_path().string() + "/";
    // Inside one run a repeated name gets a count before its extension: "Letter (2).txt", then
    // "Letter (3).txt".
    EXPECT_EQ(first.copy_to_temp(platform::to_utf16(path("store2/Letter.txt"))),
              platform::to_utf16(folder + "Letter (2).txt"));
    EXPECT_EQ(first.copy_to_temp(platform::to_utf16(path("store2/Letter.txt"))),
              platform::to_utf16(folder + "Letter (3).txt"));
    // The later copies of the same name leave the first copy as it was.
    EXPECT_EQ(read_whole_file(first_copy), "the first store's letter");

    // A source that cannot be copied gives an empty path and logs an ERROR record naming it, which
    // is the last record.
    EXPECT_EQ(first.copy_to_temp(platform::to_utf16(path("store1/none.txt"))), u"");
    EXPECT_EQ(records().back(),
              "ERROR: open_cassistant_task::copy_to_temp() can't copy file: \"" + path("store1/none.txt") + "\"");
}

TEST_F(TaskTest, ARunNotHandedToTheAssistantTakesItsCopiesAlong) {
    std::filesystem::create_directories(path("store"));
    std::ofstream(path("store/Memo.txt")) << "memo";
    std::string copy;
    {
        auto task = assistant_task();
        copy = platform::to_utf8(task.copy_to_temp(platform::to_utf16(path("store/Memo.txt"))));
        ASSERT_TRUE(std::filesystem::exists(copy));
    }
    // A task destroyed without handing its run to the assistant removes its folder together with
    // the copies.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(copy).parent_path()));
}

TEST_F(TaskTest, OpenCopiesStayInOpenForADay) {
    namespace fs = std::filesystem;
    using namespace std::chrono_literals;
    // What earlier runs kept for Open: removed by the next run after a day.
    const struct {
        const char* name;
        std::chrono::hours age;
        bool stays;
    } kept[] = {{"run-fresh", 1h, true}, {"run-almost", 23h, true}, {"run-old", 25h, false}, {"run-ancient", 400h, false}};
    for (const auto& k : kept) {
        fs::create_directories(user_temp() + "open/" + k.name);
        std::ofstream(user_temp() + "open/" + k.name + "/Report.pdf") << "pdf";
        // The age is set on each run folder under open/, which is what decides whether it is old
        // enough to remove.
        fs::last_write_time(user_temp() + "open/" + k.name, fs::file_time_type::clock::now() - k.age);
    }
    write_sample_pdf(path("Report.pdf"), {"Report"});
    std::string copy;
    {
        run_progress run(log_);
        for (const auto& k : kept) {
            SCOPED_TRACE(k.name);
            // Checked right after the run_progress is made: folders older than a day are already
            // gone (25 h and more) and younger ones stay (23 h and less).
            EXPECT_EQ(fs::exists(user_temp() + "open/" + k.name), k.stays);
        }
        run.stored({}, "Report (DB!1.1)", platform::to_utf16(path("Report.pdf")), false);
        ASSERT_EQ(run.outcome().stored().size(), 1u);
        copy = run.outcome().stored()[0].file;
        run.keep_open_copies();
    }
    // The stored file is copied into an "open/run-" folder of its own, and keep_open_copies keeps
    // it after the run ends.
    EXPECT_TRUE(copy.starts_with(user_temp() + "open/run-")) << copy;
    EXPECT_EQ(read_whole_file(copy), read_whole_file(path("Report.pdf")));
}

TEST_F(TaskTest, ListFileIsUtf16JsonWithoutMarkOrLineBreak) {
    auto task = assistant_task();
    const std::u16string list = task.write_list_file({u"/tmp/a\\b \"c\".docx", u"", u"/tmp/Café.odt"});
    const std::string file = platform::to_utf8(list);
    // The list file is an "ss_" file ending in ".txt" in the per-user folder.
    EXPECT_EQ(file.rfind(user_temp() + "ss_", 0), 0u) << file;
    EXPECT_EQ(file.substr(file.size() - 4), ".txt");
    EXPECT_EQ(read_whole_file(file),
              platform::to_utf16le(u"{\"files\":[\"/tmp/a\\\\b \\\"c\\\".docx\",\"\",\"/tmp/Café.odt\"]}"));
    // No PDF of the same name is made beside the list file.
    EXPECT_FALSE(std::filesystem::exists(file.substr(0, file.size() - 4) + ".pdf"));
}

}  // namespace
