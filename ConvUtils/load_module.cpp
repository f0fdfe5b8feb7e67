#include <string>
#include <vector>

#include "ConvUtils/CConvUtils.h"
#include "ConvUtils/diag_log.h"
#include "platform/filesystem/filesystem.h"
#include "platform/text/utf.h"

namespace {

constexpr uint32_t install_path_buffer = 260;

// Joins like the original path-append: exactly one separator between.
std::string path_append(std::string folder, const std::string& more) {
    if (folder.empty())
        return more;
    if (folder.back() != '/')
        folder += '/';
    return folder + more;
}

std::string install_folder() {
    char16_t buffer[install_path_buffer];
    for (int kind : {1, 0}) {
        uint32_t size = install_path_buffer;
        if (CConvUtils::ReadInstallPath(buffer, size, kind))
            return platform::to_utf8(buffer);
    }
    return {};
}

}  // namespace

platform::shared_library CConvUtils::LoadModule(std::u16string_view name, uint32_t flags) {
    const std::string file = platform::to_utf8(name);
    std::vector<std::string> candidates;
    if (flags & load_beside_program) {
        // Without our own path there is no "beside the program"; the bare
        // name would search elsewhere.
        if (auto program_folder = platform::own_program_folder(); program_folder.ok())
            candidates.push_back(path_append(program_folder.value(), file));
    }
    const std::string install = flags & ~load_beside_program ? install_folder() : std::string();
    if (flags & load_install_folder)
        candidates.push_back(path_append(install, file));  // bare name without install folder: system search
    // Without an install folder these would be relative to the working
    // folder, where anyone could plant a library: skipped.
    const struct {
        uint32_t bit;
        const char* folder;
    } subfolders[] = {
        {load_install_x64, "x64"},
        {load_install_bin, "bin"},
        {load_install_plugins, "bin/Plug-ins"},
    };
    for (const auto& place : subfolders) {
        if ((flags & place.bit) && !install.empty())
            candidates.push_back(path_append(path_append(install, place.folder), file));
    }

    for (const std::string& candidate : candidates) {
        auto library = platform::shared_library::open(candidate);
        if (library.ok())
            return std::move(library.value());
        // dlerror()'s reason tells a missing file from one that will not
        // load (a missing dependency, a wrong architecture).
        diag_log(1, "%s", library.error().text().c_str());
    }
    return {};
}
