/*
 * Checks saved-message conversion by asking drennet for its format list, as a conversion would.
 * The command must exit 0 within ten seconds, and both .eml and .msg need lines whose description
 * does not begin with "not available". The first failure gives the finding with a reinstall or
 * package command. Success quotes the trailing parenthesised part of the .eml description.
 */
#include <chrono>
#include <string>

#include "Common/ZeltGwySrv/ZeltGateWay/doctor/checks.h"
#include "Common/ZeltGwySrv/ZeltGateWay/doctor/suite_folder.h"
#include "platform/process/program_output.h"

namespace {

constexpr char subject[] = "messages";

// The runtime packages of the libraries drennet-message reads with.
constexpr char message_packages[] = "apt-get install libgmime-3.0-0 libgsf-1-114 libytnef0";

// The "HOW" of the extension's line in `formats`, or "" without one.
std::string how_of(const std::string& formats, const std::string& extension) {
    // Matching the extension plus a tab keeps ".eml" from matching a longer extension. Example:
    // for the text ".eml", tab, "ok (x)", newline, at is 0, end is the newline and the result is
    // "ok (x)".
    const std::string start = extension + "\t";
    for (size_t at = 0; at < formats.size();) {
        size_t end = formats.find('\n', at);
        if (end == std::string::npos)
            end = formats.size();
        if (formats.compare(at, start.size(), start) == 0)
            return formats.substr(at + start.size(), end - at - start.size());
        // A last line without a newline sets end to the size, so at moves past the size and the
        // loop ends.
        at = end + 1;
    }
    return {};
}

}  // namespace

finding check_messages() {
    const std::string drennet = suite_folder() + "drennet";
    // drennet says what it takes the way a conversion would find it.
    const auto formats = platform::run_for_output({drennet, "/formats"}, std::chrono::seconds(10));
    if (!formats.ok() || formats.value().status != 0)
        return wrong(subject,
                     "drennet /formats fails (" +
                         (formats.ok() ? "exit status " + std::to_string(formats.value().status)
                                       : formats.error().text()) +
                         "): saved messages cannot become PDFs",
                     reinstall_command());
    for (const char* extension : {".eml", ".msg"}) {
        const std::string how = how_of(formats.value().text, extension);
        if (how.empty())
            return wrong(subject, std::string("drennet does not take ") + extension + " files", reinstall_command());
        if (how.starts_with("not available"))
            return wrong(subject, std::string(extension) + " files cannot become PDFs: " + how, message_packages);
    }
    const std::string how = how_of(formats.value().text, ".eml");
    // rfind takes the last "(", so only the trailing group is quoted; without one the detail stays
    // bare.
    const size_t libraries = how.rfind('(');
    return in_order(subject, ".eml and .msg become PDFs" +
                                 (libraries == std::string::npos ? std::string() : " " + how.substr(libraries)));
}
