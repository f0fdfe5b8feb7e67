#pragma once

// For tests: another local user, made with useradd for the life of the
// object and removed with userdel, to play the attacker or a reader who
// may not write. Only root can make one; elsewhere available() is false
// and why() says so, for GTEST_SKIP. Programs run as that user through
// setpriv, with no supplementary groups.

#include <pwd.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/run_captured.h"

class second_user {
public:
    second_user() {
        if (::geteuid() != 0) {
            why_ = "making a second user needs root (useradd)";
            return;
        }
        // A new name on each try: tests running at once may hold the lock on
        // /etc/passwd, or (rarely) have drawn the same name.
        for (int attempt = 0; attempt < 50 && !made_; ++attempt) {
            name_ = random_name();
            made_ = run_quietly({"/usr/sbin/useradd", "--no-create-home", "--shell", "/usr/sbin/nologin",
                                 "--user-group", name_}) == 0;
            if (!made_)
                pause();
        }
        const passwd* entry = made_ ? ::getpwnam(name_.c_str()) : nullptr;
        if (!entry) {
            why_ = "useradd " + name_ + " failed";
            return;
        }
        uid_ = entry->pw_uid;
        gid_ = entry->pw_gid;
    }
    ~second_user() {
        for (int attempt = 0; made_ && attempt < 50; ++attempt) {
            if (run_quietly({"/usr/sbin/userdel", name_}) == 0)
                break;
            pause();
        }
    }
    second_user(const second_user&) = delete;
    second_user& operator=(const second_user&) = delete;

    bool available() const { return uid_ != 0; }
    const std::string& why() const { return why_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }

    // `argv` with what runs it as this user in front.
    std::vector<std::string> as_user(const std::vector<std::string>& argv) const {
        std::vector<std::string> wrapped = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid_),
                                            "--regid=" + std::to_string(gid_), "--clear-groups", "--"};
        wrapped.insert(wrapped.end(), argv.begin(), argv.end());
        return wrapped;
    }

private:
    static std::string random_name() {
        unsigned char bytes[4] = {};
        (void)::getrandom(bytes, sizeof bytes, 0);
        std::string name = "ztest";
        for (const unsigned char b : bytes) {
            name += "0123456789abcdef"[b >> 4];
            name += "0123456789abcdef"[b & 15];
        }
        return name;
    }
    static int run_quietly(const std::vector<std::string>& argv) {
        char scratch[] = "/tmp/second-user-XXXXXX";
        if (!::mkdtemp(scratch))
            return -1;
        const int status = run_captured(argv, scratch).status;
        for (const char* name : {"/stdout", "/stderr"})
            ::unlink((std::string(scratch) + name).c_str());
        ::rmdir(scratch);
        return status;
    }
    static void pause() {
        const timespec wait{0, 100 * 1000 * 1000};
        ::nanosleep(&wait, nullptr);
    }

    std::string name_;
    std::string why_;
    bool made_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};
