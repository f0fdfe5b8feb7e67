// The Debian package built by cpack: lintian finds no error, and on this
// machine dpkg installs, upgrades, removes and purges it with the effects
// its maintainer scripts promise. No service manager runs on a test machine,
// so systemctl is the recording stand-in (through ZENTRIK_SYSTEMCTL, which
// dpkg passes on to the maintainer scripts); everything else is real: the
// files in /opt, /usr and /etc, the machine's registry hive, dpkg's database.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ConvUtils/create_com_object.h"
#include "include/zentrik/pdf_engine.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_value.h"
#include "platform/text/utf.h"
#include "tests/packaging/installed_suite.h"
#include "tests/support/read_lines.h"
#include "tests/support/read_whole_file.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr char package[] = "zentrik-suite";
constexpr char package_folder[] = "/opt/zentrik";
constexpr char unit_file[] = "/etc/systemd/system/ZeltGateWay.service";
constexpr char machine_hive_folder[] = "/etc/zentrik";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The one .deb that the packaging fixture built.
std::string built_package() {
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(PACKAGE_DIR, ignored)) {
        if (entry.path().extension() == ".deb")
            found.push_back(entry.path());
    }
    EXPECT_EQ(found.size(), 1u) << "packages in " PACKAGE_DIR;
    return found.empty() ? std::string() : found.front();
}

// The text of REG_SZ `name` under `path` of the machine hive; "" when missing.
std::string machine_text(std::u16string_view path, std::u16string_view name) {
    auto key = platform::registry_key::open(platform::registry_hive::local_machine, path);
    if (!key.ok())
        return {};
    auto value = key.value().value(name);
    return value.ok() ? platform::to_utf8(platform::data_as_text(value.value().data)) : std::string();
}

// What creating the PDF engine by its class identifier answers.
HRESULT create_pdf_engine() {
    zentrik::com_ptr<IPdfEngineDocument> engine;
    return create_com_object(CLSID_PdfEngine, IID_IPdfEngineDocument, reinterpret_cast<void**>(engine.put()));
}

bool machine_key_exists(std::u16string_view path) {
    return platform::registry_key::open(platform::registry_hive::local_machine, path).ok();
}

// Every conversion runs in bubblewrap's sandbox, so the package cannot do
// without it; the office and the fonts are only recommended.
TEST(DebianPackage, DependsOnTheSandbox) {
    const std::string deb = built_package();
    ASSERT_FALSE(deb.empty());
    const struct {
        const char* field;
        bool names_bubblewrap;
    } cases[] = {{"Depends", true}, {"Recommends", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const finished_run field = run_program({"/usr/bin/dpkg-deb", "--field", deb, c.field}, {"PATH=/usr/bin:/bin"});
        ASSERT_EQ(field.status, 0) << field.err;
        EXPECT_EQ(contains(field.out, "bubblewrap"), c.names_bubblewrap) << field.out;
    }
}

TEST(DebianPackage, LintianReportsNoError) {
    const std::string deb = built_package();
    ASSERT_FALSE(deb.empty());
    if (!fs::exists("/usr/bin/lintian"))
        GTEST_SKIP() << "lintian is not installed (scripts/setup installs it)";
    temp_folder home("lintian");
    const finished_run lintian =
        run_program({"/usr/bin/lintian", "--no-cfg", "--fail-on", "error", deb}, plain_environment(home.path()));
    EXPECT_EQ(lintian.status, 0) << lintian.out << lintian.err;
    for (const std::string& line : lines_of(lintian.out))
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
}

// dpkg run as a person would, with the recording systemctl in place of the
// service manager; retried while another dpkg or apt holds the lock.
class DebianPackageOnThisMachine : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "installing a package needs root; run the tests as root to include it";
        if (!fs::exists("/usr/bin/dpkg"))
            GTEST_SKIP() << "dpkg is missing: not a Debian machine";
        if (status() != "not-installed" || fs::exists(package_folder) || fs::exists(unit_file) ||
            fs::exists(machine_hive_folder))
            GTEST_SKIP() << "the suite or its files are already on this machine; the test would change them";
        // The maintainer scripts and this test then use the machine's own hive.
        ::unsetenv("ZENTRIK_REGISTRY_DIR");
        touched_ = true;
    }

    void TearDown() override {
        // Whatever failed, the machine ends as it began.
        if (touched_ && status() != "not-installed")
            (void)dpkg({"--purge", package});
    }

    finished_run dpkg(const std::vector<std::string>& arguments) const {
        std::vector<std::string> argv{"/usr/bin/dpkg"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                        "HOME=" + dir_,
                                        "LANG=C.UTF-8",
                                        "DEBIAN_FRONTEND=noninteractive",
                                        "ZENTRIK_SYSTEMCTL=" SYSTEMCTL_RECORDER,
                                        "SYSTEMCTL_RECORD=" + dir_ + "/calls"};
        if (offline_)
            env.push_back("SYSTEMCTL_OFFLINE=1");
        for (int attempt = 0;; ++attempt) {
            finished_run run = run_program(argv, env);
            if (run.status == 0 || attempt == 120 || !contains(run.err, "lock"))
                return run;
            ::sleep(1);
        }
    }

    // dpkg's word for the package's state: "installed", "config-files",
    // "not-installed".
    std::string status() const {
        const finished_run query =
            run_program({"/usr/bin/dpkg-query", "-W", "-f=${db:Status-Status}", package}, {"PATH=/usr/bin:/bin"});
        return query.status == 0 ? query.out : "not-installed";
    }

    // The systemctl calls since the last look.
    std::vector<std::string> calls() {
        std::vector<std::string> lines = read_lines(dir_ + "/calls");
        fs::remove(dir_ + "/calls");
        return lines;
    }

    temp_folder scratch_{"debian-package"};
    const std::string& dir_ = scratch_.path();
    bool touched_ = false;
    bool offline_ = false;  // systemctl answers as where systemd does not run
};

TEST_F(DebianPackageOnThisMachine, InstallUpgradeRemoveAndPurge) {
    const std::string deb = built_package();
    ASSERT_FALSE(deb.empty());
    const std::string folder = std::string(package_folder) + "/";
    const std::vector<std::string> stopped_and_removed = {"is-active --quiet ZeltGateWay.service",
                                                          "stop ZeltGateWay.service", "disable ZeltGateWay.service",
                                                          "daemon-reload"};
    // zentrik-setup asks whether systemd runs, then the gateway does.
    const std::vector<std::string> installed_and_started = {"is-system-running", "is-system-running",
                                                            "daemon-reload", "enable ZeltGateWay.service",
                                                            "start ZeltGateWay.service"};

    // Install: files, commands, link handler, service enabled and started,
    // registry values.
    finished_run run = dpkg({"--install", deb});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(status(), "installed");
    EXPECT_EQ(calls(), installed_and_started);
    EXPECT_TRUE(contains(read_whole_file(unit_file), "ExecStart=\"" + folder + "ZeltGateWay\"\n"));
    EXPECT_TRUE(contains(read_whole_file(unit_file), "WantedBy=multi-user.target\n"));
    EXPECT_TRUE(contains(read_whole_file(unit_file), "LimitNOFILE=8192\n"));  // room for its connections
    for (const std::string command : {"ZeltGateWay", "zdms", "zreg", "drennet"})
        EXPECT_EQ(fs::read_symlink("/usr/bin/" + command), folder + command);
    EXPECT_EQ(machine_text(u"Software\\Zentrik\\PDF\\V1", u"InstallPath"), folder);
    EXPECT_EQ(create_pdf_engine(), S_OK);
    const std::vector<std::string> cache = read_lines("/usr/share/applications/mimeinfo.cache");
    EXPECT_NE(std::find(cache.begin(), cache.end(), "x-scheme-handler/zeltgateway=zeltgateway.desktop;"), cache.end());

    // The scanner entry, asked for after the install, goes with the removal.
    run = run_program(
        {"/usr/bin/zentrik-setup", "install", "--scanner-adapter", "/usr/bin/true"},
        {"PATH=/usr/bin:/bin", "ZENTRIK_SYSTEMCTL=" SYSTEMCTL_RECORDER, "SYSTEMCTL_RECORD=" + dir_ + "/calls"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(machine_text(u"SOFTWARE\\PFU\\ScanSnap Extension\\Zentrik", u""), folder + "Relaunchor");
    calls();

    // Upgrade (the same version again): the unit written anew, the service
    // restarted on the new files.
    run = dpkg({"--install", deb});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::vector<std::string> restarted = {"is-system-running"};
    restarted.insert(restarted.end(), stopped_and_removed.begin(), stopped_and_removed.end());
    restarted.insert(restarted.end(), installed_and_started.begin() + 1, installed_and_started.end());
    EXPECT_EQ(calls(), restarted);
    EXPECT_TRUE(fs::exists(unit_file));

    // Remove: service stopped and gone, registration gone, settings kept.
    run = dpkg({"--remove", package});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(status(), "config-files");
    EXPECT_EQ(calls(), stopped_and_removed);
    EXPECT_FALSE(fs::exists(unit_file));
    EXPECT_FALSE(fs::exists(package_folder));
    EXPECT_FALSE(fs::exists(fs::symlink_status("/usr/bin/ZeltGateWay")));
    EXPECT_EQ(machine_text(u"Software\\Zentrik\\PDF\\V1", u"InstallPath"), "");
    EXPECT_FALSE(machine_key_exists(u"SOFTWARE\\PFU\\ScanSnap Extension\\Zentrik"));
    EXPECT_EQ(create_pdf_engine(), REGDB_E_CLASSNOTREG);
    EXPECT_TRUE(fs::exists(std::string(machine_hive_folder) + "/registry/HKLM.db"));
    EXPECT_FALSE(contains(read_whole_file("/usr/share/applications/mimeinfo.cache"), "zeltgateway"));

    // Purge: the machine's registry hive goes too.
    run = dpkg({"--purge", package});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(status(), "not-installed");
    EXPECT_FALSE(fs::exists(machine_hive_folder));
    EXPECT_EQ(calls(), std::vector<std::string>{});
}

// In a container, WSL or a chroot the package installs all the same: its
// scripts say in one line that the service was not set up, and nothing
// of systemd's is touched.
TEST_F(DebianPackageOnThisMachine, InstallsWhereSystemdDoesNotRun) {
    const std::string deb = built_package();
    ASSERT_FALSE(deb.empty());
    offline_ = true;
    finished_run run = dpkg({"--install", deb});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(status(), "installed");
    EXPECT_TRUE(contains(run.out,
                         "zentrik-setup: the service was not set up: systemd does not run here; links work without it\n"))
        << run.out;
    EXPECT_FALSE(contains(run.err, "systemd")) << run.err;
    EXPECT_EQ(calls(), std::vector<std::string>{"is-system-running"});
    EXPECT_FALSE(fs::exists(unit_file));
    EXPECT_EQ(machine_text(u"Software\\Zentrik\\PDF\\V1", u"InstallPath"), std::string(package_folder) + "/");

    run = dpkg({"--purge", package});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(status(), "not-installed");
    EXPECT_FALSE(fs::exists(package_folder));
}

}  // namespace
