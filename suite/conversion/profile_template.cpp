#include "suite/conversion/profile_template.h"

#include <stdio.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/folder/private_folder.h"
#include "suite/conversion/office_conversion.h"
#include "suite/conversion/work_folder.h"

namespace {

namespace fs = std::filesystem;

std::string template_path() {
    const auto temp = platform::user_temp_folder();
    return temp.ok() ? temp.value() + "drennet.profile" : std::string();
}

bool is_folder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(fs::symlink_status(path, error));
}

// Converts a blank document with a new profile and makes that profile the
// template at `to`, in one rename: a run that copies the template sees all
// of it or none. When another run's template came first, the rename fails
// and ours goes with its folder.
void make_template(const std::string& to) {
    auto work = create_work_folder();
    if (!work.ok())
        return;
    const std::string blank = work.value().path() + "/blank.txt";
    const std::string profile = work.value().path() + "/profile";
    std::ofstream(blank) << "\n";
    if (::mkdir(profile.c_str(), 0700) < 0)
        return;
    if (run_office(blank, nullptr, work.value().path(), profile).ok())
        (void)::rename(profile.c_str(), to.c_str());
}

}  // namespace

bool seed_profile(const std::string& profile) {
    const std::string from = template_path();
    if (from.empty())
        return false;
    if (!is_folder(from))
        make_template(from);
    if (!is_folder(from))
        return false;
    std::error_code error;
    fs::copy(from, profile, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (!error)
        return true;
    fs::remove_all(profile, error);  // half a profile would be worse than none
    return false;
}
