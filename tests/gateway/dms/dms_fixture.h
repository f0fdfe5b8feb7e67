#pragma once

// For the DMS handler tests: a private registry whose InstallPath names a
// private install folder, the scripted connector manager (scripted_manager)
// placed there as RepolinkManager.so, and readers for what a run left:
// the handler's records (mirrored from its log into a diagnostics file),
// the calls the library received and the debugger output.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/ZeltGwySrv/ZeltGateWay/dms/DMS_connector_handler.h"
#include "ConvUtils/simple_log.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_registry.h"
#include "tests/support/library_mapped.h"
#include "tests/support/read_lines.h"

class DmsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        install_ = registry_.dir() + "/install/";
        std::filesystem::create_directories(install_);
        registry_.store(platform::registry_hive::local_machine, u"Software\\Zentrik\\PDF\\V1", u"InstallPath",
                        platform::text_value(std::u16string(install_.begin(), install_.end())));  // ASCII
        ::setenv("TEST_REPOLINK_CONTROL", control_path().c_str(), 1);
        ::setenv("TEST_REPOLINK_CALLS", (registry_.dir() + "/calls").c_str(), 1);
        ::setenv("VEXAL_LOG", "85", 1);
        ::setenv("VEXAL_LOG_FILE", (registry_.dir() + "/diagnostics").c_str(), 1);
        log_ = std::make_shared<simple_log>("DMS test");
    }

    // The scripted library `id` as RepolinkManager.so in `subfolder` of the
    // install folder ("" for the folder itself); returns its path.
    std::string place(int id = 1, const std::string& subfolder = "") const {
        const std::filesystem::path folder = std::filesystem::path(install_) / subfolder;
        std::filesystem::create_directories(folder);
        const std::filesystem::path target = folder / "RepolinkManager.so";
        std::filesystem::copy_file(library(id), target, std::filesystem::copy_options::overwrite_existing);
        return target.lexically_normal().string();
    }
    static std::string library(int id) {
        return std::string(SCRIPTED_LIBS_DIR) + "/scripted_manager_" + std::to_string(id) + ".so";
    }

    // Replaces the library's answers (see scripted_manager.cpp).
    void control(const std::vector<std::string>& lines) const {
        std::ofstream out(control_path(), std::ios::trunc);
        for (const std::string& line : lines)
            out << line << '\n';
    }

    std::shared_ptr<DMS_connector_handler> make_handler() {
        auto handler = std::make_shared<DMS_connector_handler>(log_);
        EXPECT_EQ(records(), std::vector<std::string>{"DMS_connector_handler::DMS_connector_handler"});
        return handler;
    }

    // The records written since the last look (the information lines),
    // without their diagnostics prefix ("time [INFO] 85 file:line ").
    std::vector<std::string> records() { return new_lines(registry_.dir() + "/diagnostics", records_seen_, true); }
    // The calls the library received since the last look.
    std::vector<std::string> calls() { return new_lines(registry_.dir() + "/calls", calls_seen_, false); }

    const std::string& install() const { return install_; }
    const std::shared_ptr<simple_log>& log() const { return log_; }

private:
    std::string control_path() const { return registry_.dir() + "/control"; }

    static std::vector<std::string> new_lines(const std::string& path, size_t& seen, bool diagnostics) {
        static const std::regex prefix(R"(^\S+ \S+ \[INFO\] 85 \S+:\d+ )");
        const std::vector<std::string> all = read_lines(path);
        std::vector<std::string> fresh;
        for (size_t i = seen; i < all.size(); ++i) {
            if (!diagnostics)
                fresh.push_back(all[i]);
            else if (std::regex_search(all[i], prefix))  // warnings such as a library that did not load are not records
                fresh.push_back(std::regex_replace(all[i], prefix, ""));
        }
        seen = all.size();
        return fresh;
    }

    temp_registry registry_;
    std::string install_;
    std::shared_ptr<simple_log> log_;
    size_t records_seen_ = 0;
    size_t calls_seen_ = 0;
};
