// Every program and library the build makes searches its libraries only
// where it was put: an empty or relative RUNPATH entry would make the
// loader look in whatever folder the program is started from, where anyone
// can plant a library.
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fd/unique_fd.h"

namespace {

namespace fs = std::filesystem;

template <typename T>
bool read_at(int fd, uint64_t offset, T& out) {
    return ::pread(fd, &out, sizeof out, static_cast<off_t>(offset)) == static_cast<ssize_t>(sizeof out);
}

// The search paths (DT_RUNPATH and DT_RPATH, in that order) of a 64-bit
// ELF program or shared library; nothing for any other file.
std::optional<std::vector<std::string>> search_paths(const std::string& path) {
    platform::unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    Elf64_Ehdr header{};
    if (!fd.valid() || !read_at(fd.get(), 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || (header.e_type != ET_EXEC && header.e_type != ET_DYN))
        return std::nullopt;
    std::vector<std::string> paths;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr dynamic{};
        if (!read_at(fd.get(), header.e_shoff + uint64_t{i} * header.e_shentsize, dynamic) ||
            dynamic.sh_type != SHT_DYNAMIC)
            continue;
        Elf64_Shdr strings{};
        if (!read_at(fd.get(), header.e_shoff + uint64_t{dynamic.sh_link} * header.e_shentsize, strings))
            return std::nullopt;
        for (uint64_t at = 0; at + sizeof(Elf64_Dyn) <= dynamic.sh_size; at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry{};
            if (!read_at(fd.get(), dynamic.sh_offset + at, entry) || entry.d_tag == DT_NULL)
                break;
            if (entry.d_tag != DT_RUNPATH && entry.d_tag != DT_RPATH)
                continue;
            std::string text;
            for (char c; read_at(fd.get(), strings.sh_offset + entry.d_un.d_val + text.size(), c) && c != '\0';)
                text += c;
            paths.push_back(text);
        }
    }
    return paths;
}

// Whether `entry` starts with the loader's name for the file's own folder.
bool from_origin(const std::string& entry) {
    for (const std::string origin : {"$ORIGIN", "${ORIGIN}"}) {
        if (entry.rfind(origin, 0) == 0 && (entry.size() == origin.size() || entry[origin.size()] == '/'))
            return true;
    }
    return false;
}

// The entries of a search path that depend on the current folder: empty
// ones and relative ones.
std::vector<std::string> current_folder_entries(const std::string& search_path) {
    std::vector<std::string> bad;
    size_t start = 0;
    for (;;) {
        const size_t end = search_path.find(':', start);
        const std::string entry = search_path.substr(start, end == std::string::npos ? end : end - start);
        if (entry.empty() || (entry[0] != '/' && !from_origin(entry)))
            bad.push_back(entry);
        if (end == std::string::npos)
            return bad;
        start = end + 1;
    }
}

TEST(SearchPath, EntriesThatDependOnTheCurrentFolder) {
    const struct {
        const char* path;
        std::vector<std::string> bad;
    } cases[] = {
        {"$ORIGIN", {}},
        {"$ORIGIN/../lib:/usr/lib/zentrik", {}},
        {"${ORIGIN}/plugins", {}},
        {"$ORIGIN:", {""}},
        {":$ORIGIN", {""}},
        {"$ORIGIN::/opt", {""}},
        {"", {""}},
        {"lib:$ORIGIN:.", {"lib", "."}},
        {"$ORIGINAL/lib", {"$ORIGINAL/lib"}},  // not the loader's name: a relative folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(current_folder_entries(c.path), c.bad);
    }
}

TEST(SearchPath, NoBuiltProgramOrLibrarySearchesTheCurrentFolder) {
    std::vector<std::string> checked;
    for (auto it = fs::recursive_directory_iterator(BUILD_DIR); it != fs::recursive_directory_iterator(); ++it) {
        // Compiler probes and object files, not what the build hands out.
        if (it->is_directory() && it->path().filename() == "CMakeFiles") {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || it->is_symlink())
            continue;
        const auto paths = search_paths(it->path());
        if (!paths)
            continue;
        checked.push_back(it->path());
        for (const std::string& path : *paths) {
            SCOPED_TRACE(it->path().string() + ": " + path);
            EXPECT_EQ(current_folder_entries(path), std::vector<std::string>{});
        }
    }
    // The suite's own programs and libraries were among them.
    for (const char* name :
         {"bin/ZeltGateWay", "bin/zdms", "bin/drennet", "bin/RepolinkManager.so", "bin/libVexalDiag.so"}) {
        const std::string expected = std::string(BUILD_DIR) + "/" + name;
        EXPECT_NE(std::find(checked.begin(), checked.end(), expected), checked.end()) << expected;
    }
}

}  // namespace
