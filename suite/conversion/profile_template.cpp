#include "suite/conversion/profile_template.h"

#include <stdio.h>

#include <filesystem>

#include "platform/folder/private_folder.h"

namespace {

namespace fs = std::filesystem;

std::string template_path() {
    const auto temp = platform::user_temp_folder();
    return temp.ok() ? temp.value() + "drennet.profile" : std::string();
}

}  // namespace

bool seed_profile(const std::string& profile) {
    const std::string from = template_path();
    std::error_code error;
    if (from.empty() || !fs::is_directory(fs::symlink_status(from, error)))
        return false;
    fs::copy(from, profile, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (!error)
        return true;
    fs::remove_all(profile, error);  // half a profile would be worse than none
    return false;
}

void keep_as_template(const std::string& profile) {
    const std::string to = template_path();
    if (to.empty())
        return;
    // One rename: a run that copies the template sees all of it or none.
    // When another run's template is there already, the rename fails and
    // ours goes with the run folder.
    (void)::rename(profile.c_str(), to.c_str());
}

void share_as_template(const std::string& profile) {
    const std::string to = template_path();
    std::error_code error;
    if (to.empty() || fs::exists(fs::symlink_status(to, error)))
        return;
    // Copied under a name of this process first, so that the template
    // appears whole by keep_as_template's one rename.
    const std::string staging = profile + ".template";
    fs::copy(profile, staging, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (!error)
        keep_as_template(staging);
    fs::remove_all(staging, error);
}
