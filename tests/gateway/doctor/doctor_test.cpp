// `ZeltGateWay doctor`, the real program, over set-ups broken one way at a
// time: each problem is reported with the command that fixes it, and the
// exit status says whether all is well.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fd/unique_fd.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_value.h"
#include "platform/text/utf.h"
#include "tests/support/counting_listener.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::registry_hive;

const std::string bin_folder = fs::path(GATEWAY_PATH).parent_path().string() + "/";
// What puts a suite installed from this build back (it came from no package).
const std::string install_from_build = "cmake --install " BUILD_FOLDER;
constexpr char16_t pdf_engine_class[] =
    u"Software\\Classes\\CLSID\\{A1281AA1-856A-43CA-9C1D-4CCA3454C789}\\InprocServer32";
constexpr char pdf_engine_key[] =
    "HKLM\\Software\\Classes\\CLSID\\{A1281AA1-856A-43CA-9C1D-4CCA3454C789}\\InprocServer32";

// One line of the report: its subject's verdict ("ok", "info" or
// "PROBLEM"), what it says, and the command under it: the fix of a
// problem, the optional step of information.
struct reported {
    std::string verdict;
    std::string detail;
    std::string fix;
};

// The report by subject, read from the fixed columns the doctor prints.
std::map<std::string, reported> parse_report(const std::string& output) {
    // Keyed by subject, so a subject printed twice keeps only its last line, and a subject never
    // printed is simply absent, which the tests detect with find.
    std::map<std::string, reported> report;
    // The subject of the latest verdict line; an indented command line under it has a blank
    // verdict column and needs this to know which entry to fill.
    std::string last;
    size_t start = 0;
    while (start < output.size()) {
        // When no newline follows, end is npos and substr takes the rest of the output, so a last
        // line without a newline is still read.
        const size_t end = output.find('\n', start);
        const std::string line = output.substr(start, end - start);
        start = end == std::string::npos ? output.size() : end + 1;
        // Shorter lines cannot reach the detail column at 26 and are skipped. The closing
        // "Everything is in order." is 23 characters and is one of them, so the healthy test
        // checks it on the raw output.
        if (line.size() < 26)
            continue;
        // The columns are verdict 0-7, subject 9-24 and detail from 26. Trailing blanks are cut;
        // for an all-blank field find_last_not_of gives npos, npos + 1 wraps to 0 and the whole
        // field is erased, which marks a continuation line.
        std::string verdict = line.substr(0, 8);
        verdict.erase(verdict.find_last_not_of(' ') + 1);
        std::string subject = line.substr(9, 16);
        subject.erase(subject.find_last_not_of(' ') + 1);
        const std::string rest = line.substr(26);
        // A verdict starts a new entry with no command yet; a continuation line seen before any
        // verdict line, while last is still empty, is dropped.
        if (!verdict.empty()) {
            last = subject;
            report[subject] = {verdict, rest, {}};
        } else if (!last.empty()) {
            // Each label is copied into a std::string so that its size gives the length to strip:
            // "fix: apt-get install bubblewrap" leaves "apt-get install bubblewrap". Other
            // continuation lines leave the command as it was.
            for (const std::string label : {"fix: ", "optional: "}) {
                if (rest.rfind(label, 0) == 0)
                    report[last].fix = rest.substr(label.size());
            }
        }
    }
    return report;
}

// A port of 127.0.0.1 that nothing listens on (taken, then let go).
int closed_port() {
    // Cases use this port where no gateway should answer, so that the doctor reports a stopped or
    // missing service rather than a stranger holding the port.
    return listen_on_loopback(false).port;
}

// ZENTRIK_REGISTRY_DIR is set only around the write, so registry_key::create puts the key in
// `registry`, the case's own folder, and the variable is gone from this process once the value is
// stored.
void store(const std::string& registry, registry_hive hive, std::u16string_view key, std::u16string_view name,
           const platform::registry_value& value) {
    ::setenv("ZENTRIK_REGISTRY_DIR", registry.c_str(), 1);
    auto opened = platform::registry_key::create(hive, key);
    // On failure the error's text says why the key could not be made.
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    ASSERT_TRUE(opened.value().set_value(name, value).ok());
    ::unsetenv("ZENTRIK_REGISTRY_DIR");
}

// The gateway service installed in the case's unit folder and, as the
// recording systemctl answers, enabled: the service the set-up wants.
void want_service(std::map<std::string, std::string>& env, const std::string& case_dir) {
    // A [Service] header is enough for the file to count as installed. It goes into the units
    // folder that healthy makes, so healthy must run first; otherwise the stream does not open and
    // nothing is written.
    std::ofstream(case_dir + "/units/ZeltGateWay.service") << "[Service]\n";
    // These match healthy's settings. A case that wants another systemctl has to set it after this
    // call, as the missing-systemd case does.
    env["ZENTRIK_SYSTEMCTL"] = SYSTEMCTL_RECORDER;
    env["SYSTEMCTL_RECORD"] = case_dir + "/systemctl-calls";
}

// `text` with each "$CASE" replaced by the case's folder.
std::string in_case(std::string text, const std::string& case_dir) {
    // The search resumes after the inserted folder, so a folder name that itself holds "$CASE" is
    // not replaced again. For example, "rm $CASE/x" with case_dir "/tmp/d" gives "rm /tmp/d/x".
    for (size_t at = text.find("$CASE"); at != std::string::npos; at = text.find("$CASE", at + case_dir.size()))
        text.replace(at, 5, case_dir);
    return text;
}

// The entry claims the zeltgateway: link scheme through its MimeType line, and NoDisplay keeps it
// out of menus. The cases vary only the file's name, its folder and Exec.
void write_entry(const std::string& folder, const std::string& name, const std::string& exec) {
    fs::create_directories(folder);
    std::ofstream(folder + "/" + name) << "[Desktop Entry]\nType=Application\nName=Links\nExec=" << exec
                                       << "\nNoDisplay=true\nMimeType=x-scheme-handler/zeltgateway;\n";
}

// A set-up the gateway is happy with, which each case then breaks: the
// registration in a registry of its own, the desktop entry of this build's
// program, a gateway serving on a port of its own.
class Doctor : public ::testing::Test {
protected:
    void SetUp() override {
        // The gateway runs in console mode for the whole test. It has its own HOME and registry
        // folder (dir_/gateway), apart from each case's registry, and port 0, so the port it
        // really serves on is read back from its first output line.
        gateway_ = std::make_unique<program_run>(
            std::vector<std::string>{GATEWAY_PATH, "console"},
            std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=" + dir_, "ZENTRIK_REGISTRY_DIR=" + dir_ + "/gateway",
                                     "ZELTGATEWAY_PORT=0"});
        const std::string serving = gateway_->next_output_line();
        const std::string prefix = "ZeltGateWay: serving on port ";
        // rfind at position 0 tests only for a leading prefix. On a mismatch, the line and the
        // gateway's error output show why it did not start.
        ASSERT_EQ(serving.rfind(prefix, 0), 0u) << serving << gateway_->errors();
        // For example, "ZeltGateWay: serving on port 41234" gives 41234; healthy hands this port
        // to the doctor so that its gateway-port check finds a gateway answering.
        gateway_port_ = std::stoi(serving.substr(prefix.size()));
    }

    void TearDown() override {
        if (gateway_) {
            // gateway_ is set before any assertion in SetUp, so even a gateway whose first line
            // was wrong is stopped. SIGINT lets it end, and finish waits for it, so it does not
            // outlive the test.
            gateway_->send_signal(SIGINT);
            gateway_->finish();
        }
    }

    // The healthy set-up in the fresh folder `case_dir`: its environment.
    std::map<std::string, std::string> healthy(const std::string& case_dir) const {
        // Each case writes a registry of its own under case_dir, so a case that breaks a value
        // leaves the next case's set-up untouched.
        const std::string registry = case_dir + "/registry";
        fs::create_directories(registry);
        // InstallPath is this build's folder with its final slash, the form the install-path cases
        // show the doctor accepting.
        store(registry, registry_hive::local_machine, u"Software\\Zentrik\\PDF\\V1", u"InstallPath",
              platform::text_value(platform::to_utf16(bin_folder)));
        // The default value (empty name) of the class's InprocServer32 key names PdfEngine.so in
        // that same folder.
        store(registry, registry_hive::local_machine, pdf_engine_class, u"",
              platform::text_value(platform::to_utf16(bin_folder + "PdfEngine.so")));
        // The user's desktop entry starts this build's gateway and passes the link as %u.
        write_entry(case_dir + "/data/applications", "zeltgateway.desktop", std::string(GATEWAY_PATH) + " %u");
        fs::create_directories(case_dir + "/units");
        // Every XDG folder points inside case_dir, so desktop entries and mimeapps.list come only
        // from what the case writes there.
        return {
            {"PATH", "/usr/bin:/bin"},
            {"HOME", case_dir},
            {"ZENTRIK_REGISTRY_DIR", registry},
            {"ZENTRIK_UNIT_DIR", case_dir + "/units"},
            {"ZELTGATEWAY_PORT", std::to_string(gateway_port_)},
            {"XDG_DATA_HOME", case_dir + "/data"},
            {"XDG_DATA_DIRS", case_dir + "/system-data"},
            {"XDG_CONFIG_HOME", case_dir + "/config"},
            {"XDG_CONFIG_DIRS", case_dir + "/etc-xdg"},
            {"XDG_RUNTIME_DIR", case_dir + "/run"},
            {"TMPDIR", case_dir},
            // A service manager that runs, whatever this machine has.
            {"ZENTRIK_SYSTEMCTL", SYSTEMCTL_RECORDER},
            {"SYSTEMCTL_RECORD", case_dir + "/systemctl-calls"},
        };
    }

    // status stays -1 unless finish sets it; report is the output as parse_report reads it.
    struct doctor_run {
        int status = -1;
        std::string output;
        std::string errors;
        std::map<std::string, reported> report;
    };

    // The map is turned into NAME=VALUE strings, and the doctor is run to its end before its
    // output is parsed once.
    doctor_run run_doctor(const std::map<std::string, std::string>& environment) const {
        std::vector<std::string> env;
        for (const auto& [name, value] : environment)
            env.push_back(name + "=" + value);
        program_run doctor({GATEWAY_PATH, "doctor"}, env);
        doctor_run result;
        result.status = doctor.finish();
        result.output = doctor.output();
        result.errors = doctor.errors();
        result.report = parse_report(result.output);
        return result;
    }

    temp_folder folder_{"doctor"};
    // folder_ is declared before dir_, so the folder is built before dir_ binds to its path; with
    // the two members the other way round, dir_ would bind to an object not yet made.
    const std::string& dir_ = folder_.path();
    std::unique_ptr<program_run> gateway_;
    // Stays 0 until SetUp reads the real port.
    int gateway_port_ = 0;
};

TEST_F(Doctor, EachBrokenSetUpIsReportedWithItsFix) {
    const counting_listener stranger;  // not the gateway: it closes what it takes
    // Nothing listens on this port during the test; the service and WebDAV cases point at it to
    // get no answer.
    const int nobody = closed_port();
    // A well-formed local WebDAV address on that closed port, which nobody answers.
    const std::string dav_nobody = "http://127.0.0.1:" + std::to_string(nobody) + "/store";
    using setup = std::map<std::string, std::string>;
    // The user-side key of the gateway's settings, in the form the doctor prints in details and
    // fixes.
    const std::string gateway_key = "HKCU\\Software\\Zentrik\\PDF\\V1\\ZeltGateWay";
    // Each case names the one subject it breaks, a part of the detail expected for it, and the
    // exact fix; "$CASE" in either stands for the case's folder.
    const struct {
        const char* name;
        std::function<void(setup&, const std::string& case_dir)> breaks;
        std::string subject;
        std::string detail_part;
        std::string fix;
    } cases[] = {
        {"LibreOffice missing", [](setup& env, auto&) { env["DRENNET_SOFFICE"] = "/nonexistent/soffice"; },
         "LibreOffice", "/nonexistent/soffice is missing",
         "apt-get install libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-draw-nogui "
         "libreoffice-impress-nogui"},
        {"LibreOffice that does not run", [](setup& env, auto&) { env["DRENNET_SOFFICE"] = "/usr/bin/false"; },
         "LibreOffice", "/usr/bin/false does not run (exit status 1)",
         "apt-get install --reinstall libreoffice-core-nogui"},
        {"bwrap missing", [](setup& env, auto&) { env["DRENNET_BWRAP"] = "/nonexistent/bwrap"; }, "sandbox",
         "/nonexistent/bwrap is missing", "apt-get install bubblewrap"},
        {"bwrap that cannot make namespaces",
         [](setup& env, const std::string& case_dir) {
             // A shell script in bwrap's place prints the namespace refusal to stderr and exits 1;
             // owner_all makes it executable, so the doctor runs it and quotes its message.
             const std::string refusing = case_dir + "/bwrap";
             std::ofstream(refusing)
                 << "#!/bin/sh\necho 'bwrap: No permissions to create a new namespace' >&2\nexit 1\n";
             fs::permissions(refusing, fs::perms::owner_all);
             env["DRENNET_BWRAP"] = refusing;
         },
         "sandbox", "cannot make a sandbox (bwrap: No permissions to create a new namespace)",
         "sysctl -w kernel.unprivileged_userns_clone=1"},
        {"a memory limit stored as text",
         [](setup& env, auto&) {
             // A REG_SZ where the doctor reads a REG_DWORD; the fix deletes the value rather than
             // rewriting it.
             store(env["ZENTRIK_REGISTRY_DIR"], registry_hive::local_machine, u"Software\\Zentrik\\PDF\\V1",
                   u"ConvertMemoryMiB", platform::text_value(u"512"));
         },
         "registry values",
         "HKLM\\Software\\Zentrik\\PDF\\V1\\ConvertMemoryMiB is read as REG_DWORD but holds REG_SZ data",
         "zreg delete \"HKLM\\Software\\Zentrik\\PDF\\V1\" /v ConvertMemoryMiB /f"},
        {"no fonts",
         [](setup& env, const std::string& case_dir) {
             // A fontconfig file whose only font folder, no-fonts, is never made, so no font is
             // found and all six wanted families are named as missing.
             std::ofstream(case_dir + "/fonts.conf")
                 << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << case_dir << "/no-fonts</dir><cachedir>" << case_dir
                 << "/font-cache</cachedir></fontconfig>\n";
             env["FONTCONFIG_FILE"] = case_dir + "/fonts.conf";
         },
         "fonts", "missing DejaVu Sans, Liberation Sans, Liberation Serif, Liberation Mono, Carlito, Caladea",
         "apt-get install fonts-dejavu-core fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea"},
        {"port of the enabled service taken by another program",
         [&](setup& env, const std::string& case_dir) {
             // The stranger's port with the service installed and enabled is a PROBLEM here; the
             // same port without the service is only info in the next test.
             env["ZELTGATEWAY_PORT"] = std::to_string(stranger.port());
             want_service(env, case_dir);
         },
         "gateway port", "another program holds 127.0.0.1:" + std::to_string(stranger.port()),
         "ss -ltnp 'sport = :" + std::to_string(stranger.port()) + "'"},
        {"service enabled but stopped",
         [&](setup& env, const std::string& case_dir) {
             // Nothing answers on the port and the service is wanted, so starting it is the fix.
             env["ZELTGATEWAY_PORT"] = std::to_string(nobody);
             want_service(env, case_dir);
         },
         "gateway port", "the gateway service is not running", "ZeltGateWay start"},
        {"no PDF engine registration",
         [](setup& env, auto&) { env["ZENTRIK_REGISTRY_DIR"] = env["HOME"] + "/empty-registry"; }, "PDF engine",
         "no library is registered for class {A1281AA1-856A-43CA-9C1D-4CCA3454C789}",
         "zreg add \"" + std::string(pdf_engine_key) + "\" /ve /d \"" + bin_folder + "PdfEngine.so\" /f"},
        {"no install path", [](setup& env, auto&) { env["ZENTRIK_REGISTRY_DIR"] = env["HOME"] + "/empty-registry"; },
         "install path", "\"InstallPath\" is not set",
         "zreg add \"HKLM\\Software\\Zentrik\\PDF\\V1\" /v InstallPath /d \"" + bin_folder + "\" /f"},
        {"install path without its final slash",
         [](setup& env, auto&) {
             // bin_folder without its last character, the same folder lacking its trailing slash;
             // the fix writes it back with the slash.
             store(env["ZENTRIK_REGISTRY_DIR"], registry_hive::local_machine, u"Software\\Zentrik\\PDF\\V1",
                   u"InstallPath",
                   platform::text_value(platform::to_utf16(bin_folder.substr(0, bin_folder.size() - 1))));
         },
         "install path", "lacks its final \"/\"",
         "zreg add \"HKLM\\Software\\Zentrik\\PDF\\V1\" /v InstallPath /d \"" + bin_folder + "\" /f"},
        {"install path of another folder",
         [](setup& env, auto&) {
             // A well-formed path, but not the folder the doctor runs from.
             store(env["ZENTRIK_REGISTRY_DIR"], registry_hive::local_machine, u"Software\\Zentrik\\PDF\\V1",
                   u"InstallPath", platform::text_value(u"/opt/elsewhere/"));
         },
         "install path", "\"InstallPath\" names /opt/elsewhere/, but this program runs from " + bin_folder,
         "zreg add \"HKLM\\Software\\Zentrik\\PDF\\V1\" /v InstallPath /d \"" + bin_folder + "\" /f"},
        {"a number stored as text",
         [](setup& env, auto&) {
             // Zelt_GateWay_features under the user's hive, stored as text though it is read as a
             // number.
             store(env["ZENTRIK_REGISTRY_DIR"], registry_hive::current_user, u"Software\\Zentrik\\PDF\\V1\\ZeltGateWay",
                   u"Zelt_GateWay_features", platform::text_value(u"4"));
         },
         "registry values", gateway_key + "\\Zelt_GateWay_features is read as REG_DWORD but holds REG_SZ data",
         "zreg delete \"" + gateway_key + "\" /v Zelt_GateWay_features /f"},
        {"no desktop entry",
         [](setup&, const std::string& case_dir) { fs::remove_all(case_dir + "/data/applications"); }, "link handler",
         "the desktop entry zeltgateway.desktop is not installed", install_from_build},
        {"links open another program",
         [](setup&, const std::string& case_dir) {
             // A second entry claims the scheme and is made the default in the user's
             // mimeapps.list, so links open it instead of the gateway.
             write_entry(case_dir + "/data/applications", "browser.desktop", "/usr/bin/true %u");
             fs::create_directories(case_dir + "/config");
             std::ofstream(case_dir + "/config/mimeapps.list")
                 << "[Default Applications]\nx-scheme-handler/zeltgateway=browser.desktop;\n";
         },
         "link handler", "zeltgateway: links open browser.desktop, not the gateway",
         "xdg-mime default zeltgateway.desktop x-scheme-handler/zeltgateway"},
        {"the suite's entry starts another copy",
         [](setup&, const std::string& case_dir) {
             // Only the system-wide entry remains, and it starts another copy; reinstalling from
             // this build is the fix.
             fs::remove_all(case_dir + "/data/applications");
             write_entry(case_dir + "/system-data/applications", "zeltgateway.desktop",
                         "/opt/elsewhere/ZeltGateWay %u");
         },
         "link handler", "starts /opt/elsewhere/ZeltGateWay, not " + std::string(GATEWAY_PATH), install_from_build},
        {"the user's own entry starts another copy, in the way of the suite's",
         [](setup&, const std::string& case_dir) {
             // Both entries exist, and the system's is right, but the user's in XDG_DATA_HOME
             // comes first. The fix therefore removes the user's file, named by its full path.
             write_entry(case_dir + "/system-data/applications", "zeltgateway.desktop",
                         std::string(GATEWAY_PATH) + " %u");
             write_entry(case_dir + "/data/applications", "zeltgateway.desktop", "/opt/elsewhere/ZeltGateWay %u");
         },
         "link handler", "$CASE/data/applications/zeltgateway.desktop starts /opt/elsewhere/ZeltGateWay",
         "rm $CASE/data/applications/zeltgateway.desktop"},
        {"a WebDAV server that does not answer",
         [&](setup& env, auto&) {
             // The server address points at the closed port, and the fix repeats that same
             // address.
             store(env["ZENTRIK_REGISTRY_DIR"], registry_hive::current_user, u"Software\\Zentrik\\PDF\\V1",
                   u"WebDAVServer", platform::text_value(platform::to_utf16(dav_nobody)));
         },
         "WebDAV server", "the server cannot be reached", "check that the server runs and answers at " + dav_nobody},
        {"a WebDAV address in plain http to another computer",
         [&](setup& env, auto&) {
             // A remote host over plain http; the fix asks for an https address with HOST and PATH
             // left to fill in.
             store(env["ZENTRIK_REGISTRY_DIR"], registry_hive::current_user, u"Software\\Zentrik\\PDF\\V1",
                   u"WebDAVServer", platform::text_value(u"http://dms.example.com/store"));
         },
         "WebDAV server", "plain http only to this computer",
         "zreg add \"HKCU\\Software\\Zentrik\\PDF\\V1\" /v WebDAVServer /d https://HOST/PATH /f"},
    };
    // Each case starts from a fresh folder and a fresh healthy set-up, so only its own break is in
    // place. Exit status 1 marks that a problem was found.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const temp_folder case_folder("doctor-case");
        setup env = healthy(case_folder.path());
        c.breaks(env, case_folder.path());
        const doctor_run run = run_doctor(env);
        EXPECT_EQ(run.status, 1);
        const auto found = run.report.find(c.subject);
        ASSERT_NE(found, run.report.end()) << run.output;
        EXPECT_EQ(found->second.verdict, "PROBLEM") << run.output;
        // The detail is matched as a part and the fix as a whole, both after "$CASE" is replaced
        // by this case's folder.
        EXPECT_NE(found->second.detail.find(in_case(c.detail_part, case_folder.path())), std::string::npos)
            << found->second.detail;
        EXPECT_EQ(found->second.fix, in_case(c.fix, case_folder.path()));
    }
}

TEST_F(Doctor, TheServiceLineIsInformationUnlessTheServiceIsInstalledAndEnabled) {
    const counting_listener stranger;  // not the gateway: it closes what it takes
    const int nobody = closed_port();
    using setup = std::map<std::string, std::string>;
    // Every detail in this test ends with this note.
    const std::string works_without = " (zeltgateway: links work without it)";
    const struct {
        const char* name;
        std::function<void(setup&, const std::string& case_dir)> sets_up;
        std::string detail;
        std::string command;
    } cases[] = {
        {"not installed", [&](setup& env, auto&) { env["ZELTGATEWAY_PORT"] = std::to_string(nobody); },
         "nothing answers on 127.0.0.1:" + std::to_string(nobody) + ": the gateway service is not installed" +
             works_without,
         "ZeltGateWay install start"},
        {"installed, not enabled",
         [&](setup& env, const std::string& case_dir) {
             env["ZELTGATEWAY_PORT"] = std::to_string(nobody);
             want_service(env, case_dir);
             // This variable, passed to the recording systemctl, is all that separates this case
             // from the first test's enabled-but-stopped case, which is a PROBLEM with the same
             // command.
             env["SYSTEMCTL_EXIT_IS_ENABLED"] = "1";
         },
         "nothing answers on 127.0.0.1:" + std::to_string(nobody) + ": the gateway service is not running" +
             works_without,
         "ZeltGateWay start"},
        // Without systemd no service runs, enabled or not, and starting
        // one cannot help.
        {"installed and enabled, systemd not installed",
         [&](setup& env, const std::string& case_dir) {
             env["ZELTGATEWAY_PORT"] = std::to_string(nobody);
             want_service(env, case_dir);
             // Nothing is created at this path, so no systemctl can be run, and the doctor reports
             // systemd as not running here.
             env["ZENTRIK_SYSTEMCTL"] = case_dir + "/no-systemctl";
         },
         "nothing answers on 127.0.0.1:" + std::to_string(nobody) + ": systemd does not run here, so no service can" +
             works_without,
         "ZeltGateWay console"},
        {"installed and enabled, systemd not running (a container, WSL)",
         [&](setup& env, const std::string& case_dir) {
             env["ZELTGATEWAY_PORT"] = std::to_string(nobody);
             want_service(env, case_dir);
             // The recorder is present, yet the detail and command match those of a missing
             // systemctl.
             env["SYSTEMCTL_OFFLINE"] = "1";
         },
         "nothing answers on 127.0.0.1:" + std::to_string(nobody) + ": systemd does not run here, so no service can" +
             works_without,
         "ZeltGateWay console"},
        {"not installed, systemd not running",
         [&](setup& env, auto&) {
             // Even without a unit file, systemd not running sets the message, not "not
             // installed".
             env["ZELTGATEWAY_PORT"] = std::to_string(nobody);
             env["SYSTEMCTL_OFFLINE"] = "1";
         },
         "nothing answers on 127.0.0.1:" + std::to_string(nobody) + ": systemd does not run here, so no service can" +
             works_without,
         "ZeltGateWay console"},
        {"another program holds the port of a service not installed",
         [&](setup& env, auto&) { env["ZELTGATEWAY_PORT"] = std::to_string(stranger.port()); },
         "another program holds 127.0.0.1:" + std::to_string(stranger.port()) +
             ", so the gateway cannot listen there; find it with the command below and stop it" + works_without,
         "ss -ltnp 'sport = :" + std::to_string(stranger.port()) + "'"},
    };
    // Status 0 in every case: a missing or unreachable service is information only, and its
    // command an optional step; the detail is compared whole.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const temp_folder case_folder("doctor-case");
        setup env = healthy(case_folder.path());
        c.sets_up(env, case_folder.path());
        const doctor_run run = run_doctor(env);
        EXPECT_EQ(run.status, 0) << run.output;
        const auto found = run.report.find("gateway port");
        ASSERT_NE(found, run.report.end()) << run.output;
        EXPECT_EQ(found->second.verdict, "info") << run.output;
        EXPECT_EQ(found->second.detail, c.detail);
        EXPECT_EQ(found->second.fix, c.command);
    }
}

TEST_F(Doctor, AHealthySetUpIsInOrderAndExitsZero) {
    const temp_folder case_folder("doctor-case");
    // The untouched healthy set-up.
    const doctor_run run = run_doctor(healthy(case_folder.path()));
    EXPECT_EQ(run.status, 0) << run.output;
    // Twelve subjects; the size check below makes sure the doctor reports no other.
    const std::vector<std::string> subjects = {"LibreOffice",     "sandbox",      "fonts",         "converter",
                                               "messages",        "imaging library", "PDF engine", "gateway port",
                                               "link handler",    "install path", "registry values", "WebDAV server"};
    for (const std::string& subject : subjects) {
        SCOPED_TRACE(subject);
        const auto found = run.report.find(subject);
        ASSERT_NE(found, run.report.end()) << run.output;
        EXPECT_EQ(found->second.verdict, "ok") << found->second.detail;
        EXPECT_EQ(found->second.fix, "");
    }
    EXPECT_EQ(run.report.size(), subjects.size());
    // The gateway started in SetUp serves on gateway_port_, which healthy passed on, so this check
    // finds it answering.
    EXPECT_NE(run.report.at("gateway port").detail.find("the gateway answers on 127.0.0.1:"), std::string::npos);
    // No converter has run in this set-up, and that counts as ok.
    EXPECT_EQ(run.report.at("converter").detail, "no converter running: the first conversion starts one");
    // Only the leading part is fixed, so any GMime 3 version passes.
    EXPECT_EQ(run.report.at("messages").detail.rfind(".eml and .msg become PDFs (GMime 3.", 0), 0u)
        << run.report.at("messages").detail;
    // 24 is the length of the closing sentence with its newline; the line is too short for
    // parse_report, so it is checked on the raw output.
    EXPECT_EQ(run.output.substr(run.output.size() - 24), "Everything is in order.\n");
}

// A conversion does not depend on the caller's PATH (the sandbox sets
// one), nor does a link the desktop opens; so the doctor's checks do not
// either: the system's scripts (LibreOffice's start script, xdg-mime) find
// their tools and say nothing on the terminal.
TEST_F(Doctor, ChecksDoNotDependOnThePath) {
    const struct {
        const char* name;
        std::optional<std::string> path;  // nothing: no PATH at all
    } cases[] = {
        {"empty PATH", ""},
        {"no PATH", std::nullopt},
        {"PATH without the system's tools", "/nonexistent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const temp_folder case_folder("doctor-case");
        std::map<std::string, std::string> env = healthy(case_folder.path());
        // An empty string sets PATH to empty, unlike nullopt, which removes the variable.
        if (c.path)
            env["PATH"] = *c.path;
        else
            env.erase("PATH");
        const doctor_run run = run_doctor(env);
        EXPECT_EQ(run.status, 0) << run.output;
        // Only the two checks that run system scripts are required to be ok.
        for (const std::string subject : {"LibreOffice", "link handler"}) {
            const auto found = run.report.find(subject);
            ASSERT_NE(found, run.report.end()) << run.output;
            EXPECT_EQ(found->second.verdict, "ok") << subject << ": " << found->second.detail;
        }
        // Beyond ok, the detail must begin with "LibreOffice ".
        EXPECT_TRUE(run.report.at("LibreOffice").detail.starts_with("LibreOffice ")) << run.output;
        // Nothing may reach stderr: the scripts found their tools without complaining on the
        // terminal.
        EXPECT_EQ(run.errors, "");
    }
}

}  // namespace
