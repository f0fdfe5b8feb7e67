// Test helper in place of systemctl: appends its arguments, blank-separated,
// as one line to the file named by SYSTEMCTL_RECORD, and exits with the
// status that SYSTEMCTL_EXIT_<VERB> gives (0 when unset), where VERB is the
// first argument not beginning with "--", in capitals with '-' as '_'
// (SYSTEMCTL_EXIT_IS_ACTIVE=3: the unit is not active).
//
// With SYSTEMCTL_OFFLINE set it answers as systemctl does where systemd
// does not run (a container, WSL): "offline" from is-system-running, and
// for anything else systemd's two lines on standard error; status 1 always.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

int answer_offline(const std::string& verb) {
    if (verb == "is-system-running") {
        std::puts("offline");
    } else {
        std::fputs("System has not been booted with systemd as init system (PID 1). Can't operate.\n"
                   "Failed to connect to bus: Host is down\n",
                   stderr);
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const char* record = std::getenv("SYSTEMCTL_RECORD");
    if (!record)
        return 100;
    std::string line;
    std::string verb;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        line += (i > 1 ? " " : "") + arg;
        if (verb.empty() && arg.rfind("--", 0) != 0)
            verb = arg;
    }
    std::ofstream(record, std::ios::app) << line << '\n';
    if (std::getenv("SYSTEMCTL_OFFLINE"))
        return answer_offline(verb);
    std::string variable = "SYSTEMCTL_EXIT_";
    for (char c : verb)
        variable += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const char* status = std::getenv(variable.c_str());
    return status ? std::atoi(status) : 0;
}
