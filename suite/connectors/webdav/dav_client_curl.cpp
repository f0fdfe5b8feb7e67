/*
 * Sends WebDAV requests over a single reused libcurl easy handle, held in the client's state
 * together with the credentials entry, the settings, the parsed list of allowed collections, an
 * optional cancel flag and an optional shared deadline. open builds that state. stop_when and
 * share_deadline change it for the sends that follow. Each send resets the handle's options, sets
 * them again for its one request, and collects the body, Date header and upload progress in a
 * transfer through curl callbacks. It then maps curl's result code to a dav_failure. refusal turns
 * an unexpected HTTP status into an error that explains what to do.
 */
#include "suite/connectors/webdav/dav_client.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "suite/connectors/webdav/dav_settings.h"

namespace webdav {
namespace {

// The cap applies only to bodies kept in the response. Bodies handed to a GET sink are never
// counted.
constexpr size_t max_answer_bytes = 64 << 20;  // a listing larger than this is not a sane answer
constexpr char system_certificates[] = "/etc/ssl/certs";

struct curl_closer {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct slist_closer {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What one transfer collects through curl's callbacks.
struct transfer {
    CURL* handle = nullptr;
    // Points at the caller's request for the length of one send; the callbacks read sink,
    // upload_fd and upload_size from it.
    const dav_request* request = nullptr;
    dav_response response;
    int64_t uploaded = 0;
    // These two flags tell apart the two reasons on_body can fail the transfer, since curl reports
    // both as the same write error.
    bool too_large = false;
    bool sink_stopped = false;
};

// curl passes an element size of 1 in the unnamed parameter, so the last count is the chunk's byte
// count. Returning anything other than that count makes curl_easy_perform fail.
size_t on_body(char* data, size_t, size_t size, void* user) {
    auto& t = *static_cast<transfer*>(user);
    long status = 0;
    curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
    // The status is checked for each chunk. A non-2xx answer with a sink still goes into
    // response.body, so refusal and the caller see the server's error text rather than the sink.
    if (t.request->sink && status >= 200 && status < 300) {
        if (!t.request->sink(std::string_view(data, size))) {
            t.sink_stopped = true;
            return CURL_WRITEFUNC_ERROR;
        }
        return size;
    }
    if (t.response.body.size() + size > max_answer_bytes) {
        t.too_large = true;
        return CURL_WRITEFUNC_ERROR;
    }
    t.response.body.append(data, size);
    return size;
}

size_t on_header(char* data, size_t, size_t size, void* user) {
    auto& t = *static_cast<transfer*>(user);
    const std::string_view line(data, size);
    // Each header line arrives separately, with its CRLF. "Date: Tue, ..." keeps only the text
    // after the colon, with leading blanks and the line end trimmed.
    if (line.size() > 5 && strncasecmp(line.data(), "date:", 5) == 0) {
        std::string_view value = line.substr(5);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n'))
            value.remove_suffix(1);
        t.response.date = std::string(value);
    }
    return size;
}

size_t on_upload(char* buffer, size_t, size_t size, void* user) {
    auto& t = *static_cast<transfer*>(user);
    const int64_t left = t.request->upload_size - t.uploaded;
    if (left <= 0)
        return 0;
    for (;;) {
        // pread at the count already sent always reads from the file's start at the right offset
        // and never moves the descriptor's own position. With upload_size 10 and a 16384-byte
        // buffer, the first call reads 10 bytes and the next call returns 0, which ends the
        // upload.
        const ssize_t got =
            ::pread(t.request->upload_fd, buffer, std::min<int64_t>(left, static_cast<int64_t>(size)), t.uploaded);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return CURL_READFUNC_ABORT;  // the file shrank or cannot be read
        t.uploaded += got;
        return static_cast<size_t>(got);
    }
}

std::string unlisted_server(const std::string& url) {
    return "the server " + url +
           " is not one of your WebDAV servers; if you trust it, list it under WebDAVServers (zdms trust " + url +
           ")";
}

int on_progress(void* cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return makes curl abort with CURLE_ABORTED_BY_CALLBACK, which send reports as
    // cancelled.
    return static_cast<const std::atomic<bool>*>(cancelled)->load() ? 1 : 0;
}

std::string whole_document_time(const dav_settings& settings) {
    return "the WebDAVTimeoutSeconds setting allows " + std::to_string(settings.request_timeout.count()) +
           " s for all the requests of one document";
}

// The codes listed here become dav_failure::tls, whose text points to the WebDAVCAFile setting.
bool is_tls_failure(CURLcode code) {
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
            return true;
        default:
            return false;
    }
}

}  // namespace

struct dav_client::state {
    std::unique_ptr<CURL, curl_closer> handle;
    collection_url base;
    std::string netrc;
    std::optional<credentials> login;
    dav_settings settings;
    // Filled once by open. A WebDAVServers entry that parse_collection_url refuses is dropped, so
    // it never allows the login.
    std::vector<collection_url> listed;  // the collections the login may go to
    const std::atomic<bool>* cancelled = nullptr;
    std::optional<std::chrono::steady_clock::time_point> deadline;

    // Whether the request URL `url` lies within a listed collection.
    bool is_listed(const std::string& url) const {
        // A request URL that does not parse as a collection URL counts as not listed and is sent
        // without the login. That includes a URL with a query, or plain http to a host that is not
        // loopback.
        auto parsed = parse_collection_url(url);
        return parsed.ok() && std::any_of(listed.begin(), listed.end(), [&](const collection_url& collection) {
                   return lies_within(parsed.value(), collection);
               });
    }
};

dav_client::dav_client(std::unique_ptr<state> state) : state_(std::move(state)) {}
dav_client::dav_client(dav_client&&) noexcept = default;
dav_client& dav_client::operator=(dav_client&&) noexcept = default;
dav_client::~dav_client() = default;

dav_result<dav_client> dav_client::open(const collection_url& base) {
    auto made = std::make_unique<state>();
    made->base = base;
    made->netrc = netrc_path();
    // The entry is looked up by host alone. Whether it is actually sent is decided for each
    // request by is_listed.
    auto login = read_credentials(made->netrc, base.host);
    if (!login.ok())
        return login.error();
    made->login = std::move(login.value());
    made->settings = read_dav_settings();
    for (const std::string& server : made->settings.servers) {
        if (auto listed = parse_collection_url(server); listed.ok())
            made->listed.push_back(std::move(listed.value()));
    }
    // The handle is created last, so a refused credentials file returns before any curl resource
    // exists.
    made->handle.reset(curl_easy_init());
    if (!made->handle)
        return dav_error{dav_failure::failed, "curl_easy_init failed (out of memory?)"};
    return dav_client(std::move(made));
}

const dav_settings& dav_client::settings() const {
    return state_->settings;
}

void dav_client::stop_when(const std::atomic<bool>* cancelled) {
    state_->cancelled = cancelled;
}

void dav_client::share_deadline(std::optional<std::chrono::steady_clock::time_point> deadline) {
    state_->deadline = deadline;
}

bool dav_client::listed() const {
    // The base URL goes through the same test as request URLs, so login() reports the login
    // exactly when send would attach it for the base.
    return state_->is_listed(state_->base.text());
}

std::string dav_client::login() const {
    return state_->login && listed() ? state_->login->login : std::string();
}

dav_result<dav_response> dav_client::send(const dav_request& request) {
    const std::string what = request.method + " " + request.url + ": ";
    // A flag already set fails the request before anything reaches the network.
    if (state_->cancelled && state_->cancelled->load())
        return dav_error{dav_failure::cancelled, what + "cancelled"};
    auto time_allowed = std::chrono::duration_cast<std::chrono::milliseconds>(state_->settings.request_timeout);
    if (state_->deadline) {
        // With a shared deadline, the time left replaces WebDAVTimeoutSeconds: a deadline 3 s away
        // allows 3000 ms. No time left at all means the request is never sent.
        time_allowed = std::chrono::duration_cast<std::chrono::milliseconds>(*state_->deadline -
                                                                             std::chrono::steady_clock::now());
        if (time_allowed.count() <= 0)
            return dav_error{dav_failure::timed_out, what + "not sent: " + whole_document_time(state_->settings)};
    }
    CURL* curl = state_->handle.get();
    // Without the reset, options from the previous request would carry over, such as UPLOAD, a
    // custom method, POSTFIELDS or the credentials.
    curl_easy_reset(curl);  // options only: the connection and TLS session stay
    transfer t;
    t.handle = curl;
    t.request = &request;
    char reason[CURL_ERROR_SIZE] = "";
    std::unique_ptr<curl_slist, slist_closer> headers;
    for (const std::string& header : request.headers)
        headers.reset(curl_slist_append(headers.release(), header.c_str()));
    // curl would otherwise wait for "100 Continue" before each larger PUT.
    headers.reset(curl_slist_append(headers.release(), "Expect:"));

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Only http and https are allowed, whatever scheme request.url names.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl's time-outs from relying on signals, since the client may run on any thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, reason);
    // The setting is in seconds and curl takes milliseconds: 10 s becomes 10000.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(dav_settings::connect_timeout.count() * 1000));
    // Covers the whole transfer, connecting included, and is either the per-request setting or the
    // time left to the shared deadline.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(time_allowed.count()));
    if (state_->cancelled) {
        // Called at least once a second, also while the server sends nothing.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, state_->cancelled);
    }
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CAPATH, system_certificates);
    if (!state_->settings.ca_file.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, state_->settings.ca_file.c_str());
    // Only our own credentials file counts, never ~/.netrc; a redirect is
    // not followed, so the login cannot travel on to another server.
    curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
    // Credentials are attached only when this request's URL lies within a listed collection.
    // Otherwise the request goes out without a login, and a resulting 401 is explained by refusal.
    if (state_->login && state_->is_listed(request.url)) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(curl, CURLOPT_USERNAME, state_->login->login.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, state_->login->password.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    // For PUT, the bytes come only from upload_fd, and the announced size is upload_size;
    // request.body is not sent. A GET also sends no body.
    if (request.method == "PUT") {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, on_upload);
        curl_easy_setopt(curl, CURLOPT_READDATA, &t);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.upload_size));
    } else if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (!request.body.empty()) {
            // POSTFIELDS makes curl use request.body's bytes in place, which works because request
            // outlives curl_easy_perform.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        }
    }

    const CURLcode code = curl_easy_perform(curl);
    // Read even when the transfer failed, so the status stays 0 when no answer arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &t.response.status);
    if (code == CURLE_OK)
        return std::move(t.response);
    if (t.sink_stopped)
        return std::move(t.response);  // the sink knows what went wrong
    // curl's error buffer holds the more specific text when it was filled. Otherwise the generic
    // text for the code is used.
    const std::string detail = reason[0] ? reason : curl_easy_strerror(code);
    // An abort counts as cancelled only when the flag is set. An abort by on_upload, for a file
    // that shrank, falls through to failed.
    if (code == CURLE_ABORTED_BY_CALLBACK && state_->cancelled && state_->cancelled->load())
        return dav_error{dav_failure::cancelled, what + "cancelled"};
    if (t.too_large)
        return dav_error{dav_failure::failed, what + "the answer is larger than 64 MiB"};
    if (is_tls_failure(code))
        return dav_error{dav_failure::tls, what + "TLS failed: " + detail +
                                               " (a private certificate authority goes into the WebDAVCAFile setting)"};
    curl_off_t connected = 0;
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
    // A time-out with no recorded connect time means the connection never came up, so it is
    // reported as unreachable rather than timed_out. The shown text names only the base server.
    if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
        (code == CURLE_OPERATION_TIMEDOUT && connected == 0))
        return dav_error{dav_failure::unreachable, what + "the server cannot be reached: " + detail,
                         "the document store's server " + state_->base.scheme + "://" + state_->base.authority +
                             " cannot be reached"};
    // With a shared deadline, the time-out message speaks of the whole document's allowance
    // instead of a single request's.
    if (code == CURLE_OPERATION_TIMEDOUT && state_->deadline)
        return dav_error{dav_failure::timed_out, what + detail + " (" + whole_document_time(state_->settings) + ")"};
    if (code == CURLE_OPERATION_TIMEDOUT)
        return dav_error{dav_failure::timed_out, what + detail + " (the WebDAVTimeoutSeconds setting allows " +
                                                     std::to_string(state_->settings.request_timeout.count()) + " s)"};
    return dav_error{dav_failure::failed, what + detail};
}

dav_error dav_client::refusal(const dav_request& request, const dav_response& response) const {
    const std::string what = request.method + " " + request.url + ": HTTP " + std::to_string(response.status);
    switch (response.status) {
        case 401:
            // The 401 cases are checked in order: a URL outside the listed collections, which was
            // therefore sent without a login; then no entry in the credentials file; then a login
            // the server rejected. 403 gives no credential hint, because a login was accepted.
            if (!state_->is_listed(request.url))
                return {dav_failure::access_denied, what + ": " + unlisted_server(state_->base.text()),
                        unlisted_server(state_->base.text())};
            if (!state_->login)
                return {dav_failure::access_denied, what + ": the server asks for a login, and " + state_->netrc +
                                                        " has none for " + state_->base.host + " (add \"machine " +
                                                        state_->base.host +
                                                        " login NAME password PASSWORD\", mode 0600)"};
            return {dav_failure::access_denied, what + ": the server refused the login \"" + state_->login->login +
                                                    "\" (check its password in " + state_->netrc + ")"};
        case 403:
            return {dav_failure::access_denied, what + ": the server forbids this"};
        case 404:
            return {dav_failure::not_found, what + ": not found"};
        case 507:
            return {dav_failure::no_space, what + ": the server has no space left"};
        default:
            return {dav_failure::failed, what};
    }
}

}  // namespace webdav
