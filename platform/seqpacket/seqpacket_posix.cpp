#include "platform/seqpacket/seqpacket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace platform {
namespace {

result<sockaddr_un> address_of(const std::string& path, const char* call) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return sys_error{std::string(call) + "(" + path + ")", ENAMETOOLONG, {}};
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

result<unique_fd> new_socket(int extra_flags) {
    unique_fd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | extra_flags, 0));
    if (!fd.valid())
        return last_error("socket(AF_UNIX, SOCK_SEQPACKET)");
    return fd;
}

}  // namespace

result<seqpacket_connection> seqpacket_connection::connect(const std::string& path) {
    auto address = address_of(path, "connect");
    if (!address.ok())
        return address.error();
    // Non-blocking, so a full queue answers EAGAIN instead of stalling the
    // caller; the connection itself is switched back to blocking below.
    auto fd = new_socket(SOCK_NONBLOCK);
    if (!fd.ok())
        return fd.error();
    const auto* raw = reinterpret_cast<const sockaddr*>(&address.value());
    if (::connect(fd.value().get(), raw, sizeof(sockaddr_un)) < 0)
        return last_error("connect(" + path + ")");
    const int flags = ::fcntl(fd.value().get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.value().get(), F_SETFL, flags & ~O_NONBLOCK) < 0)
        return last_error("fcntl(" + path + ")");
    return seqpacket_connection(std::move(fd.value()));
}

result<pid_t> seqpacket_connection::peer_pid() const {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd_.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) < 0)
        return last_error("getsockopt(SO_PEERCRED)");
    return peer.pid;
}

result<std::pair<seqpacket_connection, seqpacket_connection>> seqpacket_connection::pair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) < 0)
        return last_error("socketpair(AF_UNIX, SOCK_SEQPACKET)");
    return std::pair(seqpacket_connection(unique_fd(fds[0])), seqpacket_connection(unique_fd(fds[1])));
}

result<void> seqpacket_connection::send(std::string_view packet, blocking how) const {
    const int flags = MSG_NOSIGNAL | (how == blocking::dont_wait ? MSG_DONTWAIT : 0);
    for (;;) {
        if (::send(fd_.get(), packet.data(), packet.size(), flags) >= 0)
            return {};
        if (errno != EINTR)
            return last_error("send(seqpacket)");
    }
}

result<std::optional<std::string>> seqpacket_connection::receive(std::size_t max_size, blocking how) const {
    std::string packet(max_size, '\0');
    const int flags = how == blocking::dont_wait ? MSG_DONTWAIT : 0;
    for (;;) {
        const ssize_t n = ::recv(fd_.get(), packet.data(), packet.size(), flags);
        if (n > 0) {
            packet.resize(static_cast<std::size_t>(n));
            return std::optional<std::string>(std::move(packet));
        }
        // A zero-length read is the peer's end of file: nobody sends empty
        // packets on these connections.
        if (n == 0)
            return std::optional<std::string>();
        if (errno == ECONNRESET)
            return std::optional<std::string>();
        if (errno != EINTR)
            return last_error("recv(seqpacket)");
    }
}

result<seqpacket_listener> seqpacket_listener::bind(const std::string& path) {
    if (auto address = address_of(path, "bind"); !address.ok())
        return address.error();
    // Only a socket file is replaced; anything else at the name is an error.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode))
        return sys_error{"bind(" + path + ")", EEXIST, {}};

    // Bound and listening under a private name first, then renamed into
    // place: a client that finds the name can connect at once (a socket
    // bound but not yet listening refuses), and a stale socket is replaced
    // in the same step.
    static std::atomic<unsigned> bound{0};
    char staging_name[32];
    std::snprintf(staging_name, sizeof staging_name, ".%x.%x", static_cast<unsigned>(::getpid()), bound++);
    const std::string staging = path.substr(0, path.rfind('/') + 1) + staging_name;
    auto address = address_of(staging, "bind");
    if (!address.ok())
        return address.error();
    auto fd = new_socket(SOCK_NONBLOCK);
    if (!fd.ok())
        return fd.error();
    ::unlink(staging.c_str());  // left by a crashed process that had our pid
    const auto* raw = reinterpret_cast<const sockaddr*>(&address.value());
    if (::bind(fd.value().get(), raw, sizeof(sockaddr_un)) < 0)
        return last_error("bind(" + staging + ")");
    // Whatever the umask, only this user may connect: a peer's message can
    // decide where the listener's owner writes.
    if (::chmod(staging.c_str(), 0600) < 0) {
        sys_error error = last_error("chmod(" + staging + ")");
        ::unlink(staging.c_str());
        return error;
    }
    if (::listen(fd.value().get(), SOMAXCONN) < 0) {
        sys_error error = last_error("listen(" + staging + ")");
        ::unlink(staging.c_str());
        return error;
    }
    if (::rename(staging.c_str(), path.c_str()) < 0) {
        sys_error error = last_error("rename(" + staging + ", " + path + ")");
        ::unlink(staging.c_str());
        return error;
    }
    if (::lstat(path.c_str(), &st) < 0)
        return last_error("lstat(" + path + ")");
    return seqpacket_listener(std::move(fd.value()), path, st.st_dev, st.st_ino);
}

seqpacket_listener::~seqpacket_listener() {
    if (!fd_.valid())
        return;
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_)
        ::unlink(path_.c_str());
}

result<std::optional<seqpacket_connection>> seqpacket_listener::accept() const {
    for (;;) {
        unique_fd fd(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (fd.valid())
            return std::optional<seqpacket_connection>(seqpacket_connection(std::move(fd)));
        if (errno == EAGAIN || errno == ECONNABORTED)
            return std::optional<seqpacket_connection>();
        if (errno != EINTR)
            return last_error("accept(seqpacket)");
    }
}

}  // namespace platform
