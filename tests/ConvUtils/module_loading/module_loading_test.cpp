#include <filesystem>

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "tests/support/temp_registry.h"
#include "tests/support/run_captured.h"

namespace {

namespace fs = std::filesystem;

// A program folder holding a copy of the probe, and an install folder
// registered as InstallPath, both in a fresh registry folder.
class ModuleLoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = registry_.dir() + "/program";
        install_ = registry_.dir() + "/install/";
        fs::create_directories(program_);
        fs::create_directories(install_);
        fs::copy_file(MODULE_PROBE_PATH, program_ + "/module_probe");
        const std::u16string install(install_.begin(), install_.end());  // ASCII
        registry_.store(platform::registry_hive::local_machine, u"Software\\Zentrik\\PDF\\V1", u"InstallPath",
                        platform::text_value(install));
    }

    static std::string test_library(const std::string& id) {
        return std::string(TEST_LIBS_DIR) + "/ostrel_test_" + id + ".so";
    }

    // Puts the test library `id` as ostrel.so into `folder`.
    static void place(const std::string& id, const std::string& folder) {
        fs::create_directories(folder);
        fs::copy_file(test_library(id), folder + "/ostrel.so", fs::copy_options::overwrite_existing);
    }

    std::string probe(std::vector<std::string> steps) {
        steps.insert(steps.begin(), program_ + "/module_probe");
        const captured_run run = run_captured(std::move(steps), registry_.dir());
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    }

    temp_registry registry_;
    std::string program_;
    std::string install_;
};

TEST_F(ModuleLoadingTest, LoadModuleTriesThePlacesInOrder) {
    place("1", program_);
    place("2", install_);
    place("3", install_ + "x64");
    place("4", install_ + "bin");
    place("5", install_ + "bin/Plug-ins");

    const struct {
        const char* name;
        const char* flags;
        const char* line;
    } cases[] = {
        {"all places: beside the program first", "31", "load id=1\n"},
        {"install folder", "30", "load id=2\n"},
        {"x64", "28", "load id=3\n"},
        {"bin", "24", "load id=4\n"},
        {"bin/Plug-ins", "16", "load id=5\n"},
        {"only the bits asked for", "20", "load id=3\n"},
        {"no place", "0", "load none\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(probe({"load", c.flags}), c.line);
    }

    // A place without the file is passed over.
    fs::remove(install_ + "ostrel.so");
    EXPECT_EQ(probe({"load", "6"}), "load id=3\n");
}

TEST_F(ModuleLoadingTest, ImagingLibraryBesideTheProgramWins) {
    place("1", program_);
    place("2", install_);
    EXPECT_EQ(probe({"ensure"}), "ensure 1 id=1\n");

    fs::remove(program_ + "/ostrel.so");
    EXPECT_EQ(probe({"ensure"}), "ensure 1 id=2\n");

    fs::remove(install_ + "ostrel.so");
    place("3", install_ + "x64");  // not a place the imaging library is looked for
    EXPECT_EQ(probe({"ensure"}), "ensure 0\n");
}

TEST_F(ModuleLoadingTest, SecondCallLoadsNothingAgain) {
    place("1", program_);
    // Had the second call searched again, it would have found library 2.
    EXPECT_EQ(probe({"ensure", "replace", test_library("2"), program_ + "/ostrel.so", "ensure"}),
              "ensure 1 id=1\nreplaced\nensure 1 id=1\n");
}

TEST_F(ModuleLoadingTest, LibraryLackingAnEntryIsFreedAndTheNextCallSearchesAgain) {
    place("broken", program_);
    place("2", install_);
    const std::string beside = program_ + "/ostrel.so";
    EXPECT_EQ(probe({"ensure", "mapped", beside, "ensure", "replace", test_library("3"), beside, "ensure"}),
              "ensure 0\n"   // the broken copy loads first, and lacks "Stationary"
              "mapped no\n"  // it was freed again
              "ensure 0\n"   // searched again, found the same broken copy
              "replaced\n"
              "ensure 1 id=3\n"  // searched again, found the good one
    );
}

}  // namespace
