#pragma once

// For the conversion tests: a fresh registry, an install folder registered
// as InstallPath holding the fake helper under the suite's program names, a
// private TMPDIR, and the diagnostics log written to a file.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "platform/text/utf.h"
#include "tests/support/temp_registry.h"
#include "tests/support/read_whole_file.h"

class ConversionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        install_ = registry_.dir() + "/install/";
        std::filesystem::create_directories(install_);
        for (const char* name : {"drennet", "zeltassist", "Analytics"})
            std::filesystem::create_symlink(FAKE_HELPER_PATH, install_ + name);
        registry_.store(platform::registry_hive::local_machine, u"Software\\Zentrik\\PDF\\V1", u"InstallPath",
                        platform::text_value(platform::to_utf16(install_)));
        tmpdir_ = registry_.dir() + "/Tmp Upper";  // a blank and capitals, kept as they are
        std::filesystem::create_directories(tmpdir_);
        helper_log_ = registry_.dir() + "/helper.log";
        diag_ = registry_.dir() + "/diag.log";
        ::setenv("TMPDIR", tmpdir_.c_str(), 1);
        ::setenv("FAKE_HELPER_LOG", helper_log_.c_str(), 1);
        ::setenv("VEXAL_LOG", "85", 1);
        ::setenv("VEXAL_LOG_FILE", diag_.c_str(), 1);
    }
    void TearDown() override {
        for (const char* name :
             {"TMPDIR", "FAKE_HELPER_LOG", "FAKE_HELPER_MODE", "FAKE_HELPER_PIDS", "VEXAL_LOG", "VEXAL_LOG_FILE"})
            ::unsetenv(name);
    }

    static void set_user_dword(const char16_t* name, uint32_t number) {
        temp_registry::store(platform::registry_hive::current_user, u"Software\\Zentrik\\PDF\\V1", name,
                             platform::dword_value(number));
    }

    std::string diag_text() const { return read_whole_file(diag_); }
    std::string helper_log() const { return read_whole_file(helper_log_); }

    temp_registry registry_;
    std::string install_;
    std::string tmpdir_;
    std::string helper_log_;
    std::string diag_;
};
