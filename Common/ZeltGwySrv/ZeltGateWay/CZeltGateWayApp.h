#pragma once

#include <optional>
#include <string>
#include <vector>

// The program's start-up: chooses the run mode from the arguments and
// carries it out. Only the protocol-URL mode uses a display.
//
//   ZeltGateWay                       the service (under systemd), or, started
//                                     by hand, nothing until SIGTERM or SIGINT
//   ZeltGateWay zeltgateway://...     runs that one request with its dialogs,
//                                     then exits 0 (1 when there is no display
//                                     or something was not done)
//   ZeltGateWay WORD...               install, regserver, uninstall,
//                                     unregserver, start, run, stop, and
//                                     console (the gateway in the foreground
//                                     until Ctrl+C) and doctor (checks the
//                                     set-up) and help, in order; exits 0
//                                     (an unknown word is named on stderr;
//                                     1 where systemd does not run and a
//                                     word needs it)
class CZeltGateWayApp {
public:
    // `arguments` as the program received them, argument 0 the program.
    // True when the program is to enter its message loop (Run), which only
    // the service mode does.
    bool InitInstance(const std::vector<std::u16string>& arguments);

    // The message loop of the service mode. Returns at once when the service
    // ran under the service manager, otherwise when SIGTERM or SIGINT comes.
    // Returns the exit code.
    int Run();

    // The exit code when InitInstance returned false: 0, or 1 when the
    // gateway could not run in the foreground, the doctor found a problem,
    // a URL found no display or its run did not do everything, or a service
    // word found no systemd to ask.
    int exit_code() const { return exit_code_; }

private:
    void run_command_word(const std::u16string& argument);
    bool service_manager_runs(const char* action);
    void run_console();
    void run_service();

    int exit_code_ = 0;
    bool served_under_service_manager_ = false;
    std::optional<bool> systemd_runs_;  // asked at the first service word
};
