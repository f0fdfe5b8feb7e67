#include "Common/ZeltGwySrv/ZeltGateWay/service/service_control.h"

#include <cstdio>

#include "Common/ZeltGwySrv/ZeltGateWay/service/service_unit.h"
#include "ConvUtils/diag_log.h"
#include "platform/filesystem/filesystem.h"
#include "platform/service/systemctl.h"
#include "platform/service/unit_files.h"
#include "platform/text/utf.h"

namespace {

void say(const char* message) {
    std::printf("%s\n", message);
    std::fflush(stdout);  // keep the order with systemctl's own output
}

// The user reads the service manager's words on standard output; why a
// step failed goes to the diagnostics log.
bool succeeded(const platform::result<void>& done, const char* step) {
    if (!done.ok())
        diag_log(2, "ERROR: %s: %s", step, done.error().text().c_str());
    return done.ok();
}

// True when systemctl ran and ended with status 0. A status other than 0
// is an answer (is-active says "not active" so), not an error.
bool systemctl(const std::vector<std::string>& args) {
    std::string command = "systemctl";
    for (const std::string& arg : args)
        command += " " + arg;
    const auto status = platform::run_systemctl(args);
    if (!status.ok()) {
        diag_log(2, "ERROR: %s: %s", command.c_str(), status.error().text().c_str());
        return false;
    }
    if (status.value() != 0)
        diag_log(0, "%s: status %d", command.c_str(), status.value());
    return status.value() == 0;
}

// systemctl VERB for the unit of `name`, on `machine` unless that is empty.
bool unit_command(const char* verb, const std::u16string& machine, const std::u16string& name) {
    const std::string unit = service_unit_name(platform::to_utf8(name));
    if (unit.empty())
        return false;
    std::vector<std::string> args;
    if (!machine.empty())
        args.push_back("--host=" + platform::to_utf8(machine));
    args.insert(args.end(), {verb, unit});
    return systemctl(args);
}

std::string program_or_own(const std::u16string& program_path) {
    if (!program_path.empty())
        return platform::to_utf8(program_path);
    auto own = platform::own_program_path();
    if (!own.ok()) {
        diag_log(2, "ERROR: install_service() own program: %s", own.error().text().c_str());
        return {};
    }
    return own.value();
}

}  // namespace

bool install_service(const std::u16string& name, const std::u16string& display_name, const std::u16string& description,
                     uint32_t start_type, const std::vector<std::u16string>& dependencies,
                     const std::u16string& account, const std::u16string& /*password*/,
                     const std::u16string& program_path) {
    service_unit unit{platform::to_utf8(display_name), platform::to_utf8(description), start_type, {},
                      platform::to_utf8(account),      program_or_own(program_path)};
    if (unit.program_path.empty()) {
        say("GetModuleFileName failed");
        return false;
    }
    for (const std::u16string& dependency : dependencies)
        unit.dependencies.push_back(platform::to_utf8(dependency));
    if (!succeeded(platform::check_unit_folder(), "install_service() unit folder")) {
        say("OpenSCManager failed");
        return false;
    }
    const std::string unit_name = service_unit_name(platform::to_utf8(name));
    const bool created = !unit_name.empty() && succeeded(platform::create_unit_file(unit_name, service_unit_text(unit)),
                                                         "install_service() unit file");
    if (!created)
        say("CreateService failed");
    const bool opened = !unit_name.empty() && platform::unit_file_exists(unit_name);
    if (!opened)
        say("OpenService failed");
    // The manager reads the new unit, and a unit that starts at boot is
    // enabled for it.
    if (!opened || !systemctl({"daemon-reload"}))
        say("Service config change failed");
    if (!opened || (starts_at_boot(start_type) && !systemctl({"enable", unit_name})))
        say("Service config change failed");
    return created;
}

void uninstall_service(const std::u16string& name) {
    if (!succeeded(platform::check_unit_folder(), "uninstall_service() unit folder")) {
        say("OpenSCManager failed");
        return;
    }
    const std::string unit_name = service_unit_name(platform::to_utf8(name));
    if (unit_name.empty() || !platform::unit_file_exists(unit_name)) {
        say("OpenService failed");
        return;
    }
    // Only an active service accepts the stop; systemctl stop waits for it.
    if (systemctl({"is-active", "--quiet", unit_name})) {
        say("Stopping service");
        say(systemctl({"stop", unit_name}) ? "Service Stopped" : "Unable to stopped service");
    }
    const bool disabled = systemctl({"disable", unit_name});
    const bool removed = succeeded(platform::remove_unit_file(unit_name), "uninstall_service() unit file");
    if (!disabled || !removed)
        say("DeleteService failed");
    if (removed)
        systemctl({"daemon-reload"});
}

bool start_service(const std::u16string& machine, const std::u16string& name) {
    return unit_command("start", machine, name);
}

bool stop_service(const std::u16string& machine, const std::u16string& name) {
    // systemctl stop succeeds for a unit that is not active, and fails for
    // one that does not exist.
    return unit_command("stop", machine, name);
}
