/*
 * Loads the conversion library with dlopen and calls its exported entry point directly. SetUp
 * resolves P4ToPDFConvert before every test, and TearDown unloads the library. The tests convert
 * generated XPS and OpenXPS files and compare the page text, check that failing inputs return the
 * expected HRESULT without touching an existing target, and check the set of visible exports.
 */
#include <dlfcn.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "include/zentrik/com.h"
#include "tests/support/office_samples.h"
#include "tests/support/pdf_facts.h"
#include "tests/support/read_whole_file.h"
#include "tests/support/temp_folder.h"

namespace {

using convert_fn = int32_t(const char*, const char*, int32_t, int32_t, int32_t);
using unused_fn = int32_t();

// ostrel.so as the gateway loads it.
class OstrelTest : public ::testing::Test {
protected:
    // The library is loaded anew for each test, so no state carries over from one test to the
    // next.
    void SetUp() override {
        // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here rather
        // than later during a call. RTLD_LOCAL keeps the library's symbols out of the global
        // namespace.
        library_ = ::dlopen(OSTREL_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << ::dlerror();
        // A fatal failure in SetUp means the test body does not run, so the tests can call
        // convert_ without checking it.
        convert_ = reinterpret_cast<convert_fn*>(::dlsym(library_, "P4ToPDFConvert"));
        ASSERT_NE(convert_, nullptr);
    }
    // dlclose only if the load succeeded, since SetUp may have stopped at the first assertion.
    void TearDown() override {
        if (library_)
            ::dlclose(library_);
    }
    // Builds a path inside the fixture's temporary folder.
    std::string path(const std::string& name) const { return folder_.path() + "/" + name; }

    temp_folder folder_{"ostrel"};
    void* library_ = nullptr;
    convert_fn* convert_ = nullptr;
};

TEST_F(OstrelTest, XpsAndOpenXpsBecomeAPdfPageForPage) {
    const struct {
        const char* name;
        bool open_xps;
        std::vector<std::string> pages;
    } cases[] = {
        {"XPS of two pages", false, {"XPS page one says hello", "XPS page two says goodbye"}},
        {"OpenXPS of one page", true, {"OpenXPS page with \xC3\xA9t\xC3\xA9 text"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The space in the file name checks that such paths get through unchanged.
        const std::string source = path(c.open_xps ? "in put.oxps" : "in put.xps");
        const std::string target = path(std::string(c.name) + ".pdf");
        // office_samples builds the package with one page per text, in order.
        ASSERT_TRUE(office_samples::write_xps(source, c.pages, c.open_xps));

        // S_OK, the value for success, is expected for both kinds of package.
        EXPECT_EQ(convert_(source.c_str(), target.c_str(), 15, 0, 0), S_OK);

        const pdf_facts facts = read_pdf_facts(target, folder_.path());
        EXPECT_TRUE(facts.valid);
        // The PDF must have exactly one page per source page, in the same order and with the same
        // text.
        EXPECT_EQ(facts.page_texts, c.pages);
    }
}

// Five failing inputs, each with the HRESULT it must return. Every case aims at the same existing
// out.pdf, apart from the case whose target folder does not exist.
TEST_F(OstrelTest, FailuresAreNegativeAndLeaveTheTargetAlone) {
    std::ofstream(path("not-a-package.xps")) << "plain text, not a zip";
    ASSERT_TRUE(office_samples::write_zip(path("no-pages.xps"), {{"readme.txt", "nothing"}}));
    ASSERT_TRUE(office_samples::write_xps(path("good.xps"), {"fine"}));
    const struct {
        const char* name;
        std::string source;
        std::string target;
        HRESULT result;
    } cases[] = {
        {"missing source", path("missing.xps"), path("out.pdf"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {"not a package", path("not-a-package.xps"), path("out.pdf"), HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)},
        {"a zip without pages", path("no-pages.xps"), path("out.pdf"), HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)},
        {"no source", "", path("out.pdf"), E_INVALIDARG},
        {"target folder missing", path("good.xps"), path("missing/out.pdf"), E_FAIL},
    };
    // Pre-written content, so that any write to the target, even a partial one, would show up as a
    // change.
    std::ofstream(path("out.pdf")) << "earlier";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convert_(c.source.c_str(), c.target.c_str(), 15, 0, 0), c.result);
        // Checked after every case, so the test names the first case that changed the file.
        EXPECT_EQ(read_whole_file(path("out.pdf")), "earlier");
    }
    // Nothing half written is left beside the target either.
    size_t files = 0;
    // Counts every entry that is not an .xps source. Only out.pdf should remain, so a temporary or
    // partial file would raise the count above 1.
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
        files += entry.path().extension() != ".xps";
    EXPECT_EQ(files, 1u);
}

// Each of the other exports is called with no arguments, through a pointer to a function taking
// none.
TEST_F(OstrelTest, TheOtherThreeExportsExistAndAreNotImplemented) {
    for (const char* name : {"MRCConvertEx", "Stationary", "ConvertWithEngine"}) {
        SCOPED_TRACE(name);
        auto* entry = reinterpret_cast<unused_fn*>(::dlsym(library_, name));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry(), E_NOTIMPL);
    }
    // dlsym returns null for a name the library does not export.
    EXPECT_EQ(::dlsym(library_, "xps_to_pdf"), nullptr);  // nothing else is visible
}

}  // namespace
