#include "Common/ZeltGwySrv/ZeltGateWay/rpc/thrift_http_server.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include <thrift/transport/TTransportException.h>

#include "Common/ZeltGwySrv/ZeltGateWay/rpc/content_type.h"
#include "diag_log.h"
#include "platform/filesystem/file_beneath.h"
#include "platform/filesystem/filesystem.h"

using apache::thrift::transport::TTransportException;

namespace {

constexpr const char* crlf = "\r\n";

// "www-data" beside the program; the program cannot move while it runs.
const std::string& static_folder() {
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
std::string ok_head(std::string_view type, size_t content_length, const std::string& date) {
    std::string head;
    head.append("HTTP/1.1 200 OK").append(crlf);
    head.append("Content-Type: ").append(type).append(crlf);
    head.append("Content-Length: ").append(std::to_string(content_length)).append(crlf);
    head.append("Access-Control-Allow-Origin: *").append(crlf);
    head.append("Date: ").append(date).append(crlf);
    head.append(crlf);
    return head;
}

}  // namespace

thrift_http_server::thrift_http_server(
    std::shared_ptr<apache::thrift::transport::TTransport> transport, std::string default_uri,
    std::shared_ptr<dynamic_uri_handler> pages)
    : THttpServer(std::move(transport)), default_uri_(std::move(default_uri)), pages_(std::move(pages)) {}

thrift_http_server::~thrift_http_server() = default;

bool thrift_http_server::parseStatusLine(char* status) {
    char* method = status;
    char* uri = std::strchr(method, ' ');
    if (uri == nullptr)
        throw TTransportException(std::string("bad status: ") + status);
    *uri = '\0';
    while (*++uri == ' ') {
    }
    char* version = std::strchr(uri, ' ');
    if (version == nullptr)
        throw TTransportException(std::string("bad status: ") + method);
    *version = '\0';

    if (std::strcmp(method, "POST") == 0)
        return true;
    if (std::strcmp(method, "GET") == 0) {
        answer_get(uri);
        return true;
    }
    if (std::strcmp(method, "OPTIONS") == 0) {
        send_response(std::string("HTTP/1.1 200 OK") + crlf + "Date: " + getTimeRFC1123() + crlf +
                      "Access-Control-Allow-Origin: *" + crlf +
                      "Access-Control-Allow-Methods: GET, POST, OPTIONS" + crlf +
                      "Access-Control-Allow-Headers: Content-Type" + crlf + crlf);
        return true;
    }
    throw TTransportException(std::string("Bad Status (unsupported method): ") + method);
}

void thrift_http_server::answer_get(const std::string& uri) {
    if (uri.empty() || uri.front() != '/' || uri.find("..") != std::string::npos)
        throw TTransportException("bad uri");
    const std::string& path = uri == "/" ? default_uri_ : uri;

    if (pages_) {
        std::optional<std::string> page;
        try {
            page = pages_->render(uri);
        } catch (const std::exception& e) {
            throw TTransportException("page " + uri + " failed: " + e.what());
        }
        if (page) {
            send_response(ok_head(content_type(path), page->size(), getTimeRFC1123()) + *page);
            return;
        }
    }

    // Without a folder (no program path) the read fails: "404 Not Found".
    const auto file = platform::read_file_beneath(static_folder(), path);
    if (!file.ok()) {
        diag_log(0, "thrift_http_server: GET %s: %s", uri.c_str(), file.error().text().c_str());
        send_not_found();
        return;
    }
    const std::string& body = file.value();
    // The length counts the CR LF that follows the file.
    std::string response = ok_head(content_type(path), body.size() + 2, getTimeRFC1123());
    response.reserve(response.size() + body.size() + 2);
    response.append(body).append(crlf);
    send_response(response);
}

void thrift_http_server::send_not_found() {
    send_response(std::string("HTTP/1.1 404 Not Found") + crlf + "Content-Type: text/html" + crlf +
                  "Content-Length: 9" + crlf + "Date: " + getTimeRFC1123() + crlf + crlf + "Not Found");
}

void thrift_http_server::send_response(const std::string& response) {
    uint8_t* pending = nullptr;
    uint32_t pending_length = 0;
    writeBuffer_.getBuffer(&pending, &pending_length);

    // Thrift's write takes 32-bit lengths; a static file may be larger.
    constexpr size_t step = size_t{1} << 30;
    for (size_t offset = 0; offset < response.size(); offset += step) {
        const size_t length = std::min(step, response.size() - offset);
        transport_->write(reinterpret_cast<const uint8_t*>(response.data() + offset),
                          static_cast<uint32_t>(length));
    }
    transport_->write(pending, pending_length);
    transport_->flush();
    writeBuffer_.resetBuffer();
}
