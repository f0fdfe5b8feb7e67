#pragma once

// The server address of a WebDAV store: the URL of its base collection.

#include <string>
#include <string_view>

#include "suite/connectors/webdav/dav_error.h"

namespace webdav {

struct collection_url {
    std::string scheme;     // "https" or "http"
    std::string authority;  // HOST[:PORT] as written
    std::string host;       // without port and without the brackets of an IPv6 address
    std::string path;       // percent-encoded, "" or "/..." without a final "/"

    // The base collection, "scheme://authority/path" without a final "/".
    std::string text() const { return scheme + "://" + authority + path; }

    // The port written after the host, else the scheme's (443, 80).
    int port() const;
};

// True when `text` starts with "https://" or "http://" (any letter case):
// an address of this kind rather than a folder.
bool looks_like_collection_url(std::string_view text);

// Reads `text`. Refused (invalid_argument, with the reason): another
// scheme, no host, a user or password in the URL (it would reach logs),
// a query or fragment, and plain http to a host that is not a loopback
// one. Bytes a URL path may not hold as they are (spaces, non-ASCII) are
// percent-encoded; "%XX" escapes stay.
dav_result<collection_url> parse_collection_url(std::string_view text);

// 127.0.0.0/8, ::1 and "localhost", decided from the text alone, never by
// resolving the name.
bool is_loopback_host(std::string_view host);

// Whether `url` lies at or below the collection `collection`: the same
// scheme, host (letter case ignored) and port, and a path that is the
// collection's or continues it by whole segments ("/dav2" is not below
// "/dav"). Escapes are compared as the bytes they stand for where that
// cannot change a segment; a "." or ".." segment is never below anything.
bool lies_within(const collection_url& url, const collection_url& collection);

// One path segment (a library, a number, a file name) percent-encoded as
// UTF-8: every byte but letters, digits and "-._~".
std::string encode_segment(std::string_view segment);

// The reverse, for hrefs in server answers; nullopt-free: a malformed
// escape stays as it is.
std::string decode_path(std::string_view path);

}  // namespace webdav
