/*
 * Creates a private "run-XXXXXX" folder in the per-user temporary folder, hands out numbered
 * subfolders inside it, and removes the whole tree on destruction. A moved-from object has an
 * empty path and removes nothing.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/run_folder.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <utility>

#include "ConvUtils/diag_log.h"
#include "platform/folder/private_folder.h"

platform::result<run_folder> run_folder::create() {
    auto temp = platform::user_temp_folder();
    if (!temp.ok())
        return temp.error();
    // mkdtemp makes the folder 0700 under a name nobody else can take.
    std::string path = temp.value() + "run-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, which is why it gets path.data().
    if (!::mkdtemp(path.data()))
        return platform::last_error("mkdtemp(" + path + ")");
    // The trailing "/" lets new_subfolder append a number directly.
    return run_folder(path + "/");
}

run_folder::run_folder(run_folder&& other) noexcept
    : path_(std::exchange(other.path_, {})), subfolders_(std::exchange(other.subfolders_, 0)) {}

platform::result<std::string> run_folder::new_subfolder() {
    // The run folder is ours alone, so the next number is free.
    const std::string path = path_ + std::to_string(++subfolders_);
    if (::mkdir(path.c_str(), 0700) < 0)
        return platform::last_error("mkdir(" + path + ")");
    return path + "/";
}

run_folder::~run_folder() {
    if (path_.empty())
        return;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    // A failed removal is only logged, since a destructor must not throw.
    if (error)
        diag_log(1, "run_folder: remove_all(%s): %s", path_.c_str(), error.message().c_str());
}
