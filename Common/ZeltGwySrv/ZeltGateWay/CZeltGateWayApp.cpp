#include "Common/ZeltGwySrv/ZeltGateWay/CZeltGateWayApp.h"

#include <signal.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>

#include "Common/ZeltGwySrv/ZeltGateWay/doctor/doctor.h"
#include "Common/ZeltGwySrv/ZeltGateWay/feature_setting.h"
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/server_handler.h"
#include "Common/ZeltGwySrv/ZeltGateWay/service/service_control.h"
#include "Common/ZeltGwySrv/ZeltGateWay/service/win_service.h"
#include "Common/ZeltGwySrv/ZeltGateWay/url/parse_url.h"
#include "Common/ZeltGwySrv/ZeltGateWay/url/run_url.h"
#include "Common/ZeltGwySrv/ZeltGateWay/url_desktop.h"
#include "ConvUtils/diag_log.h"
#include "platform/folder/private_folder.h"
#include "platform/service/systemctl.h"
#include "platform/signals/signal_watch.h"
#include "platform/text/ascii_lower.h"
#include "platform/text/escape_controls.h"
#include "platform/text/utf.h"

namespace {

constexpr char16_t service_name[] = u"ZeltGateWay";

constexpr char usage[] =
    "Usage: ZeltGateWay                       the gateway service (as systemd starts it)\n"
    "       ZeltGateWay 'zeltgateway://...'   runs that link: fetch, convert, store the PDF\n"
    "       ZeltGateWay WORD...               carries out each word in order:\n"
    "\n"
    "  install, regserver      install the ZeltGateWay service and enable it\n"
    "  uninstall, unregserver  stop and remove the service\n"
    "  start, run              start the service\n"
    "  stop                    stop the service\n"
    "  console                 serve in the foreground until Ctrl+C\n"
    "  doctor                  check the set-up; exit status 1 when something is wrong\n"
    "  help, --help, -h        this text\n"
    "\n"
    "A word may also be written -install or /INSTALL.\n";

// One '-', then one '/', come off the lower-cased word: "-/stop" is "stop",
// "--install" stays "-install".
std::u16string normalized_word(const std::u16string& argument) {
    std::u16string word = platform::ascii_lower<char16_t>(argument);
    if (!word.empty() && word.front() == u'-')
        word.erase(0, 1);
    if (!word.empty() && word.front() == u'/')
        word.erase(0, 1);
    return word;
}

// Runs the server until it is stopped; a server that could not serve (its
// port is taken) is an error for the service host to report.
void serve(server_handler& server) {
    server.run();
    if (!server.failure().empty())
        throw std::runtime_error(server.failure());
}

// Why the temporary folder is not the usual one (another user took its
// name), for whoever wonders where the run's files went.
void note_temp_folder(const std::string& line) {
    diag_log(1, "%s", line.c_str());
}

}  // namespace

bool CZeltGateWayApp::InitInstance(const std::vector<std::u16string>& arguments) {
    platform::set_temp_folder_notice(note_temp_folder);
    if (arguments.size() > 1 && is_protocol_url(arguments[1])) {
        // The request's dialogs need the desktop; it goes after the run.
        const auto desktop = url_desktop::open();
        if (!desktop) {
            exit_code_ = 1;
            return false;
        }
        exit_code_ = run_url(arguments[1], parse_url(arguments[1]));
        return false;
    }
    if (arguments.size() > 1) {
        for (size_t i = 1; i < arguments.size(); ++i)
            run_command_word(arguments[i]);
        return false;
    }
    run_service();
    return true;
}

void CZeltGateWayApp::run_command_word(const std::u16string& argument) {
    const std::u16string word = normalized_word(argument);
    if (word == u"install" || word == u"regserver") {
        // No dependency: the Windows management service the gateway waits
        // for there has no counterpart here.
        if (service_manager_runs("install"))
            install_service(service_name, u"Zentrik Lumadoc communication gateway",
                            u"Communication helper service between Lumadoc modules", 2, {}, u".\\LocalSystem", u"",
                            u"");
    } else if (word == u"uninstall" || word == u"unregserver")
        uninstall_service(service_name);
    else if (word == u"start" || word == u"run") {
        if (service_manager_runs("start"))
            start_service(u"", service_name);
    } else if (word == u"stop") {
        if (service_manager_runs("stop"))
            stop_service(u"", service_name);
    } else if (word == u"console")
        run_console();
    else if (word == u"doctor") {
        if (!run_doctor(stdout))
            exit_code_ = 1;
    } else if (word == u"help" || word == u"-help" || word == u"h") {
        std::fputs(usage, stdout);
    } else {
        // Still skipped, so scripts that pass extra words keep working, but
        // a typo no longer passes unnoticed.
        std::fprintf(stderr, "ZeltGateWay: unknown word '%s' (see --help)\n",
                     platform::escape_controls(platform::to_utf8(argument)).c_str());
    }
}

// Without systemd, systemctl could only print its own errors: one line
// says why instead, once for all the words, and the exit status is 1.
bool CZeltGateWayApp::service_manager_runs(const char* action) {
    if (!systemd_runs_) {
        systemd_runs_ = platform::systemd_runs();
        if (!*systemd_runs_)
            std::fprintf(stderr,
                         "ZeltGateWay: cannot %s the service: systemd does not run here (a container, WSL or a "
                         "chroot); zeltgateway: links work without it, and 'ZeltGateWay console' serves the port "
                         "in the foreground\n",
                         action);
    }
    if (!*systemd_runs_)
        exit_code_ = 1;
    return *systemd_runs_;
}

void CZeltGateWayApp::run_service() {
    auto server = std::make_shared<server_handler>(nullptr, log_page_enabled());
    // Released in reverse order: the service first (it joins its worker),
    // then our share of the server.
    win_service service(
        service_name, [server] { serve(*server); }, [server] { server->stop(); });
    served_under_service_manager_ = service.run();
    if (service.exit_code() != 0)
        exit_code_ = 1;
}

void CZeltGateWayApp::run_console() {
    auto server = std::make_shared<server_handler>(nullptr, log_page_enabled());
    win_fg foreground(
        service_name,
        [server] {
            // Started after the console handler, so it inherits the blocked
            // console signals; joined however serve() ends.
            std::jthread announce([server] {
                if (const int port = server->wait_until_serving()) {
                    std::printf("ZeltGateWay: serving on port %d; Ctrl+C stops it\n", port);
                    std::fflush(stdout);
                }
            });
            serve(*server);
        },
        [server] { server->stop(); });
    try {
        foreground.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ZeltGateWay: %s\n", e.what());
        exit_code_ = 1;
    }
}

int CZeltGateWayApp::Run() {
    if (served_under_service_manager_)
        return exit_code_;
    // Started by hand without arguments: serve nothing, wait to be ended.
    // A second signal still pending must not end the process instead of
    // its exit code.
    using platform::signal_watch;
    const auto end = signal_watch::open({SIGTERM, SIGINT}, signal_watch::on_end::keep_blocked);
    if (!end.ok()) {
        std::fprintf(stderr, "ZeltGateWay: %s\n", end.error().text().c_str());
        return 1;
    }
    return end.value().wait(-1).ok() ? 0 : 1;
}
