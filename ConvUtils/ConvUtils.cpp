// The operations that start or load the suite's converters. Their
// diagnostics lines name this file.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "ConvUtils/CConvUtils.h"
#include "ConvUtils/OstrelDll.h"
#include "ConvUtils/conv_desktop.h"
#include "ConvUtils/conv_settings.h"
#include "ConvUtils/debugger_output.h"
#include "ConvUtils/diag_log.h"
#include "ConvUtils/helper_command.h"
#include "platform/fd/unique_fd.h"
#include "platform/filesystem/filesystem.h"
#include "platform/folder/private_folder.h"
#include "platform/process/process.h"
#include "platform/tempfile/temp_file.h"
#include "platform/text/utf.h"

namespace {

constexpr uint32_t print_install_buffer = 260;
constexpr uint32_t converter_install_buffer = 520;
constexpr uint32_t checked_command_buffer = 260;
constexpr uint32_t default_convert_timeout_seconds = 180;
constexpr int below_normal_nice = 10;  // what a "below normal" class maps to here

std::u16string_view text_or_empty(const char16_t* text) {
    return text ? std::u16string_view(text) : std::u16string_view();
}

// The install folder (ending with "/"), or "" when it cannot be read into a
// buffer of `buffer_size` characters.
std::u16string install_folder(uint32_t buffer_size) {
    std::vector<char16_t> buffer(buffer_size);
    uint32_t size = buffer_size;
    if (!CConvUtils::ReadInstallPath(buffer.data(), size, 1))
        return {};
    return buffer.data();
}

// A bare program name stands for the program beside the running one: the
// first place the original platform looks, and never the working folder,
// where anyone could leave a program of that name.
platform::result<std::string> program_path(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return program;
    auto folder = platform::own_program_folder();
    if (!folder.ok())
        return folder.error();
    return folder.value() + "/" + program;
}

std::chrono::seconds convert_timeout() {
    const auto seconds = read_user_dword(u"ConvertTimeoutSeconds");
    // 0 would kill every conversion at once: taken as not set.
    return std::chrono::seconds(seconds && *seconds ? *seconds : default_convert_timeout_seconds);
}

bool non_empty_file(std::u16string_view path) {
    struct stat st {};
    return ::stat(platform::to_utf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// A file in the per-user temporary folder that takes the print program's
// standard error, so its one-line reason reaches the diagnostics log.
struct error_capture {
    platform::temp_file file;
    platform::unique_fd fd;  // -1 when there is none: the program then writes to ours

    error_capture() {
        const auto folder = platform::user_temp_folder();
        if (!folder.ok())
            return;
        auto made = platform::temp_file::create(folder.value(), "drennet-", ".err");
        if (!made.ok())
            return;
        file = std::move(made.value());
        fd.reset(::open(file.path().c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    }

    // The first line the program wrote, or "".
    std::string first_line() const {
        std::ifstream in(file.path());
        std::string line;
        std::getline(in, line);
        return line;
    }
};

// Runs the print program and waits for it within the time-out; its status,
// or nothing when it could not start or did not end in time (logged).
std::optional<int> run_print_program(std::vector<std::string> argv, const error_capture& errors) {
    auto program = program_path(argv[0]);
    if (!program.ok()) {
        diag_log(2, "ERROR: CConvUtils::PrintPDFWithHelper() %s", program.error().text().c_str());
        return std::nullopt;
    }
    argv[0] = program.value();
    const auto pid = platform::spawn(
        argv, {.new_process_group = true, .nice_increment = below_normal_nice, .stderr_fd = errors.fd.get()});
    if (!pid.ok()) {
        diag_log(2, "ERROR: CConvUtils::PrintPDFWithHelper() %s", pid.error().text().c_str());
        return std::nullopt;
    }
    const std::chrono::seconds limit = convert_timeout();
    const auto ended = platform::wait_until_ended(pid.value(), limit);
    // Whatever is left of the program's group goes now, after an end in
    // time too: a hung office process must never outlive its conversion.
    // The program is not collected yet, so its group id is still its own.
    if (auto killed = platform::kill_process_group(pid.value()); !killed.ok())
        diag_log(2, "ERROR: CConvUtils::PrintPDFWithHelper() %s", killed.error().text().c_str());
    const auto status = platform::wait_for_exit(pid.value());
    if (!ended.ok() || !status.ok()) {
        diag_log(2, "ERROR: CConvUtils::PrintPDFWithHelper() %s",
                 (!ended.ok() ? ended.error() : status.error()).text().c_str());
        return std::nullopt;
    }
    if (!ended.value()) {
        diag_log(2, "ERROR: CConvUtils::PrintPDFWithHelper() %s killed after %lld s", argv[0].c_str(),
                 static_cast<long long>(limit.count()));
        return std::nullopt;
    }
    return status.value();
}

}  // namespace

bool CConvUtils::PrintPDFWithHelper(const char16_t* source, const char16_t* target, bool switch_flag, bool view_flag) {
    const std::u16string_view source_path = text_or_empty(source);
    const std::u16string_view target_path = text_or_empty(target);
    diag_log(0, "Cmd line: %S", print_arguments_text(source_path, target_path, switch_flag, view_flag).c_str());
    const auto command =
        print_helper_command(install_folder(print_install_buffer), source_path, target_path, switch_flag, view_flag);
    if (!command) {
        diag_log(2, "ERROR: CConvUtils::PrintPDFWithHelper() command line longer than %zu characters",
                 command_line_buffer - 1);
        return false;
    }
    const error_capture errors;
    const auto status = run_print_program(command->argv, errors);
    if (!status)
        return false;
    if (*status != 0) {
        diag_log(2, "ERROR: CConvUtils::PrintPDFWithHelper() %S ended with status %d: %s", command->text.c_str(),
                 *status, errors.first_line().c_str());
        return false;
    }
    if (!non_empty_file(target_path)) {
        diag_log(2, "ERROR: CConvUtils::PrintPDFWithHelper() no PDF at %S", std::u16string(target_path).c_str());
        return false;
    }
    return true;
}

bool CConvUtils::CallP4ToPDFConvert(const char16_t* source, const char16_t* target, int32_t a, int32_t b, int32_t c) {
    if (!EnsureImagingLibrary() || !ostrel_dll.p4_to_pdf_convert)
        return false;
    std::unique_ptr<char[]> source_utf8;
    std::unique_ptr<char[]> target_utf8;
    (void)WideToUtf8(source, source_utf8);  // a failed conversion leaves the argument empty
    (void)WideToUtf8(target, target_utf8);
    return ostrel_dll.p4_to_pdf_convert(source_utf8 ? source_utf8.get() : "", target_utf8 ? target_utf8.get() : "", a,
                                        b, c) >= 0;
}

void CConvUtils::LaunchConverter(const char16_t* command_line, bool modal, HWND parent) {
    char16_t checked[checked_command_buffer];
    if (!CheckCommandLine(command_line, checked, checked_command_buffer)) {
        diag_log(2, "ERROR: Invalid commandline parameter");
        return;
    }
    const std::u16string install = install_folder(converter_install_buffer);
    if (install.empty())
        return;
    const std::u16string converter = install + u"zeltassist";
    if (!modal) {
        std::vector<std::string> argv{platform::to_utf8(converter)};
        for (const std::u16string& piece : command_line_pieces(checked))
            argv.push_back(platform::to_utf8(piece));
        if (auto started = platform::spawn_unwaited(argv); !started.ok())
            diag_log(2, "ERROR: CConvUtils::LaunchConverter() %s", started.error().text().c_str());
        return;
    }

    conv_desktop& desktop = current_desktop();
    if (parent)
        desktop.set_window_enabled(parent, false);
    else
        diag_log(1, "ALERT: LaunchConverter should be modal, but the parent window is invalid");
    if (const auto command = converter_command(converter, checked); !command) {
        // Never cut to fit: the cut line would name other files.
        debugger_output("CConvUtils::LaunchConverter(): command line too long, not started");
    } else if (const auto pid = platform::spawn(command->argv); !pid.ok()) {
        diag_log(2, "ERROR: CConvUtils::LaunchConverter() %s", pid.error().text().c_str());
    } else {
        if (auto status = desktop.wait_for_exit(pid.value()); !status.ok())
            diag_log(2, "ERROR: CConvUtils::LaunchConverter() %s", status.error().text().c_str());
        ShowDebugMessage(u"LaunchConverter", command->text.c_str(), false);
    }
    if (parent)
        desktop.set_window_enabled(parent, true);
}

void CConvUtils::ShowDebugMessage(const char16_t* title, const char16_t* text, bool force) {
    if (!force) {
        const auto wanted = read_user_dword(u"ShowDebugMessage");
        if (!wanted || *wanted == 0)
            return;
    }
    current_desktop().show_message(text_or_empty(title), text_or_empty(text));
}
