// scripts/demo run for real. Without a display: the store it makes holds
// the three samples it wrote, each in its format, and the links it prints
// name them. On a display (Xvfb): the first link opens the gateway, whose
// question a user answers, and the letter's PDF lands in the store.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/gateway/e2e/desktop_driver.h"
#include "tests/gateway/e2e/x_display.h"
#include "tests/support/program_run.h"
#include "tests/support/read_whole_file.h"
#include "tests/support/temp_folder.h"

namespace {

// Whether the store holds document `id`.
bool stored(const std::string& store, const std::string& id) {
    program_run show({std::string(BIN_DIR) + "/zdms", "show", store, id}, {"PATH=/usr/bin:/bin"});
    return show.finish() == 0;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Demo, MakesAStoreWithThreeSamplesAndPrintsTheirLinks) {
    const temp_folder folder("demo");
    const std::string demo = folder.path() + "/demo";
    program_run run({"/bin/bash", DEMO_SCRIPT, demo},
                    {"PATH=/usr/bin:/bin", "HOME=" + folder.path(), "ZENTRIK_BIN=" BIN_DIR,
                     // Its resident converter is its own and ends when the folder goes.
                     "XDG_RUNTIME_DIR=" + folder.path(), "TMPDIR=" + folder.path()},
                    std::chrono::minutes(3));  // three LibreOffice runs on a busy machine
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.finish(), 0) << run.output() << run.errors();
    const std::string store = demo + "/store";

    const struct {
        const char* name;
        std::string sample;
        std::string starts_with;
        std::string holds;
    } samples[] = {
        {"a letter as .docx", "Letter.docx", "PK", "word/document.xml"},
        {"a table as .odt", "Quarterly figures.odt", "PK", "application/vnd.oasis.opendocument.text"},
        {"a drawing as .png", "Gateway drawing.png", "\x89PNG\r\n", "IHDR"},
    };
    for (const auto& s : samples) {
        SCOPED_TRACE(s.name);
        const std::string bytes = read_whole_file(demo + "/samples/" + s.sample);
        EXPECT_EQ(bytes.rfind(s.starts_with, 0), 0u);
        EXPECT_TRUE(contains(bytes, s.holds));
        EXPECT_TRUE(contains(run.output(), s.sample));
    }
    const std::string links[] = {
        "Create one PDF (the letter):\n  zeltgateway://CP&LocalDMS&" + store + "?0&Demo&1000.1\n",
        "Merge two (the letter and the table):\n  zeltgateway://CP&LocalDMS&" + store + "?0&Demo&1000.1?1001.1\n",
        "Convert with the assistant (all three):\n  zeltgateway://CWA&LocalDMS&" + store +
            "?0&Demo&1000.1?1001.1?1002.1\n",
    };
    for (const std::string& link : links)
        EXPECT_TRUE(contains(run.output(), link)) << run.output();

    program_run check({std::string(BIN_DIR) + "/zdms", "check", store}, {"PATH=/usr/bin:/bin"});
    EXPECT_EQ(check.finish(), 0) << check.output() << check.errors();
    EXPECT_EQ(check.output(), store + ": 3 versions, 3 content files: ok\n");
}

// The demo makes its folder afresh, so it empties only a folder an earlier
// demo made: a FOLDER holding anything else is refused in one line and
// left as it was.
TEST(Demo, RefusesAFolderThatHoldsOtherFiles) {
    const temp_folder folder("demo");
    const struct {
        const char* name;
        std::string folder;
        void (*make)(const std::string& path);
    } cases[] = {
        {"a folder of other files", folder.path() + "/mine",
         [](const std::string& path) {
             std::filesystem::create_directory(path);
             std::ofstream(path + "/thesis.odt") << "years of work";
         }},
        {"a file", folder.path() + "/notes.txt",
         [](const std::string& path) { std::ofstream(path) << "years of work"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(c.folder);
        program_run run({"/bin/bash", DEMO_SCRIPT, c.folder},
                        {"PATH=/usr/bin:/bin", "HOME=" + folder.path(), "ZENTRIK_BIN=" BIN_DIR});
        EXPECT_EQ(run.finish(), 1);
        EXPECT_EQ(run.errors(), "demo: " + c.folder +
                                    " holds files that are not an earlier demo's; name a new or empty folder "
                                    "(scripts/demo FOLDER)\n");
        EXPECT_EQ(run.output(), "");
        const bool is_folder = std::filesystem::is_directory(c.folder);
        EXPECT_EQ(read_whole_file(is_folder ? c.folder + "/thesis.odt" : c.folder), "years of work");
    }
}

TEST(Demo, OnADisplayTheFirstLinkStoresTheLettersPdf) {
    const x_display display;
    ASSERT_FALSE(display.name().empty());
    const temp_folder folder("demo");
    const std::string demo = folder.path() + "/demo";
    program_run run(
        {"/bin/bash", DEMO_SCRIPT, demo},
        {"PATH=/usr/bin:/bin", "HOME=" + folder.path(), "ZENTRIK_BIN=" BIN_DIR, "DISPLAY=" + display.name(),
         "XDG_RUNTIME_DIR=" + folder.path(), "TMPDIR=" + folder.path()},
        std::chrono::minutes(4));
    ASSERT_TRUE(run.started());
    // The one document needs no merge question, only how to store its PDF:
    // the default is a new document related to the letter.
    desktop_driver user(display.name(), folder.path());
    const std::string question = user.wait_for_window("Save As", 180);
    ASSERT_FALSE(question.empty()) << "no question shown";
    user.answer(question, "Save As", "", "Return");
    // No notification service here: the run's window says where the PDF
    // went, with Open and Close, once the PDF is in the store.
    for (int i = 0; i < 1200 && !stored(demo + "/store", "Demo!1003.1"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string result = user.wait_for_window("Zentrik PDF", 60);
    ASSERT_FALSE(result.empty()) << "no result shown";
    user.answer(result, "Zentrik PDF", "", "alt+c");  // Close
    ASSERT_EQ(run.finish(), 0) << run.output() << run.errors();

    EXPECT_TRUE(contains(run.output(), "The store now holds:\n")) << run.output();
    program_run show({std::string(BIN_DIR) + "/zdms", "show", demo + "/store", "Demo!1003.1"}, {"PATH=/usr/bin:/bin"});
    EXPECT_EQ(show.finish(), 0) << show.errors();
    EXPECT_TRUE(contains(show.output(), "name: Letter\n")) << show.output();
    EXPECT_TRUE(contains(show.output(), "extension: pdf\n")) << show.output();
    EXPECT_TRUE(contains(show.output(), "related: Demo!1000")) << show.output();
}

}  // namespace
