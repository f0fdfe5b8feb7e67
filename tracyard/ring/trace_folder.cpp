/*
 * Chooses the trace folder from the environment and makes sure it exists as a private folder
 * before returning its path.
 */
#include "tracyard/ring/trace_folder.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/folder/private_folder.h"

namespace tracyard {
namespace {

std::string folder_path() {
    // An empty variable counts as unset and falls through.
    if (const char* dir = std::getenv("ZOV_TRACE_DIR"); dir && *dir)
        return dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/zov-trace";
    return "/tmp/zov-trace-" + std::to_string(::geteuid());
}

}  // namespace

platform::result<std::string> trace_folder() {
    std::string path = folder_path();
    if (auto made = platform::make_private_folder(path); !made.ok())
        return made.error();
    return path;
}

}  // namespace tracyard
