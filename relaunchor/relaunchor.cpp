#include "relaunchor/relaunchor.h"

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/filesystem/filesystem.h"
#include "platform/ini/ini_file.h"
#include "platform/process/process.h"
#include "platform/text/utf.h"
#include "relaunchor/adapter_lookup.h"
#include "relaunchor/buffer_limits.h"
#include "relaunchor/ini_path.h"
#include "relaunchor/launch_command.h"

namespace {

constexpr std::u16string_view extension_key = u"SOFTWARE\\PFU\\ScanSnap Extension";
constexpr std::u16string_view files_section = u"Files";

std::u16string file_key(std::uint64_t n) {
    return u"File" + platform::to_utf16(std::to_string(n));
}

// Hands the listed files to `adapter` in order, up to the first that fails.
relaunchor_exit start_listed_files(const platform::ini_file& ini, std::u16string_view adapter) {
    const unsigned int count = ini.unsigned_number(files_section, u"FileCount", 0);
    if (count == 0)
        return relaunchor_exit::no_files_listed;
    for (std::uint64_t n = 1; n <= count; ++n) {
        const std::u16string file = ini.string(files_section, file_key(n), u"");
        if (file.empty())
            return relaunchor_exit::file_entry_missing;
        const auto command = build_launch_command(adapter, file);
        if (!command)
            return relaunchor_exit::path_refused;
        // The started application is not waited for; it lives on its own.
        if (!platform::spawn(command->argv).ok())
            return relaunchor_exit::start_failed;
    }
    return relaunchor_exit::every_file_handed_over;
}

}  // namespace

relaunchor_exit run_relaunchor(std::u16string_view command_line) {
    std::u16string adapter;
    if (!find_adapter(extension_key, adapter, path_buffer_size))
        return relaunchor_exit::no_extension_entry;

    const std::u16string ini_path = ini_path_from_command_line(command_line);
    // A path that does not fit its buffer would be cut to another file's
    // name, and one that was not UTF-8 would turn into another name: it is
    // not read, and not deleted either.
    if (ini_path.size() >= path_buffer_size || !platform::is_well_formed(ini_path))
        return relaunchor_exit::no_files_listed;

    const std::string path = platform::to_utf8(ini_path);
    const auto ini = platform::ini_file::read(path, max_ini_size);
    const relaunchor_exit exit = ini.ok() ? start_listed_files(ini.value(), adapter) : relaunchor_exit::no_files_listed;
    // Whatever happened, the scanner software's INI file is used up; a file
    // that is already gone is no failure. What is no regular file (a FIFO,
    // a device) was never an INI file, and is left where it is.
    if (ini.ok() || ini.error().code != EINVAL)
        (void)platform::remove_file(path);
    return exit;
}
