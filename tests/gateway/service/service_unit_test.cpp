/*
 * Checks how a service description becomes systemd unit text. Each value must read back as one
 * line with systemd's quoting and escaping, systemd-analyze must rate the resulting sandbox SAFE
 * or OK, and only plain service names may become unit file names. line_of inspects the unit text
 * line by line, and exposure_rating picks out the analyzer's verdict.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/service/service_unit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/run_captured.h"
#include "tests/support/temp_folder.h"

namespace {

// The installer's values without dependencies; only the program path varies.
service_unit gateway_unit(const std::string& program_path) {
    return {"Zentrik Lumadoc communication gateway",
            "Communication helper service between Lumadoc modules",
            2,
            {},
            ".\\LocalSystem",
            program_path};
}

std::string line_of(const std::string& text, const std::string& key) {
    // Searches for the key right after a newline, so it matches only at the start of a line other
    // than the first. Example: in "A\nExecStart=x\nB", start is 1 and the result is ExecStart=x. A
    // key that is not found gives "(none)".
    const size_t start = text.find("\n" + key);
    if (start == std::string::npos)
        return "(none)";
    return text.substr(start + 1, text.find('\n', start + 1) - start - 1);
}

TEST(ServiceUnit, ValuesReadBackAsGiven) {
    // Each case names one rule. % and $ are doubled so systemd does not expand them. A line break
    // becomes \x0a inside the quoted path but a space in the description. A trailing backslash
    // gets a space so it cannot join the next line. LocalSystem in any case leaves out User=.
    const struct {
        const char* name;
        service_unit unit;
        const char* key;
        const char* line;
    } cases[] = {
        {"blanks in the program path", gateway_unit("/opt/Zentrik Lumadoc/ZeltGateWay"),
         "ExecStart=", R"(ExecStart="/opt/Zentrik Lumadoc/ZeltGateWay")"},
        {"quote and backslash escaped", gateway_unit("/opt/a\"b\\c/gw"),
         "ExecStart=", R"(ExecStart="/opt/a\"b\\c/gw")"},
        {"specifier and variable characters doubled", gateway_unit("/opt/100%/$HOME/gw"),
         "ExecStart=", R"(ExecStart="/opt/100%%/$$HOME/gw")"},
        {"a line break cannot end the line", gateway_unit("/opt/a\nExecStartPre=/bin/evil/gw"),
         "ExecStart=", R"(ExecStart="/opt/a\x0aExecStartPre=/bin/evil/gw")"},
        {"description with a line break and a percent",
         {"", "50% done\n[Service]", 2, {}, "", "/gw"},
         "Description=",
         "Description=50%% done [Service]"},
        {"description ending in a backslash", {"", "dir\\", 2, {}, "", "/gw"}, "Description=", "Description=dir\\ "},
        {"dependency with a dot kept as a unit name",
         {"", "", 2, {"network.target"}, "", "/gw"},
         "Wants=",
         "Wants=network.target"},
        {"dependency characters escaped",
         {"", "", 2, {"my dep/x"}, "", "/gw"},
         "Wants=",
         "Wants=my\\x20dep\\x2fx.service"},
        {"other account runs as that user", {"", "", 2, {}, ".\\gateway", "/gw"}, "User=", "User=gateway"},
        {"LocalSystem in any case is root", {"", "", 2, {}, "LOCALSYSTEM", "/gw"}, "User=", "(none)"},
        {"demand start is not enabled", {"", "", 3, {}, "", "/gw"}, "WantedBy=", "(none)"},
        {"descriptors for the gateway's connections", gateway_unit("/gw"), "LimitNOFILE=", "LimitNOFILE=8192"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(line_of(service_unit_text(c.unit), c.key), c.line);
    }
}

// What systemd's own review says of the gateway's unit: the word of its
// "Overall exposure level" line ("OK", "UNSAFE", ...).
std::string exposure_rating(const captured_run& review) {
    const std::string marker = "Overall exposure level for ZeltGateWay.service: ";
    const size_t at = review.out.find(marker);
    if (at == std::string::npos)
        return "(none)";
    // Skips the first token after the marker and returns the following word, up to a blank or the
    // line end.
    const size_t word = review.out.find(' ', at + marker.size()) + 1;
    return review.out.substr(word, review.out.find_first_of(" \n", word) - word);
}

TEST(ServiceUnit, SystemdRatesTheSandboxOkOrBetter) {
    constexpr char analyze[] = "/usr/bin/systemd-analyze";
    // Skipped rather than failed where systemd-analyze is missing.
    if (::access(analyze, X_OK) != 0)
        GTEST_SKIP() << analyze << " is not installed (package systemd)";
    temp_folder dir("service-unit");
    const std::string unit = dir.path() + "/ZeltGateWay.service";
    std::ofstream(unit) << service_unit_text(gateway_unit("/opt/zentrik/ZeltGateWay"));

    // --offline=true rates the unit file itself, without asking a running systemd.
    const captured_run review = run_captured({analyze, "security", "--offline=true", "--no-pager", unit}, dir.path());
    const std::string rating = exposure_rating(review);
    EXPECT_TRUE(rating == "SAFE" || rating == "OK") << review.out << review.err;
}

TEST(ServiceUnit, OnlyPlainNamesBecomeUnitFiles) {
    // Letters, digits and -_.@: pass with .service appended; a path, a blank, a leading dash or an
    // empty name give the empty string.
    const struct {
        const char* service_name;
        const char* unit_name;
    } cases[] = {
        {"ZeltGateWay", "ZeltGateWay.service"},
        {"a-b_c.d@e:f", "a-b_c.d@e:f.service"},
        {"../../etc/x", ""},
        {"two words", ""},
        {"-ZeltGateWay", ""},  // systemctl would take it for an option
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.service_name);
        EXPECT_EQ(service_unit_name(c.service_name), c.unit_name);
    }
}

}  // namespace
