/*
 * Tests the assistant's parts: reading the JSON file list, in UTF-16LE or UTF-8; choosing a PDF
 * name that no existing file has; the window that runs the print program on each chosen file; and
 * the built program, which cleans up when signalled and fails without a display. The window tests
 * find the print program through an InstallPath registry value that points at a folder holding a
 * shell script. SetUp writes that script and sets the value before each window is built.
 */
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/text/utf.h"
#include "suite/zeltassist/assistant_window.h"
#include "suite/zeltassist/file_list.h"
#include "suite/zeltassist/pdf_target.h"
#include "tests/support/temp_registry.h"
#include "tests/support/no_display.h"
#include "tests/support/process_ended.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf16le_file.h"

namespace {

// Writes the bytes unchanged and replaces any earlier file.
void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Covers UTF-16LE and UTF-8, each with and without a byte-order mark, and several inputs that must
// fail. An expected error only has to appear somewhere in the message. In the first case, the four
// backslashes in the C++ literal are two in the JSON, which the list reads as one. The empty entry
// is kept as an empty string.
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
        {"a byte-order mark is accepted", utf16le_with_bom(u"{\"files\":[\"/tmp/x.odt\"]}"), {"/tmp/x.odt"}, nullptr},
        {"UTF-8, as a person writes it", "{\"files\":[\"/tmp/Caf\xC3\xA9.odt\"]}", {"/tmp/Caf\xC3\xA9.odt"}, nullptr},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF{\"files\":[\"/tmp/a.odt\"]}", {"/tmp/a.odt"}, nullptr},
        {"bytes that are no text", "{\"files\":[\"/tmp/\xC3(.odt\"]}", {}, "neither UTF-16LE nor UTF-8"},
        {"not JSON", "files: a.odt", {}, "is not a file list"},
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
    // A missing list gives an exact message: the call, the path, and the system's error text.
    auto missing = read_file_list(dir.path() + "/none.txt");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "open(" + dir.path() + "/none.txt): No such file or directory");
}

// The target is the source's base name with .pdf, placed in the target folder. With Report.pdf and
// Report (2).pdf already present, the next name is Report (3).pdf. A source without an extension
// simply gets .pdf appended.
TEST(PdfTarget, NeverNamesAFileThatIsThere) {
    temp_folder dir("target");
    EXPECT_EQ(pdf_target(dir.path(), "/x/Report.docx"), dir.path() + "/Report.pdf");
    write_file(dir.path() + "/Report.pdf", "x");
    write_file(dir.path() + "/Report (2).pdf", "x");
    EXPECT_EQ(pdf_target(dir.path(), "/x/Report.docx"), dir.path() + "/Report (3).pdf");
    EXPECT_EQ(pdf_target(dir.path(), "/x/notes"), dir.path() + "/notes.pdf");
}

// The suite's print program, played by a script in the install folder:
// copies the source to the target; fails for sources named "bad*" as
// drennet does when LibreOffice cannot read a file, and for "failN*" with
// status N; for "slow*" it waits for a child of its own, whose pid it
// leaves beside the source.
constexpr char fake_drennet[] = R"(#!/bin/sh
name=$(basename "$2")
case "$name" in
bad*) echo "drennet: LibreOffice could not read $2" >&2; exit 3 ;;
fail*) status=${name#fail}; status=${status%%.*}; echo "drennet: trouble $status" >&2; exit "$status" ;;
slow*) sleep 60 & echo $! >"$(dirname "$2")/sleeping.pid"; wait; exit 0 ;;
esac
cp "$2" "$3"
)";

// SetUp installs the script as drennet with mode 0755 and points the registry at its folder. It
// also creates the out folder and three sources whose contents name themselves.
class AssistantWindow : public ::testing::Test {
protected:
    void SetUp() override {
        install_ = dir_.path() + "/install/";
        std::filesystem::create_directories(install_);
        write_file(install_ + "drennet", fake_drennet);
        ::chmod((install_ + "drennet").c_str(), 0755);
        use_install_folder(install_);
        std::filesystem::create_directories(dir_.path() + "/out");
        for (const char* name : {"a.docx", "bad.odt", "c.txt"})
            write_file(path(name), std::string("content of ") + name);
    }

    // The install folder is stored as a UTF-16 text value under the local-machine hive. The path
    // keeps its trailing slash, so the program name is appended directly.
    static void use_install_folder(const std::string& folder) {
        temp_registry::store(platform::registry_hive::local_machine, u"Software\\Zentrik\\PDF\\V1", u"InstallPath",
                             platform::text_value(platform::to_utf16(folder)));
    }

    // A path inside the fixture's temporary folder.
    std::string path(const std::string& name) const { return dir_.path() + "/" + name; }

    // Converts what is checked and waits for the end of the run; the offer
    // to open the PDFs, a modal question, is answered "No".
    static void convert_to_end(assistant_window& window) {
        // The spy exists before convert is called, so a finished signal emitted during the call is
        // not missed.
        QSignalSpy finished(&window, &assistant_window::finished);
        QTimer answer;
        // Every 20 ms, any open modal question is closed, which counts as "No". Without this, the
        // run could wait forever for an answer. The timer fires while finished.wait serves events.
        QObject::connect(&answer, &QTimer::timeout, [] {
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
        answer.start(20);
        window.convert();
        // This fatal assertion only returns from this helper. The calling test goes on and fails
        // at its own checks.
        ASSERT_TRUE(finished.wait(60000));
    }

    // Finds widgets by their object names, "files" here and "status" below. If a widget is
    // renamed, findChild returns null.
    static std::string row_text(const assistant_window& window, int row) {
        return window.findChild<QListWidget*>("files")->item(row)->text().toStdString();
    }

    static std::string status_text(const assistant_window& window) {
        return window.findChild<QLabel*>("status")->text().toStdString();
    }

    temp_registry registry_;
    temp_folder dir_{"assistant"};
    std::string install_;
};

TEST_F(AssistantWindow, ConvertsTheChosenFilesIntoTheFolder) {
    // The empty path stands for a document that could not be fetched, and gone.txt does not exist.
    // Both rows show why, are disabled and start unticked.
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
    // With c.txt unticked, only a.docx and bad.odt are chosen. The script copies the first and
    // fails on the second, so one of two is converted.
    files->item(4)->setCheckState(Qt::Unchecked);  // c.txt not chosen

    convert_to_end(window);

    EXPECT_EQ(window.converted(), std::vector<std::string>{path("out/a.pdf")});
    EXPECT_EQ(window.not_converted(), 1);
    EXPECT_TRUE(std::filesystem::exists(path("out/a.pdf")));
    EXPECT_FALSE(std::filesystem::exists(path("out/c.pdf")));
    // The row shows the cause mapped from exit status 3. The tool tip holds the print program's
    // own error line.
    EXPECT_EQ(row_text(window, 2), "bad.odt - not converted: LibreOffice could not convert it");
    EXPECT_EQ(files->item(2)->toolTip().toStdString(), "drennet: LibreOffice could not read " + path("bad.odt"));
    EXPECT_EQ(status_text(window), "Converted 1 of 2. Not converted: 1 (LibreOffice could not convert it).");
    // The bar ends at what was converted: half, not a full bar.
    auto* progress = window.findChild<QProgressBar*>("progress");
    // The bar's maximum is the number of chosen files, two, not the five rows. Its value is the
    // number converted.
    EXPECT_EQ(progress->value(), 1);
    EXPECT_EQ(progress->maximum(), 2);
    EXPECT_EQ(progress->text().toStdString(), "1 of 2 converted");
}

// The script exits with the number after "fail", so fail9.docx exits with 9. Statuses 2 to 5 each
// map to their own cause, and any other status is named in the message. Because the five causes
// differ, the status line points to the rows instead of naming one cause.
TEST_F(AssistantWindow, EachFileThatFailsSaysWhy) {
    const struct {
        const char* name;
        const char* file;
        const char* cause;
        const char* detail;  // the row's tool tip
    } cases[] = {
        {"unreadable", "fail2.docx", "the file cannot be read", "drennet: trouble 2"},
        {"not converted", "fail3.docx", "LibreOffice could not convert it", "drennet: trouble 3"},
        {"not written", "fail4.docx", "the PDF could not be written", "drennet: trouble 4"},
        {"LibreOffice", "fail5.docx", "LibreOffice is missing or failed (run ZeltGateWay doctor)",
         "drennet: trouble 5"},
        {"another status", "fail9.docx", "the print program drennet failed with status 9", "drennet: trouble 9"},
    };
    std::vector<std::string> files;
    for (const auto& c : cases) {
        write_file(path(c.file), "x");
        files.push_back(path(c.file));
    }
    assistant_window window(files, QString::fromStdString(path("out")));
    convert_to_end(window);
    EXPECT_EQ(window.not_converted(), 5);
    EXPECT_EQ(status_text(window), "Converted 0 of 5. Not converted: 5 (the reason is beside each file).");
    auto* list = window.findChild<QListWidget*>("files");
    for (size_t row = 0; row < std::size(cases); ++row) {
        SCOPED_TRACE(cases[row].name);
        EXPECT_EQ(row_text(window, static_cast<int>(row)),
                  std::string(cases[row].file) + " - not converted: " + cases[row].cause);
        EXPECT_EQ(list->item(static_cast<int>(row))->toolTip().toStdString(), cases[row].detail);
    }
}

TEST_F(AssistantWindow, APrintProgramThatCannotRunOrTakesTooLongIsNamed) {
    const struct {
        const char* name;
        std::function<void(const std::string& install)> sets_up;
        const char* file;
        std::string cause_start;
    } cases[] = {
        {"no print program", [](const std::string& install) { std::filesystem::remove(install + "drennet"); }, "a.docx",
         "the print program drennet could not run: "},
        {"too slow",
         [](const std::string&) {
             // A timeout of one second in the user's settings. The slow script sleeps 60 s, so the
             // window must stop it.
             temp_registry::store(platform::registry_hive::current_user, u"Software\\Zentrik\\PDF\\V1",
                                  u"ConvertTimeoutSeconds", platform::dword_value(1));
         },
         "slow.docx", "took longer than 1 s to convert (the setting ConvertTimeoutSeconds allows more)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp is called again for each case. It rewrites the script the first case deletes, and
        // writes the install value again.
        SetUp();
        c.sets_up(install_);
        write_file(path(c.file), "x");
        assistant_window window({path(c.file)}, QString::fromStdString(path("out")));
        convert_to_end(window);
        EXPECT_EQ(window.not_converted(), 1);
        const std::string row = row_text(window, 0);
        const std::string prefix = std::string(c.file) + " - not converted: " + c.cause_start;
        EXPECT_EQ(row.rfind(prefix, 0), 0u) << row;
    }
}

TEST_F(AssistantWindow, WithoutLibreOfficeTheRealPrintProgramsReasonIsShown) {
    // The real drennet from the build folder. DRENNET_SOFFICE points at a path that does not
    // exist, so LibreOffice cannot start.
    use_install_folder(DRENNET_DIR "/");
    ::setenv("DRENNET_SOFFICE", (dir_.path() + "/no-office/soffice").c_str(), 1);
    // A text: an office file with these bytes would fail before LibreOffice starts.
    assistant_window window({path("c.txt")}, QString::fromStdString(path("out")));
    // convert_to_end's assertion only returns from the helper, so the unsetenv below still runs
    // and later tests see a clean environment.
    convert_to_end(window);
    ::unsetenv("DRENNET_SOFFICE");
    EXPECT_EQ(row_text(window, 0), "c.txt - not converted: LibreOffice is missing or failed (run ZeltGateWay doctor)");
    const std::string detail = window.findChild<QListWidget*>("files")->item(0)->toolTip().toStdString();
    EXPECT_EQ(detail.rfind("drennet: cannot start LibreOffice", 0), 0u) << detail;
    EXPECT_EQ(status_text(window),
              "Converted 0 of 1. Not converted: 1 (LibreOffice is missing or failed (run ZeltGateWay doctor)).");
    // No file converted, so the bar stays at zero.
    EXPECT_EQ(window.findChild<QProgressBar*>("progress")->value(), 0);
}

// Waits (events served) until `done` holds, at most `seconds`.
bool wait_for(const std::function<bool()>& done, int seconds = 30) {
    // Polls every 10 ms, serving Qt events between checks so that signals and timers can progress.
    // Thirty seconds means at most 3000 polls, and done is checked one last time after them.
    for (int i = 0; i < seconds * 100; ++i) {
        if (done())
            return true;
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return done();
}

TEST_F(AssistantWindow, CancelEndsTheRunningConversionAndEverythingItStarted) {
    const struct {
        const char* name;
        bool by_closing;  // closing the window instead of the Cancel button
    } cases[] = {
        {"Cancel", false},
        {"closing the window", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The pid file from the previous case is removed, so the wait below sees this case's file.
        std::filesystem::remove(path("sleeping.pid"));
        write_file(path("slow.docx"), "x");
        assistant_window window({path("slow.docx"), path("a.docx")}, QString::fromStdString(path("out")));
        window.show();
        auto* cancel = window.findChild<QPushButton*>("cancel");
        ASSERT_NE(cancel, nullptr);
        // Cancel is enabled only while a run is going.
        EXPECT_FALSE(cancel->isEnabled());
        QSignalSpy finished(&window, &assistant_window::finished);
        window.convert();
        EXPECT_TRUE(cancel->isEnabled());
        ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(path("sleeping.pid")); }));
        std::ifstream pid_file(path("sleeping.pid"));
        pid_t sleeping = 0;
        // The file can exist before the pid is written into it, so reading is retried.
        ASSERT_TRUE(wait_for([&] { return static_cast<bool>(pid_file >> sleeping); }));
        if (c.by_closing)
            window.close();
        else
            cancel->click();
        ASSERT_TRUE(finished.wait(30000));
        // Ended, if not yet collected: a killed orphan waits for whoever adopts it.
        EXPECT_TRUE(wait_for([&] { return process_ended(sleeping); })) << "the conversion's child still runs";
        EXPECT_EQ(row_text(window, 0), "slow.docx - not converted: cancelled");
        // a.docx never started, yet it counts as cancelled rather than left unmentioned.
        EXPECT_EQ(row_text(window, 1), "a.docx - not converted: cancelled");
        EXPECT_EQ(window.not_converted(), 2);
        EXPECT_EQ(status_text(window), "Cancelled. Converted 0 of 2.");
        EXPECT_FALSE(std::filesystem::exists(path("out/slow.pdf")));
        EXPECT_FALSE(std::filesystem::exists(path("out/a.pdf")));
        // Closing ends the run and hides the window. Cancel leaves the window shown.
        EXPECT_EQ(window.isVisible(), !c.by_closing);
        EXPECT_FALSE(cancel->isEnabled());
    }
}

// With nothing that can be chosen, the status line counts the reasons, in singular or plural ("1
// file is missing", "2 files are missing"), and Convert is disabled. A single row that can be
// chosen leaves the status empty.
TEST_F(AssistantWindow, WhenNothingCanBeChosenItSaysWhy) {
    const struct {
        const char* name;
        std::vector<std::string> files;
        std::string status;
        bool can_convert;
    } cases[] = {
        {"none fetched",
         {"", ""},
         "None of these documents can be converted: 2 documents could not be fetched from the DMS.",
         false},
        {"all missing", {path("gone.odt")}, "None of these documents can be converted: 1 file is missing.", false},
        {"both",
         {"", path("gone.odt"), path("gone.txt")},
         "None of these documents can be converted: 1 document could not be fetched from the DMS, 2 files are "
         "missing.",
         false},
        {"an empty list", {}, "The list names no document to convert.", false},
        {"one that can be chosen", {"", path("a.docx")}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        assistant_window window(c.files, QString::fromStdString(path("out")));
        EXPECT_EQ(status_text(window), c.status);
        EXPECT_EQ(window.findChild<QPushButton*>("convert")->isEnabled(), c.can_convert);
    }
    // With choices left unticked the user is asked to tick one.
    assistant_window window({path("a.docx")}, QString::fromStdString(path("out")));
    window.findChild<QListWidget*>("files")->item(0)->setCheckState(Qt::Unchecked);
    // With every row unticked, convert only asks for a choice and starts nothing.
    window.convert();
    EXPECT_EQ(status_text(window), "Choose at least one document.");
}

TEST_F(AssistantWindow, OpensCentredOnTheScreen) {
    assistant_window window({path("a.docx")}, QString::fromStdString(path("out")));
    window.show();
    const QPoint screen_centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    const QPoint window_centre = window.frameGeometry().center();
    // manhattanLength is |dx| + |dy|, so up to 40 pixels of offset in total is allowed.
    EXPECT_LE((window_centre - screen_centre).manhattanLength(), 40)
        << window_centre.x() << "," << window_centre.y() << " vs " << screen_centre.x() << "," << screen_centre.y();
}

// Whether `pid` blocks `signal` (the program has taken it over), by
// /proc/PID/status.
bool blocks_signal(pid_t pid, int signal) {
    // SigBlk is a hexadecimal mask of the blocked signals, with signal n at bit n - 1. SIGTERM,
    // signal 15, is bit 14. stoull skips the whitespace after the colon. If the process has no
    // status file, the result is false.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("SigBlk:"))
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

TEST(AssistantProgram, EndingRemovesWhatTheGatewayHandedItAndNothingElse) {
    temp_folder dir("handed");
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    const std::string temp = dir.path() + "/zentrik-" + std::to_string(::geteuid());
    const struct {
        const char* name;
        std::string list;
        std::string copies;
        int signal;
        bool removed;
    } cases[] = {
        {"the gateway's list and run folder, ended by SIGTERM", temp + "/ss_1a.txt", temp + "/assist-abc123", SIGTERM,
         true},
        {"the same, ended by SIGHUP", temp + "/ss_1b.txt", temp + "/assist-def456", SIGHUP, true},
        {"a list made by hand beside the person's files", dir.path() + "/mine/list.txt", dir.path() + "/mine", SIGINT,
         false},
    };
    // The first two lists lie in that folder and must be removed along with their run folders. The
    // hand-made list lies elsewhere and must survive, as must its folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(c.copies);
        std::filesystem::create_directories(temp);
        write_file(c.copies + "/Letter.txt", "letter");
        write_file(c.list, platform::to_utf16le(platform::to_utf16("{\"files\":[\"" + c.copies + "/Letter.txt\",\"\"]}")));
        pid_t pid = 0;
        std::string program = ZELTASSIST_PATH;
        std::string list = c.list;
        // posix_spawn takes non-const char pointers, hence the local copies. environ passes the
        // TMPDIR set above.
        char* argv[] = {program.data(), list.data(), nullptr};
        ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
        // Waits up to 1500 × 20 ms = 30 s for the program to block the signal. A signal sent
        // earlier would end the program through its default action before it can clean up.
        for (int i = 0; i < 1500 && !blocks_signal(pid, c.signal); ++i)
            QThread::msleep(20);
        ::kill(pid, c.signal);
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A normal exit shows that the program handled the signal itself.
        EXPECT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
        EXPECT_EQ(std::filesystem::exists(c.list), !c.removed);
        EXPECT_EQ(std::filesystem::exists(c.copies + "/Letter.txt"), !c.removed);
        EXPECT_EQ(std::filesystem::exists(c.copies), !c.removed);
    }
    // The per-user folder stays even after the program has emptied it.
    EXPECT_TRUE(std::filesystem::exists(temp)) << "the temporary folder itself stays";
    ::unsetenv("TMPDIR");
}

TEST(AssistantProgram, WithoutADisplayOneLineAndStatusOne) {
    temp_folder dir("nodisplay");
    // An empty UTF-16LE list, so the test depends only on the missing display.
    write_file(dir.path() + "/list", platform::to_utf16le(u"{\"files\":[]}"));
    expect_one_line_without_display({ZELTASSIST_PATH, dir.path() + "/list"}, "zeltassist: cannot show its window",
                                    dir.path());
}

}  // namespace
