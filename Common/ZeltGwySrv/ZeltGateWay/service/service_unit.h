#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a service's unit file says, in the terms the installer gets them.
struct service_unit {
    std::string display_name;
    std::string description;
    uint32_t start_type = 0;                // 2 = automatic (started at boot)
    std::vector<std::string> dependencies;  // service names
    std::string account;                    // empty or LocalSystem: root
    std::string program_path;               // unquoted
};

// The unit file text: Type=notify, ExecStart with the quoted program path,
// restart on failure after 5 s at most 3 times an hour, a descriptor limit
// of 8192 (LimitNOFILE=), the sandbox of a service that only reads, serves
// and logs (no capabilities, the system read-only, system calls filtered,
// a log folder /var/log/zentrik), Wants= and After= for each dependency,
// User= for an account other than LocalSystem and, for the automatic start
// type, WantedBy=multi-user.target. Every value is escaped so that systemd
// reads back exactly what was given, whatever it contains.
std::string service_unit_text(const service_unit& unit);

// The unit name of `service_name` ("ZeltGateWay" -> "ZeltGateWay.service"),
// or an empty string when the name cannot be a unit name (a '/', a blank, a
// control character, a leading '-'...): such a name must never become a file
// name or a systemctl argument.
std::string service_unit_name(const std::string& service_name);

// Whether the start type makes the unit start at boot.
bool starts_at_boot(uint32_t start_type);
