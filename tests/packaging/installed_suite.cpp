/*
 * Installs the suite once into a private DESTDIR with cmake --install, and gives tests helpers
 * that run a program under an exact environment and collect its exit status and both output
 * streams.
 */
#include "tests/packaging/installed_suite.h"

#include <gtest/gtest.h>

#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

const installed_suite& installed_suite::get() {
    // Lives until exit, when the folder goes with it.
    static temp_folder destdir("installed-suite");
    // The lambda runs only on the first call, and static initialisation keeps concurrent first
    // calls from installing twice.
    static const installed_suite suite = [] {
        const finished_run install =
            run_program({CMAKE_COMMAND_PATH, "--install", BUILD_DIR},
                        {"DESTDIR=" + destdir.path(), "PATH=/usr/bin:/bin", "HOME=" + destdir.path()});
        EXPECT_EQ(install.status, 0) << install.out << install.err;
        if (install.status != 0)
            return installed_suite{};
        return installed_suite{destdir.path(), destdir.path() + INSTALL_FOLDER};
    }();
    return suite;
}

finished_run run_program(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    program_run run(argv, environment);
    finished_run result;
    // A program that never started leaves status at -1 and both outputs empty.
    if (!run.started())
        return result;
    result.status = run.finish();
    result.out = run.output();
    result.err = run.errors();
    return result;
}

std::vector<std::string> plain_environment(const std::string& home) {
    return {"PATH=/usr/bin:/bin", "HOME=" + home, "LANG=C.UTF-8"};
}
