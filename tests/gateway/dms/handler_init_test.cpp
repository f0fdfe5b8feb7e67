/*
 * Checks when and how DMS_connector_handler loads the connector manager library: creating a
 * handler loads nothing, the first init or operation loads it, and a failed load, factory or
 * Initialize makes init answer E_FAIL, leaves nothing mapped and is tried again by every later
 * operation. Once loaded, the manager is kept until the handler goes. The fixture's records() and
 * calls() return only lines new since the last look, so each check also consumes them. The search
 * order checked is beside the program, then the install folder, bin and bin/Plug-ins.
 */
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "tests/gateway/dms/dms_fixture.h"
#include "tests/support/run_captured.h"
#include "tests/support/temp_folder.h"

namespace {

using lines = std::vector<std::string>;

// One document operation with its entry record and the failure record it
// writes when the manager cannot be had. `run` gives whether the result
// was empty (false for close).
struct operation {
    const char* name;
    std::function<bool(DMS_connector_handler&)> run;
    std::string entry;
    std::string failure;
};

// The entry records show what the handler logs rather than what the test passes: download_file's
// entry ends in a 2 the call leaves out, and save_file_to_DMS's entry omits the leading 1.
std::vector<operation> five_operations() {
    return {
        {"get_file_info",
         [](DMS_connector_handler& h) { return h.get_file_info(u"iManage", u"s", u"r")->name.empty(); },
         "DMS_connector_handler::get_file_info(\"iManage\", \"s\", \"r\")",
         "DMS_connector_handler::get_file_info() -> retval.name: \"\", hr = 0x80004005 (Unspecified error)"},
        {"download_file", [](DMS_connector_handler& h) { return h.download_file(u"iManage", u"s", u"r").empty(); },
         "DMS_connector_handler::download_file(\"iManage\", \"s\", \"r\", 2)",
         "DMS_connector_handler::download_file() -> 0x80004005 (Unspecified error)"},
        {"get_localfilename", [](DMS_connector_handler& h) { return h.get_localfilename(u"iManage", u"id").empty(); },
         "DMS_connector_handler::get_localfilename(\"iManage\", \"id\")",
         "DMS_connector_handler::get_localfilename() -> 0x80004005 (Unspecified error)"},
        {"save_file_to_DMS",
         [](DMS_connector_handler& h) {
             return h.save_file_to_DMS(1, u"/", u"iManage", u"s", u"f", u"t", u"r").empty();
         },
         "DMS_connector_handler::save_file_to_DMS(\"/\", \"iManage\", \"s\", \"f\", \"t\", \"r\")",
         "DMS_connector_handler::save_file_to_DMS() -> 0x80004005 (Unspecified error)"},
        {"close_dms_file", [](DMS_connector_handler& h) { return !h.close_dms_file(u"iManage", u"id"); },
         "DMS_connector_handler::close_dms_file(\"iManage\", \"id\")",
         "DMS_connector_handler::close_dms_file() -> 0x80004005 (Unspecified error)"},
    };
}

class HandlerInitTest : public DmsFixture {};

// A library is placed but must stay unmapped and uncalled, and the destructor writes only its own
// record.
TEST_F(HandlerInitTest, CreationLoadsNothing) {
    place();
    auto handler = make_handler();
    EXPECT_FALSE(library_mapped((install() + "RepolinkManager.so").c_str()));
    EXPECT_EQ(calls(), lines{});
    handler.reset();
    EXPECT_EQ(records(), lines{"DMS_connector_handler::~DMS_connector_handler"});
    EXPECT_EQ(calls(), lines{});
}

// Each of four causes of failure is run through init and then through all five operations, each of
// which retries init and fails the same way; a working library then succeeds on the next
// operation.
TEST_F(HandlerInitTest, EachFailureFailsEveryOperationAndTheNextTriesAgain) {
    const struct {
        const char* name;
        bool placed;
        lines answers;
        std::string debugger_text;
        lines calls_per_attempt;
    } cases[] = {
        {"no library loads", false, {}, "Failed to load DML connector manager\n", {}},
        {"the factory gives no manager", true, {"factory=null"}, "Failed to aquire connector manager.\n", {}},
        {"the manager does not initialise",
         true,
         {"connector=iManage", "initialize=80004005"},
         "Failed to initialize connector manager.\n",
         {"+manager 1", "Initialize(0, 0)", "+connector iManage", "-connector iManage", "-manager"}},
        {"initialise fails with another code",
         true,
         {"initialize=80070002"},
         "Failed to initialize connector manager.\n",
         {"+manager 1", "Initialize(0, 0)", "-manager"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = install() + "RepolinkManager.so";
        // The previous case ends with a library placed, so it is removed first for the case that
        // must find none.
        std::filesystem::remove(path);
        if (c.placed)
            place();
        // An empty list still truncates the control file, so every answer falls back to its
        // default.
        control(c.answers);
        auto handler = make_handler();

        testing::internal::CaptureStderr();
        EXPECT_EQ(handler->init(), E_FAIL);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.debugger_text);
        EXPECT_EQ(records(), lines{"DMS_connector_handler::init"});
        // With a null factory no manager is made and nothing is called; a failed Initialize is
        // followed by no Uninitialize, only the releases, and connectors made during it go before
        // the manager.
        EXPECT_EQ(calls(), c.calls_per_attempt);
        EXPECT_FALSE(library_mapped(path.c_str()));  // nothing kept from a failed attempt

        for (const operation& op : five_operations()) {
            SCOPED_TRACE(op.name);
            testing::internal::CaptureStderr();
            EXPECT_TRUE(op.run(*handler));
            // The debugger text comes again for every operation because each one repeats the whole
            // failed attempt.
            EXPECT_EQ(testing::internal::GetCapturedStderr(), c.debugger_text);  // not in the log
            EXPECT_EQ(records(), (lines{op.entry, "DMS_connector_handler::init", op.failure}));
            EXPECT_EQ(calls(), c.calls_per_attempt);
        }

        // Once the library can be had, the next operation loads it.
        place();
        // The lower-case "imanage" passed below still reaches the connector named iManage, since
        // the id returned can only come from its SelectDocItem.
        control({"connector=iManage", "select_id=Main!1.1"});
        testing::internal::CaptureStderr();
        EXPECT_EQ(handler->download_file(u"imanage", u"s", u"r"), u"Main!1.1");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(records(),
                  (lines{"DMS_connector_handler::download_file(\"imanage\", \"s\", \"r\", 2)",
                         "DMS_connector_handler::init", "DMS_connector_handler::download_file() -> Main!1.1"}));
        EXPECT_TRUE(library_mapped(path.c_str()));

        // And keeps it: no second init.
        EXPECT_TRUE(handler->close_dms_file(u"iManage", u"Main!1.1"));
        // No init record here: the manager loaded by download_file is reused.
        EXPECT_EQ(records(), (lines{"DMS_connector_handler::close_dms_file(\"iManage\", \"Main!1.1\")",
                                    "DMS_connector_handler::close_dms_file() -> S_OK"}));
        handler.reset();
        // These drain the destructor's records and the Uninitialize and release calls so the next
        // case starts from empty.
        records();
        calls();
        EXPECT_FALSE(library_mapped(path.c_str()));
    }
}

// Initialize answers 1 (S_FALSE), a success code, and init passes it through unchanged rather than
// turning it into S_OK. The manager was given no connectors, so the close fails, yet it writes no
// second init record.
TEST_F(HandlerInitTest, InitGivesTheManagersSuccessCode) {
    place();
    control({"initialize=1"});
    auto handler = make_handler();
    EXPECT_EQ(handler->init(), S_FALSE);
    EXPECT_EQ(calls(), (lines{"+manager 1", "Initialize(0, 0)"}));
    EXPECT_EQ(handler->close_dms_file(u"x", u"y"), false);  // no second init
    EXPECT_EQ(records(), (lines{"DMS_connector_handler::init", "DMS_connector_handler::close_dms_file(\"x\", \"y\")",
                                "DMS_connector_handler::close_dms_file() -> 0x80004005 (Unspecified error)"}));
}

// Copies are placed in several folders under the install folder; the one loaded is the first found
// in the order install folder, bin, bin/Plug-ins, and only one is loaded.
TEST_F(HandlerInitTest, InstallFolderThenBinThenPlugins) {
    const struct {
        const char* name;
        std::vector<std::pair<int, std::string>> placed;
        std::string loaded;
    } cases[] = {
        {"install folder first", {{3, "bin/Plug-ins"}, {2, "bin"}, {1, ""}}, "+manager 1"},
        {"then bin", {{3, "bin/Plug-ins"}, {2, "bin"}}, "+manager 2"},
        {"then bin/Plug-ins", {{3, "bin/Plug-ins"}}, "+manager 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(install());
        for (const auto& [id, folder] : c.placed)
            place(id, folder);
        // The temporary handler is destroyed at the end of this statement, so Uninitialize and
        // "-manager" are already in the call file when calls() reads it.
        EXPECT_EQ(DMS_connector_handler(nullptr).init(), S_OK);
        EXPECT_EQ(calls(), (lines{c.loaded, "Initialize(0, 0)", "Uninitialize", "-manager"}));
    }
}

// A copy of the probe runs as its own process so that the folder beside the program is one the
// test controls; library 4 there must win over library 1 in the install folder.
TEST_F(HandlerInitTest, BesideTheProgramComesFirst) {
    temp_folder program("program");
    const std::string probe = program.path() + "/dms_probe";
    std::filesystem::copy_file(DMS_PROBE_PATH, probe);
    place(1);
    const struct {
        const char* name;
        bool beside;
        std::string loaded;
    } cases[] = {
        {"beside the program", true, "+manager 4"},
        {"else the install folder", false, "+manager 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(program.path() + "/RepolinkManager.so");
        if (c.beside)
            std::filesystem::copy_file(library(4), program.path() + "/RepolinkManager.so");
        const captured_run run = run_captured({probe}, program.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "init 0x0\n");
        EXPECT_EQ(calls(), (lines{c.loaded, "Initialize(0, 0)", "Uninitialize", "-manager"}));
    }
}

}  // namespace
