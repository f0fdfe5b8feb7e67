#pragma once

// One HTTP connection's worth of WebDAV requests to one server, over
// libcurl: TLS verified against the system's certificates plus the
// "WebDAVCAFile" setting, the login from the credentials file only on
// requests within a collection the user listed ("WebDAVServers"), a
// connect time-out of 10 s (TLS handshake included) and a whole-request
// time-out from the settings. Redirects are not followed. Connections are
// kept between requests. One object is used by one thread at a time.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "suite/connectors/webdav/collection_url.h"
#include "suite/connectors/webdav/dav_error.h"
#include "suite/connectors/webdav/dav_settings.h"
#include "suite/connectors/webdav/netrc_credentials.h"

namespace webdav {

struct dav_request {
    dav_request(std::string method_, std::string url_, std::vector<std::string> headers_ = {}, std::string body_ = {})
        : method(std::move(method_)), url(std::move(url_)), headers(std::move(headers_)), body(std::move(body_)) {}

    std::string method;  // GET, PUT, MKCOL, PROPFIND, PROPPATCH, MOVE, DELETE
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;                  // sent as it is when not empty
    int upload_fd = -1;                // PUT: the body is this file's bytes from its start,
    int64_t upload_size = 0;           //   exactly this many
    // GET: a 2xx answer's body goes here piece by piece instead of into
    // the response; false stops the transfer (the caller knows why).
    std::function<bool(std::string_view)> sink;
};

struct dav_response {
    long status = 0;
    std::string body;
    std::string date;  // the server's Date header: its clock, for ages
};

class dav_client {
public:
    // Ready to talk to the server of `base`, with the credentials file's
    // entry for its host. Fails when the credentials file is refused.
    static dav_result<dav_client> open(const collection_url& base);

    dav_client(dav_client&&) noexcept;
    dav_client& operator=(dav_client&&) noexcept;
    ~dav_client();

    // Sends `request` and returns the answer, whatever its status. Fails
    // only when no answer came: unreachable, tls, timed_out or failed.
    dav_result<dav_response> send(const dav_request& request);

    // The error for an answer whose status the caller did not expect:
    // 401/403 access_denied (naming the credentials file, or the list of
    // servers when the server is not on it, and what to do),
    // 404 not_found, 507 no_space, anything else failed with the status.
    dav_error refusal(const dav_request& request, const dav_response& response) const;

    const dav_settings& settings() const;

    // Requests end when `*cancelled` turns true (from any thread): the one
    // running within a second, later ones at once, failing `cancelled`.
    // Null: never. The flag outlives the client.
    void stop_when(const std::atomic<bool>* cancelled);

    // The requests from now on share one deadline (timed_out past it)
    // instead of WebDAVTimeoutSeconds each; none: each its own again.
    void share_deadline(std::optional<std::chrono::steady_clock::time_point> deadline);

    // Whether the collection the client was opened for is listed: only
    // then does it get the login.
    bool listed() const;

    // The login sent to that collection, or "" when none is sent (no
    // entry in the credentials file, or the collection is not listed).
    std::string login() const;

private:
    struct state;
    explicit dav_client(std::unique_ptr<state> state);
    std::unique_ptr<state> state_;
};

}  // namespace webdav
