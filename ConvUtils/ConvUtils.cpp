// The operations that start or load the suite's converters. Their
// diagnostics lines name this file.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "ConvUtils/CConvUtils.h"
#include "ConvUtils/OstrelDll.h"
#include "ConvUtils/conv_desktop.h"
#include "ConvUtils/conv_settings.h"
#include "ConvUtils/conversion_cancel.h"
#include "ConvUtils/conversion_failure.h"
#include "ConvUtils/debugger_output.h"
#include "ConvUtils/diag_log.h"
#include "ConvUtils/helper_command.h"
#include "ConvUtils/print_job.h"
#include "platform/fd/unique_fd.h"
#include "platform/process/process.h"
#include "platform/text/utf.h"
#include "suite/conversion/convert_policy.h"

namespace {

constexpr uint32_t print_install_buffer = 260;
constexpr uint32_t converter_install_buffer = 520;
constexpr uint32_t checked_command_buffer = 260;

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

// How a person should take a print run's ending: a set-up fault (the
// program or LibreOffice missing) fails every document alike.
conversion_failure::kind failure_kind(const print_job::outcome& outcome) {
    constexpr int no_office_status = 5;
    switch (outcome.how) {
        case print_job::ending::converted:
            return conversion_failure::kind::none;
        case print_job::ending::cancelled:
            return conversion_failure::kind::cancelled;
        case print_job::ending::broken:
            return conversion_failure::kind::setup;
        case print_job::ending::failed:
            return outcome.status == no_office_status ? conversion_failure::kind::setup
                                                      : conversion_failure::kind::document;
        case print_job::ending::timed_out:
        case print_job::ending::over_memory:
            break;
    }
    return conversion_failure::kind::document;
}

// The line a converter wrote on standard error, without its program's name
// in front: a person reading why a document failed knows no drennet.
std::string own_words(const print_job& job, const print_job::outcome& outcome) {
    const std::string prefix = job.program().substr(job.program().rfind('/') + 1) + ": ";
    return outcome.message.starts_with(prefix) ? outcome.message.substr(prefix.size()) : outcome.message;
}

// Why an XPS conversion failed, in words: ostrel-convert's own line after
// its name, or the cause every converter shares.
std::string xps_failure_cause(const print_job& job, const print_job::outcome& outcome) {
    switch (outcome.how) {
        case print_job::ending::failed:
            return "the XPS file could not be converted: " + own_words(job, outcome);
        case print_job::ending::broken:
            return "the XPS converter ostrel-convert could not run: " + outcome.message + " (run ZeltGateWay doctor)";
        default:
            return failure_cause(outcome);
    }
}

// Logs how a converter's run ended, unless it converted; `failed_line` for
// a program that ended with a failure status of its own.
void log_ending(const char* operation, const print_job& job, const print_job::outcome& outcome,
                const std::string& failed_line) {
    if (!outcome.cleanup_failure.empty())
        diag_log(2, "ERROR: CConvUtils::%s() %s", operation, outcome.cleanup_failure.c_str());
    switch (outcome.how) {
        case print_job::ending::converted:
            return;
        case print_job::ending::failed:
            diag_log(2, "ERROR: CConvUtils::%s() %s", operation, failed_line.c_str());
            return;
        case print_job::ending::timed_out:
            diag_log(2, "ERROR: CConvUtils::%s() %s killed after %lld s", operation, job.program().c_str(),
                     static_cast<long long>(outcome.limit.count()));
            return;
        case print_job::ending::over_memory:
            diag_log(2, "ERROR: CConvUtils::%s() %s used more than %u MiB", operation, job.program().c_str(),
                     convert_memory_mib());
            return;
        case print_job::ending::cancelled:
            diag_log(1, "CConvUtils::%s() %s cancelled", operation, job.program().c_str());
            return;
        case print_job::ending::broken:
            diag_log(2, "ERROR: CConvUtils::%s() %s", operation, outcome.message.c_str());
            return;
    }
}

bool non_empty_file(std::u16string_view path) {
    struct stat st {};
    return ::stat(platform::to_utf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

}  // namespace

std::optional<helper_command> CConvUtils::PrintCommand(std::u16string_view source, std::u16string_view target,
                                                       bool switch_flag, bool view_flag) {
    return print_helper_command(install_folder(print_install_buffer), source, target, switch_flag, view_flag);
}

bool CConvUtils::PrintPDFWithHelper(const char16_t* source, const char16_t* target, bool switch_flag, bool view_flag) {
    const std::u16string_view source_path = text_or_empty(source);
    const std::u16string_view target_path = text_or_empty(target);
    diag_log(0, "Cmd line: %S", print_arguments_text(source_path, target_path, switch_flag, view_flag).c_str());
    const auto command = PrintCommand(source_path, target_path, switch_flag, view_flag);
    if (!command) {
        diag_log(2, "ERROR: CConvUtils::PrintPDFWithHelper() command line longer than %zu characters",
                 command_line_buffer - 1);
        set_conversion_failure({conversion_failure::kind::document, "its path is too long for the print program"});
        return false;
    }
    print_job job(command->argv);
    print_job::outcome outcome;
    {
        // A person's Cancel reaches the job through the one cancel road, and
        // the windows stay served while it runs.
        const running_conversion cancellable(job);
        current_desktop().run_while_serving([&] { outcome = job.run(convert_timeout()); });
    }
    // The cause in words, then the program's own line as its detail.
    set_conversion_failure(
        {failure_kind(outcome),
         failure_cause(outcome) + (outcome.message.empty() || outcome.how == print_job::ending::broken
                                       ? ""
                                       : ": " + own_words(job, outcome))});
    log_ending("PrintPDFWithHelper", job, outcome,
               platform::to_utf8(command->text) + " " + platform::ending_text(outcome.status) + ": " +
                   outcome.message);
    if (outcome.how != print_job::ending::converted)
        return false;
    if (!non_empty_file(target_path)) {
        diag_log(2, "ERROR: CConvUtils::PrintPDFWithHelper() no PDF at %S", std::u16string(target_path).c_str());
        set_conversion_failure({conversion_failure::kind::document, "the print program wrote no PDF"});
        return false;
    }
    return true;
}

void CConvUtils::StartResidentConverter() {
    // Found as a print run finds it: in the install folder, else beside us.
    const auto program = converter_program_path(platform::to_utf8(install_folder(print_install_buffer)) + "drennet");
    if (!program.ok()) {
        diag_log(2, "ERROR: CConvUtils::StartResidentConverter() %s", program.error().text().c_str());
        return;
    }
    // Its own group and the conversions' priority, which the server it
    // starts keeps; its one line goes nowhere, as the conversion repeats it.
    const platform::unique_fd nothing(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (auto started = platform::spawn_unwaited(
            {program.value(), "/start"},
            {.new_process_group = true, .nice_increment = below_normal_nice, .stdout_fd = nothing.get(), .stderr_fd = nothing.get()});
        !started.ok())
        diag_log(2, "ERROR: CConvUtils::StartResidentConverter() %s", started.error().text().c_str());
}

bool CConvUtils::CallP4ToPDFConvert(const char16_t* source, const char16_t* target, int32_t a, int32_t b, int32_t c) {
    if (!EnsureImagingLibrary() || !ostrel_dll.p4_to_pdf_convert) {
        set_conversion_failure({conversion_failure::kind::setup,
                                "the imaging library ostrel.so could not be loaded (run ZeltGateWay doctor)"});
        return false;
    }
    std::unique_ptr<char[]> source_utf8;
    std::unique_ptr<char[]> target_utf8;
    (void)WideToUtf8(source, source_utf8);  // a failed conversion leaves the argument empty
    (void)WideToUtf8(target, target_utf8);
    // The library's work runs in a process of its own under the time-out
    // and the memory limit of every conversion: a crafted package can
    // neither hang the gateway nor use up its memory.
    print_job job({"ostrel-convert", ostrel_dll.file(), source_utf8 ? source_utf8.get() : "",
                   target_utf8 ? target_utf8.get() : "", std::to_string(a), std::to_string(b), std::to_string(c)});
    print_job::outcome outcome;
    {
        // Cancel reaches it as it reaches a print run, and the windows stay
        // served while it runs.
        const running_conversion cancellable(job);
        current_desktop().run_while_serving(
            [&] { outcome = job.run(convert_timeout(), uint64_t{convert_memory_mib()} << 20); });
    }
    set_conversion_failure({failure_kind(outcome), xps_failure_cause(job, outcome)});
    log_ending("CallP4ToPDFConvert", job, outcome, outcome.message);
    return outcome.how == print_job::ending::converted;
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
