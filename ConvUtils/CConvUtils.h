#pragma once

#include <cstdint>
#include <string_view>

#include "platform/library/shared_library.h"

// The shared conversion helpers: static operations only.
class CConvUtils {
public:
    // The suite's install folder: the text "InstallPath" under
    // HKEY_LOCAL_MACHINE "Software\Zentrik\PDF\V1" (it ends with '/').
    // `size` is the buffer's size in characters. Returns false with size 0
    // when there is none; returns false with size = length + 1, leaving the
    // buffer untouched, when it does not fit; else copies it with its
    // terminator and returns true. `kind` chooses the product key; every
    // kind in use (0, 1) selects this one. A long path is never cut.
    static bool ReadInstallPath(char16_t* buffer, uint32_t& size, int kind);

    // Where LoadModule looks, tried in this order, each only when its bit is
    // set, until one loads.
    static constexpr uint32_t load_beside_program = 1;   // the running program's folder
    static constexpr uint32_t load_install_folder = 2;   // the install folder
    static constexpr uint32_t load_install_x64 = 4;      // install folder + "x64/"
    static constexpr uint32_t load_install_bin = 8;      // install folder + "bin/"
    static constexpr uint32_t load_install_plugins = 16; // install folder + "bin/Plug-ins/"

    // Loads the library file `name` from the first of the `flags` places
    // that has one that loads; holds nothing when none did. Without an
    // install folder the install candidates are the bare name, which the
    // system's library search order resolves.
    static platform::shared_library LoadModule(std::u16string_view name, uint32_t flags);

    // Makes sure the process-wide imaging library (ostrel_dll) is loaded
    // with all four entry points: beside the program first, then in the
    // install folder. A library lacking an entry is freed again, so the
    // next call searches again; once loaded it stays, and later calls load
    // nothing.
    static bool EnsureImagingLibrary();
};
