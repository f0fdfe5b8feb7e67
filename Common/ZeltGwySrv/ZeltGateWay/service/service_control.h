#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Installs, removes, starts and stops a service of the service manager
// (systemd). Each returns when it has finished and reports on standard
// output, one message a line; none raises an error.

// Writes the unit file of the service into the unit folder
// (ZENTRIK_UNIT_DIR, else /etc/systemd/system), then reloads the manager and
// enables the unit when it starts at boot. An empty program path means this
// program. The password has no place in a unit file and is never written.
// True when the unit file was created.
bool install_service(const std::u16string& name, const std::u16string& display_name, const std::u16string& description,
                     uint32_t start_type, const std::vector<std::u16string>& dependencies,
                     const std::u16string& account, const std::u16string& password, const std::u16string& program_path);

// Stops the service when it is active, disables it and deletes its unit file.
void uninstall_service(const std::u16string& name);

// `machine` empty: this computer; otherwise the host systemctl reaches.
bool start_service(const std::u16string& machine, const std::u16string& name);

// True when the stop succeeded, also when the service was not active.
bool stop_service(const std::u16string& machine, const std::u16string& name);
