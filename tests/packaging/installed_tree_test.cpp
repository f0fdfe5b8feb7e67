// The installed tree on its own: what `cmake --install` lays out, and every
// installed program run from there with nothing of the build tree on its
// path, its library path or its run path.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ConvUtils/create_com_object.h"
#include "include/zentrik/pdf_engine.h"
#include "tests/gateway/harness/http_client.h"
#include "tests/packaging/installed_suite.h"
#include "tests/support/program_run.h"
#include "tests/support/read_lines.h"
#include "tests/support/read_whole_file.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Each name here must be a regular file in the install folder and is checked with readelf and ldd
// for where it finds its libraries.
const std::vector<std::string> installed_programs = {
    "ZeltGateWay", "Tracyard", "tracyard-write", "Relaunchor", "zreg",           "zdms",
    "zeltassist",  "drennet",  "drennet-server", "drennet-worker", "drennet-message", "ostrel-convert",
    "Analytics",
};
// Libraries installed beside the programs; besides the RUNPATH and ldd checks, each must lack the
// owner execute bit.
const std::vector<std::string> installed_libraries = {"libVexalDiag.so", "RepolinkManager.so", "PdfEngine.so",
                                                      "ostrel.so", "webdav_doctor_check.so"};
// Names that must have links in /usr/local/bin pointing into the install folder; zentrik-setup is
// among them but not in installed_programs, so the ELF checks skip it.
const std::vector<std::string> typed_commands = {"ZeltGateWay",    "zreg",       "zdms",         "drennet",
                                                 "tracyard-write", "Relaunchor", "zentrik-setup"};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The value of one dynamic-section entry as readelf shows it ("[$ORIGIN]"),
// or "" when the file has none.
std::string dynamic_entry(const std::string& file, const std::string& tag) {
    // A readelf failure becomes a failed expectation, but parsing still goes on; empty output then
    // yields "" through the missing-marker branch.
    const finished_run readelf = run_program({"/usr/bin/readelf", "-d", file}, {"PATH=/usr/bin:/bin"});
    EXPECT_EQ(readelf.status, 0) << readelf.err;
    // readelf prints tags in parentheses, so searching for "(RPATH)" cannot match inside
    // "(RUNPATH)".
    const std::string marker = "(" + tag + ")";
    const size_t at = readelf.out.find(marker);
    if (at == std::string::npos)
        return {};
    // The value is kept with its brackets: for "Library runpath: [$ORIGIN]" the result is
    // "[$ORIGIN]".
    const size_t open = readelf.out.find('[', at);
    const size_t close = readelf.out.find(']', open);
    return readelf.out.substr(open, close - open + 1);
}

// Each test gets the shared staged install and its own scratch folder, which is HOME, registry,
// unit folder and TMPDIR for every program it runs.
class InstalledTree : public ::testing::Test {
protected:
    // All tests share one install; whichever test builds the fixture first runs cmake --install.
    const installed_suite& suite_ = installed_suite::get();
    temp_folder scratch_{"installed-tree"};
    // dir_ binds to scratch_'s path, so it must stay declared after scratch_, since members
    // initialise in declaration order.
    const std::string& dir_ = scratch_.path();

    std::string installed(const std::string& name) const { return suite_.folder + "/" + name; }

    // A person's environment with private registry, trace, unit folders and
    // a recording systemctl in place of the service manager.
    std::vector<std::string> environment() const {
        // Starts from the plain shell environment so nothing of the build tree is on PATH, then
        // points every per-user store into the scratch folder.
        std::vector<std::string> env = plain_environment(dir_);
        // ZENTRIK_SYSTEMCTL swaps in the recorder, which writes each call as one line to
        // dir_/calls for the tests to compare.
        env.insert(env.end(), {
                                  "ZENTRIK_REGISTRY_DIR=" + dir_,
                                  "ZOV_TRACE_DIR=" + dir_ + "/trace",
                                  "TMPDIR=" + dir_,
                                  "ZENTRIK_UNIT_DIR=" + dir_,
                                  "ZENTRIK_SYSTEMCTL=" SYSTEMCTL_RECORDER,
                                  "SYSTEMCTL_RECORD=" + dir_ + "/calls",
                                  "SYSTEMCTL_EXIT_IS_ACTIVE=3",
                              });
        return env;
    }

    // argv is taken by value so its first element can be replaced: {"zreg", "query"} becomes
    // {folder + "/zreg", "query"}.
    finished_run run(std::vector<std::string> argv) const {
        argv[0] = installed(argv[0]);
        return run_program(argv, environment());
    }
};

TEST_F(InstalledTree, HoldsTheSuiteSideBySide) {
    // An empty folder means the install failed; stopping here avoids probing paths such as "/zreg"
    // at the filesystem root.
    ASSERT_FALSE(suite_.folder.empty());
    std::vector<std::string> expected = installed_programs;
    expected.insert(expected.end(), installed_libraries.begin(), installed_libraries.end());
    expected.insert(expected.end(), {"zentrik-setup", "Build.id", "www-data/index.html"});
    for (const std::string& name : expected) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::is_regular_file(installed(name)));
    }
    // Build.id holds the version followed by a line end, compared byte for byte.
    EXPECT_EQ(read_whole_file(installed("Build.id")), "5.1.0\n");
    for (const std::string& name : installed_libraries) {
        // Libraries are not programs: no execute bit, as Debian wants them.
        EXPECT_EQ(fs::status(installed(name)).permissions() & fs::perms::owner_exec, fs::perms::none) << name;
    }
}

// For every ELF file, RUNPATH must be exactly [$ORIGIN] and RPATH absent, ldd must resolve
// everything without naming the build folder, and the diag library must resolve to the installed
// copy.
TEST_F(InstalledTree, ProgramsFindTheirLibrariesBesideThemselvesOnly) {
    std::vector<std::string> elf_files = installed_programs;
    elf_files.insert(elf_files.end(), installed_libraries.begin(), installed_libraries.end());
    for (const std::string& name : elf_files) {
        SCOPED_TRACE(name);
        const std::string file = installed(name);
        EXPECT_EQ(dynamic_entry(file, "RUNPATH"), "[$ORIGIN]");
        // RPATH must be absent because the loader searches it even before LD_LIBRARY_PATH.
        EXPECT_EQ(dynamic_entry(file, "RPATH"), "");
        // The loader as it would start the program: no LD_LIBRARY_PATH.
        const finished_run ldd = run_program({"/usr/bin/ldd", file}, {"PATH=/usr/bin:/bin"});
        EXPECT_EQ(ldd.status, 0) << ldd.err;
        EXPECT_FALSE(contains(ldd.out, "not found")) << ldd.out;
        EXPECT_FALSE(contains(ldd.out, BUILD_DIR)) << ldd.out;
        // Only files that link the diag library are checked for where it resolves.
        if (contains(ldd.out, "libVexalDiag.so")) {
            EXPECT_TRUE(contains(ldd.out, "libVexalDiag.so => " + installed("libVexalDiag.so"))) << ldd.out;
        }
    }
}

// Links and the desktop entry are read in the staged tree but must name INSTALL_FOLDER as on the
// target machine, with no DESTDIR prefix.
TEST_F(InstalledTree, CommandsAndTheLinkHandlerNameTheInstallFolder) {
    for (const std::string& command : typed_commands) {
        SCOPED_TRACE(command);
        const fs::path link = suite_.staged("/usr/local/bin/" + command);
        ASSERT_TRUE(fs::is_symlink(link));
        // read_symlink returns the stored target unresolved, so a DESTDIR prefix or a relative
        // target fails the comparison.
        EXPECT_EQ(fs::read_symlink(link), std::string(INSTALL_FOLDER) + "/" + command);
    }
    const std::string desktop = suite_.staged("/usr/local/share/applications/zeltgateway.desktop");
    const std::vector<std::string> lines = read_lines(desktop);
    for (const std::string& line :
         {std::string("Exec=") + INSTALL_FOLDER + "/ZeltGateWay %u", std::string("NoDisplay=true"),
          std::string("MimeType=x-scheme-handler/zeltgateway;")}) {
        // Each expected line must appear whole somewhere in the entry; order and other lines don't
        // matter.
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    // desktop-file-validate exits non-zero on an invalid entry, and its messages go into the
    // failure output.
    const finished_run validate = run_program({"/usr/bin/desktop-file-validate", desktop}, {"PATH=/usr/bin:/bin"});
    EXPECT_EQ(validate.status, 0) << validate.out << validate.err;
}

// With port 0 the gateway reports the port it got on its first output line; the test fetches the
// page, makes one RPC call, then stops it.
TEST_F(InstalledTree, GatewayServesItsPageAndAnswersRpc) {
    std::vector<std::string> env = environment();
    env.push_back("ZELTGATEWAY_PORT=0");
    program_run gateway({installed("ZeltGateWay"), "console"}, env);
    ASSERT_TRUE(gateway.started());
    const std::string serving = gateway.next_output_line();
    const std::string prefix = "ZeltGateWay: serving on port ";
    // The line must start with the prefix: "ZeltGateWay: serving on port 41234" gives port 41234.
    ASSERT_EQ(serving.rfind(prefix, 0), 0u) << serving << gateway.errors();
    const int port = std::stoi(serving.substr(prefix.size()));

    // The page of the installed www-data (the transport ends a body with a line end).
    const std::string page = read_whole_file(installed("www-data/index.html"));
    ASSERT_FALSE(page.empty());
    // The served body need only start with the file, since the transport adds a line end.
    EXPECT_EQ(gateway_test::body_of(gateway_test::get_response(port, "/")).rfind(page, 0), 0u);
    gateway_test::http_client client(port);
    ASSERT_TRUE(client.send(gateway_test::post_request(R"([1,"get_version",1,1,{}])")));
    EXPECT_TRUE(contains(client.read_response(), R"j({"0":{"str":"Zentrik Lumadoc (version 5.1)"}})j"));

    // SIGINT is the orderly stop, after which the gateway must exit with status 0.
    gateway.send_signal(SIGINT);
    EXPECT_EQ(gateway.finish(), 0) << gateway.errors();
}

// Runs the full cycle with the installed zentrik-setup: systemctl calls, unit file, registry,
// object creation from the installed library, doctor, scanner hand-off, then removal undoing each.
TEST_F(InstalledTree, SetupRegistersAndRemovesTheSuiteWithTheInstalledTools) {
    const std::string folder = suite_.folder + "/";
    // The scanner adapter is touch, so the file Relaunchor hands it gets created, which the wait
    // below looks for.
    const finished_run install = run({"zentrik-setup", "install", "--scanner-adapter", "/usr/bin/touch"});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    // zentrik-setup asks whether systemd runs, then the gateway does.
    EXPECT_EQ(read_lines(dir_ + "/calls"),
              (std::vector<std::string>{"is-system-running", "is-system-running", "daemon-reload",
                                        "enable ZeltGateWay.service", "start ZeltGateWay.service"}));
    EXPECT_TRUE(
        contains(read_whole_file(dir_ + "/ZeltGateWay.service"), "ExecStart=\"" + installed("ZeltGateWay") + "\"\n"));
    const finished_run install_path = run({"zreg", "query", "HKLM\\Software\\Zentrik\\PDF\\V1", "/v", "InstallPath"});
    // The registered path ends with '/', hence folder's trailing slash; zreg separates name, type
    // and value with four spaces.
    EXPECT_TRUE(contains(install_path.out, "InstallPath    REG_SZ    " + folder + "\n")) << install_path.out;
    // The registered class makes an engine from the installed library.
    ::setenv("ZENTRIK_REGISTRY_DIR", dir_.c_str(), 1);
    zentrik::com_ptr<IPdfEngineDocument> engine;
    EXPECT_EQ(create_com_object(CLSID_PdfEngine, IID_IPdfEngineDocument, reinterpret_cast<void**>(engine.put())), S_OK);
    // The installed gateway's doctor finds the registration and the
    // installed suite in order.
    const finished_run doctor = run({"ZeltGateWay", "doctor"});
    // Each expected line starts with a line end so it matches only at the start of a doctor line.
    for (const char* line : {"\nok       imaging library ", "\nok       PDF engine ", "\nok       install path "})
        EXPECT_TRUE(contains(doctor.out, line)) << doctor.out;

    // The scanner entry makes the installed Relaunchor hand a file to the
    // adapter, which creates it.
    const std::string scanned = dir_ + "/scanned page.pdf";
    // The ini names one file whose path contains a space, so it must reach the adapter as one
    // argument.
    std::ofstream(dir_ + "/scan.ini") << "[Files]\nFileCount=1\nFile1=" << scanned << "\n";
    const finished_run relaunch = run({"Relaunchor", dir_ + "/scan.ini"});
    EXPECT_EQ(relaunch.status, 0) << relaunch.err;
    // Polls up to 500 times at 10 ms, about five seconds, for the adapter's file.
    for (int i = 0; i < 500 && !fs::exists(scanned); ++i)
        ::usleep(10'000);  // the adapter is not waited for
    EXPECT_TRUE(fs::exists(scanned));

    // The calls log is cleared so the removal's systemctl calls are compared on their own.
    fs::remove(dir_ + "/calls");
    const finished_run remove = run({"zentrik-setup", "remove"});
    ASSERT_EQ(remove.status, 0) << remove.out << remove.err;
    EXPECT_FALSE(fs::exists(dir_ + "/ZeltGateWay.service"));
    EXPECT_EQ(read_lines(dir_ + "/calls"), (std::vector<std::string>{"is-active --quiet ZeltGateWay.service",
                                                                     "disable ZeltGateWay.service", "daemon-reload"}));
    // After removal neither key may show any REG_SZ value.
    for (const char* key : {"HKLM\\Software\\Zentrik\\PDF\\V1", "HKLM\\SOFTWARE\\PFU\\ScanSnap Extension\\Zentrik"}) {
        const finished_run query = run({"zreg", "query", key});
        EXPECT_FALSE(contains(query.out, "REG_SZ")) << key << ": " << query.out;
    }
    // Releases the first engine before engine.put() is reused for the lookup that must now fail
    // with REGDB_E_CLASSNOTREG.
    engine.reset();
    EXPECT_EQ(create_com_object(CLSID_PdfEngine, IID_IPdfEngineDocument, reinterpret_cast<void**>(engine.put())),
              REGDB_E_CLASSNOTREG);
}

// Where systemd does not run the suite is registered all the same; one
// line says the service was not set up, and no unit is written.
TEST_F(InstalledTree, SetupWithoutSystemdRegistersTheSuiteAndSaysWhyThereIsNoService) {
    // SYSTEMCTL_OFFLINE goes to the recorder; the expected calls show setup stops after a single
    // is-system-running.
    std::vector<std::string> env = environment();
    env.push_back("SYSTEMCTL_OFFLINE=1");
    const finished_run install = run_program({installed("zentrik-setup"), "install"}, env);
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    // The message must be the whole standard output, and standard error must be empty.
    EXPECT_EQ(install.out, "zentrik-setup: the service was not set up: systemd does not run here; links work without it\n");
    EXPECT_EQ(install.err, "");
    EXPECT_EQ(read_lines(dir_ + "/calls"), std::vector<std::string>{"is-system-running"});
    EXPECT_FALSE(fs::exists(dir_ + "/ZeltGateWay.service"));
    const finished_run install_path = run({"zreg", "query", "HKLM\\Software\\Zentrik\\PDF\\V1", "/v", "InstallPath"});
    // The registry still gets the install path with its trailing slash.
    EXPECT_TRUE(contains(install_path.out, "InstallPath    REG_SZ    " + suite_.folder + "/\n")) << install_path.out;
}

TEST_F(InstalledTree, TraceWriterStartsTheInstalledLoggerAndCompletesTheLog) {
    std::ofstream(dir_ + "/rows") << "first row\nsecond row\n";
    // tracyard-write reads the rows file and must leave both rows in the log it was given.
    const finished_run write = run({"tracyard-write", "--input", dir_ + "/rows", dir_ + "/scan.log"});
    ASSERT_EQ(write.status, 0) << write.err;
    const std::string log = read_whole_file(dir_ + "/scan.log");
    EXPECT_TRUE(contains(log, "first row")) << log;
    EXPECT_TRUE(contains(log, "second row")) << log;
}

TEST_F(InstalledTree, DocumentStoreToolKeepsDocumentsAndPrintsTheirLink) {
    const std::string store = dir_ + "/store";
    std::ofstream(dir_ + "/Letter.txt") << "Dear reader\n";
    EXPECT_EQ(run({"zdms", "init", store}).status, 0);
    const finished_run add = run({"zdms", "add", store, "Letters", dir_ + "/Letter.txt"});
    ASSERT_EQ(add.status, 0) << add.err;
    // The first document added under Letters is printed as Letters!1000.1, the id the url step
    // then asks for.
    EXPECT_EQ(add.out, "Letters!1000.1\n");
    EXPECT_EQ(run({"zdms", "check", store}).status, 0);
    const finished_run url = run({"zdms", "url", store, "Letters!1000.1"});
    EXPECT_EQ(url.status, 0) << url.err;
    // Only the start of the link is fixed: scheme, connector and store path.
    EXPECT_EQ(url.out.rfind("zeltgateway://CP&LocalDMS&" + store, 0), 0u) << url.out;
}

TEST_F(InstalledTree, PrintProgramConvertsATextWithLibreOffice) {
    std::ofstream(dir_ + "/note.txt") << "A note from the installed tree\n";
    const finished_run convert = run({"drennet", "/p", dir_ + "/note.txt", dir_ + "/note.pdf", "/noviewpdf"});
    ASSERT_EQ(convert.status, 0) << convert.err;
    // The output counts as a PDF when it starts with the %PDF- header.
    EXPECT_EQ(read_whole_file(dir_ + "/note.pdf").rfind("%PDF-", 0), 0u);
}

TEST_F(InstalledTree, UsageCollectorKeepsItsEventInTheUsersState) {
    // The argument is one string of |-separated fields and must come back verbatim in the log
    // under HOME's .local/state.
    const finished_run collect = run({"Analytics", "Software%5CZentrik|5.1.0|UA-0000000-1|ec|iManage%2010"});
    ASSERT_EQ(collect.status, 0) << collect.err;
    EXPECT_TRUE(contains(read_whole_file(dir_ + "/.local/state/zentrik/analytics.log"),
                         "Software%5CZentrik|5.1.0|UA-0000000-1|ec|iManage%2010"));
}

TEST_F(InstalledTree, ConvertAssistantStartsWithItsQtLibraries) {
    std::vector<std::string> env = environment();
    env.push_back("QT_QPA_PLATFORM=offscreen");
    // Offscreen lets Qt start without a display; with no file list the assistant must print its
    // usage and exit with 2.
    const finished_run usage = run_program({installed("zeltassist")}, env);
    EXPECT_EQ(usage.status, 2);
    EXPECT_TRUE(contains(usage.err, "usage: zeltassist FILE-LIST\n")) << usage.err;
}

}  // namespace
