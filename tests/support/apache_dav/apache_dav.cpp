/*
 * Starts a real Apache WebDAV server for tests. The constructor makes folders, then creates a
 * certificate authority, a server certificate and an htpasswd with openssl. It then picks two
 * loopback ports, writes httpd.conf and spawns Apache, trying up to three times. The order
 * matters: the configuration names files the certificate step writes, and start() reads that
 * configuration. pid_ is set only once both ports accept a connection, so running() means both
 * answered. The destructor sends SIGTERM, waits up to ten seconds, then kills the process group.
 */
#include "tests/support/apache_dav/apache_dav.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/fd/unique_fd.h"
#include "platform/process/process.h"

namespace {

constexpr char apache_program[] = "/usr/sbin/apache2";
constexpr char modules[] = "/usr/lib/apache2/modules/";

// Runs a helper program quietly; true when it exits 0.
bool run_quietly(const std::vector<std::string>& argv) {
    // Both output streams of the helper go to /dev/null, so openssl's progress text stays out of
    // test output.
    platform::unique_fd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    auto pid = platform::spawn(argv, platform::spawn_options{.stdout_fd = null.get(), .stderr_fd = null.get()});
    if (!pid.ok())
        return false;
    auto status = platform::wait_for_exit(pid.value());
    return status.ok() && status.value() == 0;
}

// A port nobody listens on right now, chosen by the kernel.
int free_port() {
    // Binding a zeroed port makes the kernel pick a free ephemeral one, which getsockname reads
    // back. The socket closes on return, so the port is free again but unreserved; 0 is returned
    // when bind or getsockname fails.
    platform::unique_fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

bool answers(int port) {
    platform::unique_fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// For example, load("dav_module", "mod_dav.so") gives "LoadModule dav_module
// /usr/lib/apache2/modules/mod_dav.so" and a newline.
std::string load(const char* module, const char* file) {
    return std::string("LoadModule ") + module + " " + modules + file + "\n";
}

}  // namespace

apache_dav::apache_dav(const std::string& folder) : folder_(folder) {
    std::filesystem::create_directories(document_root());
    std::filesystem::create_directories(folder_ + "/run");
    // On failure pid_ stays -1, so running() is false and reason_ names the openssl step that
    // failed.
    if (!make_certificates())
        return;
    // The ports are free when chosen; another program may take one before
    // Apache binds it, so a failed start tries other ports.
    for (int attempt = 0; attempt < 3 && !running(); ++attempt) {
        http_port_ = free_port();
        https_port_ = free_port();
        // Each socket from free_port is closed before the next is bound, so both calls can return
        // the same port; that attempt is skipped.
        if (http_port_ == https_port_)
            continue;
        if (write_configuration())
            start();
    }
}

apache_dav::~apache_dav() {
    if (!running())
        return;
    ::kill(pid_, SIGTERM);
    // Apache was spawned in its own process group, so on a timeout or wait error the group kill
    // also reaches its child processes. The last wait reaps the main process.
    auto ended = platform::wait_until_ended(pid_, std::chrono::seconds(10));
    if (!ended.ok() || !ended.value())
        (void)platform::kill_process_group(pid_);
    (void)platform::wait_for_exit(pid_);
}

bool apache_dav::make_certificates() {
    const std::string f = folder_ + "/";
    std::ofstream(f + "server.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                       "basicConstraints=CA:FALSE\n"
                                       "keyUsage=digitalSignature,keyEncipherment\n"
                                       "extendedKeyUsage=serverAuth\n";
    const std::vector<std::vector<std::string>> steps = {
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         f + "ca.key", "-out", f + "ca.pem", "-days", "2", "-subj", "/CN=Zentrik test CA"},
        {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         f + "server.key", "-out", f + "server.csr", "-subj", "/CN=127.0.0.1"},
        {"openssl", "x509", "-req", "-in", f + "server.csr", "-CA", f + "ca.pem", "-CAkey", f + "ca.key",
         "-CAcreateserial", "-out", f + "server.pem", "-days", "2", "-extfile", f + "server.ext"},
    };
    for (const auto& step : steps) {
        std::vector<std::string> argv = step;
        // step[1] is kept for the reason text, such as "openssl x509 failed".
        argv[0] = "/usr/bin/openssl";
        if (!run_quietly(argv)) {
            reason_ = "openssl " + step[1] + " failed";
            return false;
        }
    }
    // The login's hash, in the form Apache reads (apr1 MD5).
    const std::string hash_file = f + "password.hash";
    platform::unique_fd out(::open(hash_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    // The apr1 hash is printed on stdout, which goes into password.hash.
    auto pid = platform::spawn({"/usr/bin/openssl", "passwd", "-apr1", password},
                               platform::spawn_options{.stdout_fd = out.get()});
    if (!pid.ok() || !platform::wait_for_exit(pid.value()).ok()) {
        reason_ = "openssl passwd failed";
        return false;
    }
    std::string hash;
    // The hash is the first line of that output; htpasswd then holds one line "anna:<hash>".
    std::getline(std::ifstream(hash_file), hash);
    std::ofstream(f + "htpasswd") << login << ":" << hash << "\n";
    return true;
}

bool apache_dav::write_configuration() {
    const std::string& f = folder_;
    // The CustomLog format writes lines like "GET /a.txt 200" to access_log().
    std::string conf = "ServerRoot " + f + "\nPidFile " + f + "/run/httpd.pid\nDefaultRuntimeDir " + f +
                       "/run\nMutex file:" + f + "/run default\nErrorLog " + error_log() +
                       "\nLogLevel warn\nCustomLog " + access_log() + " \"%m %U %>s\"\nServerName 127.0.0.1\nListen 127.0.0.1:" + std::to_string(http_port_) +
                       "\nListen 127.0.0.1:" + std::to_string(https_port_) + "\n";
    // Apache refuses to serve as root: under root it takes the unprivileged
    // account, which then must own what it writes.
    if (::geteuid() == 0) {
        conf += "User nobody\nGroup nogroup\n";
        const passwd* nobody = ::getpwnam("nobody");
        const group* nogroup = ::getgrnam("nogroup");
        if (!nobody || !nogroup) {
            reason_ = "no user nobody or group nogroup to run Apache as";
            return false;
        }
        // The unprivileged account must write documents, lock files and the pid file. Mode 0755
        // lets it pass through the folder.
        for (const std::string& path : {document_root(), f + "/run"})
            (void)::chown(path.c_str(), nobody->pw_uid, nogroup->gr_gid);
        ::chmod(f.c_str(), 0755);
    }
    conf += load("mpm_event_module", "mod_mpm_event.so") + load("authz_core_module", "mod_authz_core.so") +
            load("authz_user_module", "mod_authz_user.so") + load("authn_core_module", "mod_authn_core.so") +
            load("authn_file_module", "mod_authn_file.so") + load("auth_basic_module", "mod_auth_basic.so") +
            load("dav_module", "mod_dav.so") + load("dav_fs_module", "mod_dav_fs.so") +
            load("socache_shmcb_module", "mod_socache_shmcb.so") + load("ssl_module", "mod_ssl.so");
    // Basic authentication guards the whole document root on both ports. SSL is switched on only
    // in the virtual host on the https port, so the http port stays plain.
    conf += "DAVLockDB " + f + "/run/davlock\nDocumentRoot " + document_root() + "\n<Directory " + document_root() +
            ">\n  Dav On\n  AuthType Basic\n  AuthName dms\n  AuthUserFile " + f +
            "/htpasswd\n  Require valid-user\n</Directory>\n"
            "<VirtualHost 127.0.0.1:" +
            std::to_string(https_port_) + ">\n  SSLEngine on\n  SSLCertificateFile " + f +
            "/server.pem\n  SSLCertificateKeyFile " + f + "/server.key\n</VirtualHost>\n";
    std::ofstream(f + "/httpd.conf") << conf;
    return true;
}

bool apache_dav::start() {
    // Appending keeps output from earlier attempts; all of it is read back into reason_ on
    // failure.
    platform::unique_fd log(::open((folder_ + "/apache.out").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    // -DFOREGROUND keeps Apache as the spawned process itself, so this pid is the server that the
    // destructor signals.
    auto pid = platform::spawn({apache_program, "-f", folder_ + "/httpd.conf", "-DFOREGROUND"},
                               platform::spawn_options{.new_process_group = true, .stdout_fd = log.get(), .stderr_fd = log.get()});
    if (!pid.ok()) {
        reason_ = pid.error().text();
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        if (answers(http_port_) && answers(https_port_)) {
            pid_ = pid.value();
            return true;
        }
        // Each short wait both paces the polling loop and notices when Apache has already exited,
        // which ends the loop early.
        auto ended = platform::wait_until_ended(pid.value(), std::chrono::milliseconds(20));
        if (ended.ok() && ended.value())
            break;
    }
    (void)platform::kill_process_group(pid.value());
    (void)platform::wait_for_exit(pid.value());
    std::ifstream out(folder_ + "/apache.out");
    reason_ = "Apache did not start: " + std::string(std::istreambuf_iterator<char>(out), {});
    return false;
}

void write_test_netrc(const std::string& path, const std::string& host, const std::string& password) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The mode given to open applies only when the file is created; fchmod sets 0600 on an
    // existing file too.
    platform::unique_fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ::fchmod(fd.get(), 0600);
    const std::string text = "machine " + host + " login " + apache_dav::login + " password " + password + "\n";
    (void)!::write(fd.get(), text.data(), text.size());
}
