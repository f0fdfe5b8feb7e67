#include "Common/ZeltGwySrv/ZeltGateWay/service/service_unit.h"

#include <cstdio>

#include "platform/text/ascii_lower.h"

namespace {

constexpr uint32_t automatic_start = 2;
constexpr unsigned descriptor_limit = 8192;

// What the gateway's work needs: it reads its install folder and the
// registry, listens on TCP, reports to the service manager and logs to the
// journal (or, for diagnostics, to /var/log/zentrik). Everything else is
// closed: no privilege even as root, the system and homes read-only, no
// devices, no other users' temporary files, no kernel settings.
constexpr char sandbox[] =
    "NoNewPrivileges=yes\n"
    "CapabilityBoundingSet=\n"
    "ProtectSystem=strict\n"
    "ProtectHome=read-only\n"
    "PrivateTmp=yes\n"
    "PrivateDevices=yes\n"
    "PrivateMounts=yes\n"
    "ProtectKernelTunables=yes\n"
    "ProtectKernelModules=yes\n"
    "ProtectKernelLogs=yes\n"
    "ProtectControlGroups=yes\n"
    "ProtectClock=yes\n"
    "ProtectHostname=yes\n"
    "ProtectProc=invisible\n"
    "ProcSubset=pid\n"
    "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6\n"
    "RestrictNamespaces=yes\n"
    "RestrictRealtime=yes\n"
    "RestrictSUIDSGID=yes\n"
    "LockPersonality=yes\n"
    "MemoryDenyWriteExecute=yes\n"
    "SystemCallArchitectures=native\n"
    "SystemCallFilter=@system-service\n"
    "SystemCallFilter=~@privileged @resources\n"
    "SystemCallErrorNumber=EPERM\n"
    "UMask=0077\n"
    "LogsDirectory=zentrik\n";

std::string hex_escape(unsigned char c) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
    return buffer;
}

// A plain value: '%' would start a specifier, a line break would end the
// line, a trailing backslash would join the next line.
std::string value_text(const std::string& value) {
    std::string out;
    for (unsigned char c : value) {
        if (c == '%')
            out += "%%";
        else if (c < 0x20 || c == 0x7f)
            out += ' ';
        else
            out += static_cast<char>(c);
    }
    if (!out.empty() && out.back() == '\\')
        out += ' ';  // trailing blanks are trimmed, the backslash stays
    return out;
}

// One command-line word in double quotes, as ExecStart reads it: C escapes
// inside the quotes, '%' as a specifier and '$' as a variable doubled.
std::string quoted_word(const std::string& word) {
    std::string out = "\"";
    for (unsigned char c : word) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '%':
                out += "%%";
                break;
            case '$':
                out += "$$";
                break;
            default:
                if (c < 0x20 || c == 0x7f)
                    out += hex_escape(c);
                else
                    out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

bool unit_name_character(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '_' ||
           c == '.' || c == '-' || c == '@';
}

// Unit names with other characters are written as systemd-escape does.
std::string dependency_unit(const std::string& name) {
    std::string out;
    for (unsigned char c : name)
        out += unit_name_character(c) ? std::string(1, static_cast<char>(c)) : hex_escape(c);
    return out.find('.') == std::string::npos ? out + ".service" : out;
}

// The user to run as: the account without its ".\\" (this computer)
// prefix; empty for LocalSystem, which is root.
std::string account_user(std::string account) {
    if (account.rfind(".\\", 0) == 0)
        account.erase(0, 2);
    return platform::ascii_lower<char>(account) == "localsystem" ? std::string() : account;
}

}  // namespace

bool starts_at_boot(uint32_t start_type) {
    return start_type <= automatic_start;
}

std::string service_unit_name(const std::string& service_name) {
    // A leading '-' would make systemctl read the unit name as an option.
    if (service_name.empty() || service_name.size() > 200 || service_name.front() == '-')
        return {};
    for (unsigned char c : service_name) {
        if (!unit_name_character(c))
            return {};
    }
    return service_name + ".service";
}

std::string service_unit_text(const service_unit& unit) {
    std::string text = "# " + value_text(unit.display_name) + "\n[Unit]\n";
    text += "Description=" + value_text(unit.description) + "\n";
    for (const std::string& dependency : unit.dependencies) {
        const std::string name = dependency_unit(dependency);
        text += "Wants=" + name + "\nAfter=" + name + "\n";
    }
    text += "StartLimitIntervalSec=3600\nStartLimitBurst=3\n\n[Service]\nType=notify\n";
    text += "ExecStart=" + quoted_word(unit.program_path) + "\n";
    text += "Restart=on-failure\nRestartSec=5\n";
    // Room for the gateway's connections (MaxConnections, at most half of
    // this) beyond the service manager's default of 1024.
    text += "LimitNOFILE=" + std::to_string(descriptor_limit) + "\n";
    text += sandbox;
    if (const std::string user = account_user(unit.account); !user.empty())
        text += "User=" + value_text(user) + "\n";
    if (starts_at_boot(unit.start_type))
        text += "\n[Install]\nWantedBy=multi-user.target\n";
    return text;
}
