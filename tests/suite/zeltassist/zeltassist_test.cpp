#include <sys/stat.h>

#include <gtest/gtest.h>
#include <QApplication>
#include <QListWidget>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTimer>

#include <fstream>

#include "platform/text/utf.h"
#include "suite/zeltassist/assistant_window.h"
#include "suite/zeltassist/file_list.h"
#include "suite/zeltassist/pdf_target.h"
#include "tests/platform/registry/temp_registry.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf16le_file.h"

namespace {

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(FileList, ReadsTheGatewaysListFile) {
    temp_folder dir("list");
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> files;
        const char* error;  // part of the message, nullptr when it reads
    } cases[] = {
        {"two files, the second not fetched",
         platform::to_utf16le(u"{\"files\":[\"/tmp/a b\\\\c.docx\",\"\"]}"),
         {"/tmp/a b\\c.docx", ""},
         nullptr},
        {"a name beyond ASCII",
         platform::to_utf16le(u"{\"files\":[\"/tmp/Café €.odt\"]}"),
         {"/tmp/Café €.odt"},
         nullptr},
        {"a byte-order mark is accepted", utf16le_with_bom(u"{\"files\":[]}"), {}, nullptr},
        {"UTF-8 is not the format", "{\"files\":[]}", {}, "is not a file list"},
        {"no files member", platform::to_utf16le(u"{\"list\":[]}"), {}, "no \"files\" array"},
        {"an entry that is no text", platform::to_utf16le(u"{\"files\":[1]}"), {}, "not a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir.path() + "/list.txt", c.bytes);
        auto files = read_file_list(dir.path() + "/list.txt");
        if (c.error) {
            ASSERT_FALSE(files.ok());
            EXPECT_NE(files.error().find(c.error), std::string::npos) << files.error();
        } else {
            ASSERT_TRUE(files.ok()) << files.error();
            EXPECT_EQ(files.value(), c.files);
        }
    }
    auto missing = read_file_list(dir.path() + "/none.txt");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "open(" + dir.path() + "/none.txt): No such file or directory");
}

TEST(PdfTarget, NeverNamesAFileThatIsThere) {
    temp_folder dir("target");
    EXPECT_EQ(pdf_target(dir.path(), "/x/Report.docx"), dir.path() + "/Report.pdf");
    write_file(dir.path() + "/Report.pdf", "x");
    write_file(dir.path() + "/Report (2).pdf", "x");
    EXPECT_EQ(pdf_target(dir.path(), "/x/Report.docx"), dir.path() + "/Report (3).pdf");
    EXPECT_EQ(pdf_target(dir.path(), "/x/notes"), dir.path() + "/notes.pdf");
}

// The suite's print program, played by a script in the install folder:
// copies the source to the target, and fails for sources named "bad*".
class AssistantWindow : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string install = dir_.path() + "/install/";
        std::filesystem::create_directories(install);
        write_file(install + "drennet",
                   "#!/bin/sh\ncase \"$(basename \"$2\")\" in bad*) exit 3;; esac\ncp \"$2\" \"$3\"\n");
        ::chmod((install + "drennet").c_str(), 0755);
        temp_registry::store(platform::registry_hive::local_machine, u"Software\\Zentrik\\PDF\\V1", u"InstallPath",
                             platform::text_value(platform::to_utf16(install)));
        std::filesystem::create_directories(dir_.path() + "/out");
        for (const char* name : {"a.docx", "bad.odt", "c.txt"})
            write_file(dir_.path() + "/" + name, std::string("content of ") + name);
    }

    std::string path(const char* name) const { return dir_.path() + "/" + name; }

    temp_registry registry_;
    temp_folder dir_{"assistant"};
};

TEST_F(AssistantWindow, ConvertsTheChosenFilesIntoTheFolder) {
    assistant_window window({path("a.docx"), "", path("bad.odt"), path("gone.txt"), path("c.txt")},
                            QString::fromStdString(path("out")));
    auto* files = window.findChild<QListWidget*>("files");
    ASSERT_NE(files, nullptr);
    ASSERT_EQ(files->count(), 5);
    const struct {
        int row;
        bool can_choose;
        const char* text;
    } rows[] = {
        {0, true, "a.docx"},  {1, false, "(a document that could not be fetched)"},
        {2, true, "bad.odt"}, {3, false, "gone.txt (missing)"},
        {4, true, "c.txt"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(files->item(r.row)->text().toStdString(), r.text);
        EXPECT_EQ(files->item(r.row)->flags().testFlag(Qt::ItemIsEnabled), r.can_choose);
        EXPECT_EQ(files->item(r.row)->checkState(), r.can_choose ? Qt::Checked : Qt::Unchecked);
    }
    files->item(4)->setCheckState(Qt::Unchecked);  // c.txt not chosen

    QSignalSpy finished(&window, &assistant_window::finished);
    // The offer to open the PDFs is a modal question: answered "No".
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    answer.start(20);
    window.convert();
    ASSERT_TRUE(finished.wait(20000));

    EXPECT_EQ(window.converted(), std::vector<std::string>{path("out/a.pdf")});
    EXPECT_TRUE(std::filesystem::exists(path("out/a.pdf")));
    EXPECT_FALSE(std::filesystem::exists(path("out/c.pdf")));
    EXPECT_EQ(files->item(2)->text().toStdString(), "bad.odt - not converted");
    auto* progress = window.findChild<QProgressBar*>("progress");
    EXPECT_EQ(progress->value(), 2);
    EXPECT_EQ(progress->maximum(), 2);
}

}  // namespace
