/*
 * Serves HTTP for a Thrift transport, reading each request through http_request_reader within the
 * gateway's limits. GET and OPTIONS are answered directly, and a request body is handed to the
 * JSON protocol as the RPC message. next_request() reads the request line, the head fields and the
 * body into body_. read_virt and readAll_virt hand out bytes from body_, and fetch the next
 * request once body_ is used up. readEnd() checks that the message used the whole body. A read
 * failure either throws a transport exception that ends the connection, or refuses: it sends an
 * error answer with "Connection: close", drains the socket, then throws.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/thrift_http_server.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include <thrift/transport/TSocket.h>
#include <thrift/transport/TTransportException.h>

#include "Common/ZeltGwySrv/ZeltGateWay/rpc/content_type.h"
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/http_head_fields.h"
#include "ConvUtils/client_text.h"
#include "ConvUtils/diag_log.h"
#include "platform/filesystem/file_beneath.h"
#include "platform/filesystem/filesystem.h"

using apache::thrift::transport::TTransportException;
using platform::result;

namespace {

constexpr const char* crlf = "\r\n";
// Of a client's text (a request line, a method, a Host), what a notice
// repeats.
constexpr size_t max_echo = 200;

std::string echo(std::string_view text) {
    // Shortens a client's text to max_echo characters before it goes into a notice or an
    // exception.
    return client_text(text, max_echo);
}

// "www-data" beside the program; the program cannot move while it runs.
const std::string& static_folder() {
    // The folder is worked out once, on first use. When the program's folder is unknown it stays
    // an empty string, and each later file read then fails.
    static const std::string folder = [] {
        const auto program_folder = platform::own_program_folder();
        if (!program_folder.ok()) {
            diag_log(2, "ERROR: thrift_http_server: %s", program_folder.error().text().c_str());
            return std::string();
        }
        return program_folder.value() + "/www-data";
    }();
    return folder;
}

// Head of a "200 OK" answer to GET, up to and including the empty line.
// Only what any site may read says so: a static file may, a dynamic page
// (the log) may not.
enum class cross_origin {
    allowed,
    not_allowed
};
// For example, a 10-byte file gives "Content-Length: 10". Only cross_origin::allowed adds the
// Access-Control-Allow-Origin line.
std::string ok_head(std::string_view type, size_t content_length, cross_origin reading, const std::string& date) {
    std::string head;
    head.append("HTTP/1.1 200 OK").append(crlf);
    head.append("Content-Type: ").append(type).append(crlf);
    head.append("Content-Length: ").append(std::to_string(content_length)).append(crlf);
    if (reading == cross_origin::allowed)
        head.append("Access-Control-Allow-Origin: *").append(crlf);
    head.append("Date: ").append(date).append(crlf);
    head.append(crlf);
    return head;
}

}  // namespace

// connection_ is null when the socket is not a gateway_connection, which is why awaiting_head()
// checks it. reader_ reads the socket's descriptor directly.
thrift_http_server::thrift_http_server(std::shared_ptr<apache::thrift::transport::TSocket> socket,
                                       std::string default_uri, std::shared_ptr<dynamic_uri_handler> pages,
                                       const http_limits& limits, std::shared_ptr<const host_check> hosts)
    : THttpServer(socket),
      connection_(std::dynamic_pointer_cast<gateway_connection>(socket)),
      default_uri_(std::move(default_uri)),
      pages_(std::move(pages)),
      hosts_(std::move(hosts)),
      reader_(socket->getSocketFD(), limits) {}

thrift_http_server::~thrift_http_server() = default;

uint32_t thrift_http_server::read_virt(uint8_t* buf, uint32_t len) {
    if (body_read_ == body_.size()) {
        // A message never reads on into the next request.
        if (in_message_)
            refuse("400 Bad Request", "the RPC message goes on past the end of its request's body");
        // next_request() returns false when the request carried no body, for example a GET already
        // answered here, so this read gives 0.
        if (!next_request())
            return 0;
    }
    in_message_ = true;
    // Hands out at most what is left of the body. With 5 bytes left and len 16, it copies 5.
    const size_t given = std::min<size_t>(len, body_.size() - body_read_);
    std::memcpy(buf, body_.data() + body_read_, given);
    body_read_ += given;
    return static_cast<uint32_t>(given);
}

uint32_t thrift_http_server::readAll_virt(uint8_t* buf, uint32_t len) {
    // The JSON protocol reads byte by byte: take the short way while the
    // body lasts.
    if (len <= body_.size() - body_read_) {
        in_message_ = true;
        std::memcpy(buf, body_.data() + body_read_, len);
        body_read_ += len;
        return len;
    }
    for (uint32_t have = 0; have < len;) {
        // Loops until len bytes arrive. A 0 from read_virt means no body followed, which becomes
        // END_OF_FILE.
        const uint32_t got = thrift_http_server::read_virt(buf + have, len - have);
        if (got == 0)
            throw TTransportException(TTransportException::END_OF_FILE, "No more data to read.");
        have += got;
    }
    return len;
}

uint32_t thrift_http_server::readEnd() {
    in_message_ = false;
    // Called before the call runs, so the refusal is the only answer.
    if (body_read_ < body_.size())
        refuse("400 Bad Request", "the request's body goes on past the end of its RPC message");
    return 0;
}

bool thrift_http_server::parseStatusLine(char* status) {
    // Returns true after taking the line; a bad line throws instead of returning false.
    take_request_line(status);
    return true;
}

void thrift_http_server::take_request_line(std::string_view line) {
    // For "POST /rpc HTTP/1.1", the method is "POST", the uri "/rpc" and the version "HTTP/1.1".
    // Extra spaces between the parts are skipped.
    const size_t method_end = line.find(' ');
    if (method_end == std::string_view::npos)
        throw TTransportException("bad status: " + echo(line));
    const std::string_view method = line.substr(0, method_end);
    const size_t uri_start = line.find_first_not_of(' ', method_end);
    const size_t uri_end = uri_start == std::string_view::npos ? uri_start : line.find(' ', uri_start);
    if (uri_end == std::string_view::npos)
        throw TTransportException("bad status: " + echo(method));
    const std::string_view uri = line.substr(uri_start, uri_end - uri_start);

    if (method == "POST") {
        method_ = request_method::post;
    } else if (method == "GET") {
        // A GET uri must start with '/' and contain no "..". For example, "/a/../b" is rejected
        // before any file lookup.
        if (!uri.starts_with('/') || uri.find("..") != std::string_view::npos)
            throw TTransportException("bad uri");
        method_ = request_method::get;
    } else if (method == "OPTIONS") {
        method_ = request_method::options;
    } else {
        throw TTransportException("Bad Status (unsupported method): " + echo(method));
    }

    // A line that a proxy in front may read otherwise is answered, not
    // guessed at. Unlike a field's value, a request line holds no tab.
    if (holds_control_character(line) || line.find('\t') != std::string_view::npos)
        refuse("400 Bad Request", "a control character in the request line \"" + echo(line) + "\"");
    const size_t version_start = line.find_first_not_of(' ', uri_end);
    const std::string_view version =
        version_start == std::string_view::npos ? std::string_view() : line.substr(version_start);
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        refuse("400 Bad Request", "protocol version \"" + echo(version) + "\" is not HTTP/1.0 or HTTP/1.1");
    // uri_ is set only after the method, the characters and the version have all passed.
    uri_ = uri;
}

bool thrift_http_server::next_request() {
    // A large body is not kept while the connection waits for more.
    if (body_.capacity() > 64 << 10)
        std::string().swap(body_);
    body_.clear();
    body_read_ = 0;

    // The connection is marked as awaiting a head from the wait for the first byte until the last
    // field is read.
    awaiting_head(true);
    take(reader_.begin_request());
    std::string_view line;
    // Empty lines before the request line are skipped.
    do {
        line = take(reader_.head_line());
    } while (line.empty());
    take_request_line(line);

    http_head_fields fields;
    while (!(line = take(reader_.head_line())).empty()) {
        if (!fields.take(line))
            refuse("400 Bad Request", fields.problem());
    }
    awaiting_head(false);
    if (!fields.forwarded_for().empty())
        origin_ = fields.forwarded_for();
    // Refused with 421 when the Host field is not one the gateway answers to.
    if (!hosts_->allows(fields.host()))
        refuse("421 Misdirected Request", "Host \"" + echo(*fields.host()) + "\" is not this gateway's");
    const auto length = fields.content_length();
    // Refused before anything is answered or read.
    if (!fields.chunked() && length && *length > reader_.limits().max_body_bytes)
        fail(read_failure::body_too_large);

    // GET and OPTIONS are answered before their body, if any, is read. Every method's body is then
    // read into body_.
    if (method_ == request_method::get) {
        answer_get(uri_);
    } else if (method_ == request_method::options) {
        send_response(std::string("HTTP/1.1 200 OK") + crlf + "Date: " + getTimeRFC1123() + crlf +
                      "Access-Control-Allow-Origin: *" + crlf + "Access-Control-Allow-Methods: GET, POST, OPTIONS" +
                      crlf + "Access-Control-Allow-Headers: Content-Type" + crlf + crlf);
    }
    if (fields.chunked())
        take(reader_.read_chunked_body(body_));
    else if (length)
        take(reader_.read_body(*length, body_));
    // True only when a body arrived, which makes this request's body the next RPC message.
    return !body_.empty();
}

void thrift_http_server::awaiting_head(bool awaiting) {
    if (connection_)
        connection_->set_awaiting_head(awaiting);
}

template <typename T>
T thrift_http_server::take(result<T, read_failure> read) {
    // Turns a failed read into fail()'s exception or refusal, and otherwise returns the value
    // read.
    if (!read.ok())
        fail(read.error());
    return std::move(read.value());
}

void thrift_http_server::take(result<void, read_failure> read) {
    if (!read.ok())
        fail(read.error());
}

void thrift_http_server::fail(read_failure failure) {
    // closed and timed_out throw without sending an answer; the other cases go through refuse(),
    // which always throws, so no case falls through. The last throw covers a value outside the
    // enum.
    switch (failure) {
        case read_failure::closed:
            throw TTransportException(TTransportException::END_OF_FILE, "the client ended the connection");
        case read_failure::timed_out:
            diag_log(0, "thrift_http_server: a client took too long to send its request; connection closed");
            throw TTransportException(TTransportException::TIMED_OUT, "the client took too long");
        case read_failure::head_too_large:
            refuse("431 Request Header Fields Too Large", "request head over its limit");
        case read_failure::body_too_large:
            refuse("413 Content Too Large", "request body over its limit");
        case read_failure::malformed:
            refuse("400 Bad Request", "malformed chunked body");
    }
    throw TTransportException("unknown read failure");
}

void thrift_http_server::refuse(std::string_view status, const std::string& why) {
    // For "413 Content Too Large", the reason is "Content Too Large", so the length is 17 and
    // those 17 bytes are the body.
    const std::string_view reason = status.substr(status.find(' ') + 1);
    send_response(std::string("HTTP/1.1 ").append(status) + crlf + "Content-Type: text/plain" + crlf +
                  "Content-Length: " + std::to_string(reason.size()) + crlf + "Connection: close" + crlf +
                  "Date: " + getTimeRFC1123() + crlf + crlf + std::string(reason));
    // The drain comes after the answer and before the throw ends the connection.
    reader_.drain();
    throw TTransportException(std::string(status) + ": " + why);
}

void thrift_http_server::answer_get(const std::string& uri) {
    // "/" maps to default_uri_ for the file and its content type, while pages are looked up by the
    // uri as received.
    const std::string& path = uri == "/" ? default_uri_ : uri;

    if (pages_) {
        std::optional<std::string> page;
        try {
            // A render that returns no page falls through to the static files.
            page = pages_->render(uri);
        } catch (const std::exception& e) {
            throw TTransportException("page " + echo(uri) + " failed: " + e.what());
        }
        if (page) {
            send_response(ok_head(content_type(path), page->size(), cross_origin::not_allowed, getTimeRFC1123()) +
                          *page);
            return;
        }
    }

    // Without a folder (no program path) the read fails: "404 Not Found".
    const auto file = platform::read_file_beneath(static_folder(), path);
    if (!file.ok()) {
        diag_log(0, "thrift_http_server: GET %s: %s", echo(uri).c_str(), file.error().text().c_str());
        send_not_found();
        return;
    }
    const std::string& body = file.value();
    // The length counts the CR LF that follows the file.
    std::string response = ok_head(content_type(path), body.size() + 2, cross_origin::allowed, getTimeRFC1123());
    response.reserve(response.size() + body.size() + 2);
    response.append(body).append(crlf);
    send_response(response);
}

void thrift_http_server::send_not_found() {
    // 9 is the length of "Not Found".
    send_response(std::string("HTTP/1.1 404 Not Found") + crlf + "Content-Type: text/html" + crlf +
                  "Content-Length: 9" + crlf + "Date: " + getTimeRFC1123() + crlf + crlf + "Not Found");
}

void thrift_http_server::send_response(const std::string& response) {
    uint8_t* pending = nullptr;
    uint32_t pending_length = 0;
    // Output the Thrift layer has already buffered is taken here, so that it goes out after this
    // response.
    writeBuffer_.getBuffer(&pending, &pending_length);

    // Thrift's write takes 32-bit lengths; a static file may be larger.
    constexpr size_t step = size_t{1} << 30;
    for (size_t offset = 0; offset < response.size(); offset += step) {
        const size_t length = std::min(step, response.size() - offset);
        transport_->write(reinterpret_cast<const uint8_t*>(response.data() + offset), static_cast<uint32_t>(length));
    }
    transport_->write(pending, pending_length);
    transport_->flush();
    // The buffer is emptied after its bytes were sent, so they are not sent a second time.
    writeBuffer_.resetBuffer();
}
