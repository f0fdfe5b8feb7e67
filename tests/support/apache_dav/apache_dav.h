#pragma once

// For tests and benchmarks: a real Apache (mod_dav, mod_dav_fs,
// mod_auth_basic, mod_ssl) started as a normal process on two loopback
// ports, plain http and https, with a configuration written for it and a
// certificate authority made for the run with openssl. Every path asks
// for the login "anna" with the password "s3cret". The server's files lie
// in `document_root()`, where a test may look at what a client left. The
// server is stopped when the object dies.

#include <sys/types.h>

#include <string>

class apache_dav {
public:
    static constexpr char login[] = "anna";
    static constexpr char password[] = "s3cret";

    // Everything lives in the existing, empty folder `folder`. Check
    // running() (and reason()) afterwards.
    explicit apache_dav(const std::string& folder);
    ~apache_dav();
    apache_dav(const apache_dav&) = delete;
    apache_dav& operator=(const apache_dav&) = delete;

    bool running() const { return pid_ > 0; }
    const std::string& reason() const { return reason_; }

    // "http://127.0.0.1:PORT" and "https://127.0.0.1:PORT" (also valid as
    // "https://localhost:PORT"), without a final "/".
    std::string http_url() const { return "http://127.0.0.1:" + std::to_string(http_port_); }
    std::string https_url() const { return "https://127.0.0.1:" + std::to_string(https_port_); }
    int https_port() const { return https_port_; }

    // The certificate authority that signed the server's certificate (PEM).
    std::string ca_file() const { return folder_ + "/ca.pem"; }
    // The folder the server keeps its documents in (URL path "/").
    std::string document_root() const { return folder_ + "/root"; }
    std::string error_log() const { return folder_ + "/error.log"; }
    // One line per request answered: "METHOD PATH STATUS".
    std::string access_log() const { return folder_ + "/access.log"; }

private:
    bool make_certificates();
    bool write_configuration();
    bool start();

    std::string folder_;
    std::string reason_;
    int http_port_ = 0;
    int https_port_ = 0;
    pid_t pid_ = -1;
};

// Writes a netrc file for `host` with the test login (or `password` when
// given) at `path`, mode 0600, making its folder.
void write_test_netrc(const std::string& path, const std::string& host,
                      const std::string& password = apache_dav::password);
