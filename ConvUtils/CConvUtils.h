#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "ConvUtils/conv_desktop.h"
#include "ConvUtils/helper_command.h"
#include "platform/library/shared_library.h"

// The shared conversion helpers: static operations only. The programs and
// the library they start or load are the suite's: drennet (print to PDF),
// zeltassist (convert assistant) and ostrel.so (imaging), found in the
// install folder. Paths and command lines are UTF-16 C strings.
class CConvUtils {
public:
    // Converts `source` to the PDF `target` with the suite's print program:
    // runs `"<install folder>drennet" /p "<source>" "<target>" /noviewpdf`
    // (/m instead of /p with `switch_flag`, /viewpdf with `view_flag`),
    // the program getting those pieces as its arguments, at below-normal
    // priority in a process group of its own. Waits up to 180 s (the
    // REG_DWORD "ConvertTimeoutSeconds" under "Software\Zentrik\PDF\V1",
    // the machine's where set, else the user's, changes it: see
    // suite/conversion/convert_policy.h), then kills whatever is left
    // of the group. True only when the program ended with status 0 in time
    // and left a non-empty file at `target`; false when it could not start
    // (also when the command line would not fit its 1040 characters), ended
    // otherwise, was killed, or wrote nothing. Without an install folder
    // the program beside the running one is used. Blocks the calling thread.
    static bool PrintPDFWithHelper(const char16_t* source, const char16_t* target, bool switch_flag, bool view_flag);

    // The print program's command that PrintPDFWithHelper runs for these
    // arguments, for a caller that runs it as a print_job of its own (to
    // cancel it, or to tell the user why it failed). Nothing when it would
    // not fit its 1040 characters.
    static std::optional<helper_command> PrintCommand(std::u16string_view source, std::u16string_view target,
                                                      bool switch_flag, bool view_flag);

    // Starts the user's resident converter ahead of the conversions that
    // PrintPDFWithHelper will ask for, so that the office starts while the
    // person answers the dialogs: runs `"<install folder>drennet" /start`
    // and does not wait for it. Nothing happens when the converter runs
    // already or the settings turn it off; a failure shows again, with its
    // reason, at the first conversion.
    static void StartResidentConverter();

    // Converts an XPS or OpenXPS `source` to the PDF `target` with the
    // imaging library's P4ToPDFConvert, passing `a`, `b`, `c` through (the
    // tasks pass 15, 0, 0), in a process of its own (ostrel-convert) under
    // the time-out, ConvertMemoryMiB and a conversion turn; a person's
    // Cancel ends it as it ends a print run. True when the library is there
    // and its result is 0 or positive; otherwise the reason is in
    // last_conversion_failure() and the diagnostics log. Blocks while the
    // desktop's windows stay served.
    static bool CallP4ToPDFConvert(const char16_t* source, const char16_t* target, int32_t a, int32_t b, int32_t c);

    // Starts the convert assistant "<install folder>zeltassist" on
    // `command_line` once CheckCommandLine accepts it (else logs
    // "ERROR: Invalid commandline parameter"); nothing without an install
    // folder. Not modal: starts it and returns. Modal: switches `parent`
    // off (logs an alert when there is none), waits for the program while
    // the desktop's windows stay served, shows the command line through
    // ShowDebugMessage and switches `parent` on again. The program gets the
    // pieces of the command line as its arguments: with double quotes,
    // each quoted part or blank-separated word is one; without any, the
    // whole line is one (the tasks pass one path, which may hold blanks).
    static void LaunchConverter(const char16_t* command_line, bool modal, HWND parent);

    // Copies `command_line` into `out` (of `out_size` characters) when it is
    // acceptable: the text between its first two double quotes, if any,
    // names an existing file or folder or begins with "http://",
    // "https://", "ftp:" or "file://", and the whole line fits `out` with
    // its terminator. False otherwise, `out` untouched.
    static bool CheckCommandLine(const char16_t* command_line, char16_t* out, uint32_t out_size);

    // Shows `text` titled `title` through the desktop in use (a message box
    // in a program with windows, one line on standard error otherwise)
    // when `force` is set or the REG_DWORD "ShowDebugMessage" under
    // HKEY_CURRENT_USER "Software\Zentrik\PDF\V1" is present and not 0
    // (a value of another type counts as absent).
    static void ShowDebugMessage(const char16_t* title, const char16_t* text, bool force);

    // Writes into `buffer` (of `size` characters) a fresh path in the
    // per-user temporary folder: "ss_" and hexadecimal digits, with the
    // extension taken from the buffer's text (".pdf" when it is empty;
    // from its last "." on: ".xps", ".pdf", ".oxps" in any case as they
    // stand, anything else ".pdf"; no "." gives no extension). The unique
    // part comes from an exclusive creation of "SS_<hex>.tmp", removed
    // again; only the name made is lower-cased, never the folder. No file
    // of the name exists when it returns true. False when there is no
    // temporary folder, when it is 260 characters or longer, when the path
    // would not fit `size` (buffer untouched) or after 10 attempts (the
    // buffer then holds the last candidate).
    static bool GetTempOutputName(char16_t* buffer, uint32_t size);

    // `text` in UTF-8 with its terminator, in a new buffer put into `out`.
    // Returns the number of bytes written including the terminator; 0, and
    // `out` empty, when `text` is null. Ill-formed UTF-16 becomes U+FFFD.
    static int WideToUtf8(const char16_t* text, std::unique_ptr<char[]>& out);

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
    static constexpr uint32_t load_beside_program = 1;    // the running program's folder
    static constexpr uint32_t load_install_folder = 2;    // the install folder
    static constexpr uint32_t load_install_x64 = 4;       // install folder + "x64/"
    static constexpr uint32_t load_install_bin = 8;       // install folder + "bin/"
    static constexpr uint32_t load_install_plugins = 16;  // install folder + "bin/Plug-ins/"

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
