/*
 * Turns the text of a WebDAV base-collection URL into a collection_url and decides which request
 * URLs lie within such a collection, which is what gates the login. parse_collection_url checks
 * the scheme, rejects a query, fragment or embedded login, splits off the host, and
 * percent-encodes the path, keeping escapes already present. lies_within compares scheme, host and
 * port, then normalised path segments from normal_segments. encode_segment and decode_path build
 * and read individual path pieces. shown and refused mask any login before a URL reaches an error
 * text.
 */
#include "suite/connectors/webdav/collection_url.h"

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

namespace webdav {
namespace {

// The RFC 3986 unreserved set: encode_segment keeps only these bytes, and normal_segments decodes
// escapes only into these, because decoding them never changes what a path means.
bool unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Characters a path may hold as they are, besides unreserved ones (RFC 3986 pchar and "/").
bool path_char(unsigned char c) {
    // '%' is in the list so that escapes already in the text pass through parse_collection_url
    // unchanged instead of becoming "%25".
    return unreserved(c) || std::string_view("!$&'()*+,;=:@/%").find(static_cast<char>(c)) != std::string_view::npos;
}

// The byte a "%XX" escape at `text` stands for.
std::optional<char> escaped_byte(std::string_view text) {
    unsigned value = 0;
    if (text.size() < 3 || text[0] != '%')
        return std::nullopt;
    // Parses exactly the two characters after '%' in base 16, in either letter case: "%41" gives
    // 'A', while "%4g" stops after one digit and gives nullopt.
    const auto [end, error] = std::from_chars(text.data() + 1, text.data() + 3, value, 16);
    if (error != std::errc() || end != text.data() + 3)
        return std::nullopt;
    return static_cast<char>(value);
}

std::string escaped(unsigned char c) {
    static constexpr char digits[] = "0123456789ABCDEF";
    // High nibble first, in capitals: 0x20 gives "%20", and 0xC3 gives "%C3".
    return {'%', digits[c >> 4], digits[c & 15]};
}

// The URL as an error may show it: a login and password in it become "***".
std::string shown(std::string_view text) {
    const size_t start = text.find("://");
    const size_t at = start == std::string_view::npos ? start : text.find('@', start);
    const size_t end = start == std::string_view::npos ? start : text.find('/', start + 3);
    if (at == std::string_view::npos || (end != std::string_view::npos && at > end))
        return std::string(text);
    return std::string(text.substr(0, start + 3)) + "***" + std::string(text.substr(at));
}

dav_error refused(std::string_view text, const std::string& why) {
    return {dav_failure::invalid_argument, "not a WebDAV collection URL: \"" + shown(text) + "\" (" + why + ")"};
}

// The path's segments, each with escapes of unreserved bytes decoded and
// the others' hex digits in capitals, so that equal segments compare
// equal; nullopt when a segment is "." or "..".
std::optional<std::vector<std::string>> normal_segments(std::string_view path) {
    std::vector<std::string> segments;
    // One leading '/' is skipped, so "" yields no segments and "/a//b" yields "a", "", "b".
    size_t start = path.starts_with("/") ? 1 : 0;
    while (start < path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        std::string segment;
        for (size_t i = start; i < end; ++i) {
            // The view is cut at the segment's end so that an escape can never be read across a
            // '/'.
            const auto byte = escaped_byte(path.substr(i, end - i));
            if (!byte) {
                segment += path[i];
                continue;
            }
            // "%7e" becomes '~' because it is unreserved, while "%2f" stays as "%2F" so that a
            // decoded '/' cannot split the segment.
            segment += unreserved(static_cast<unsigned char>(*byte)) ? std::string(1, *byte)
                                                                      : escaped(static_cast<unsigned char>(*byte));
            i += 2;
        }
        if (segment == "." || segment == "..")
            return std::nullopt;
        segments.push_back(std::move(segment));
        // At the last segment, end equals path.size(), so start moves past the end and the loop
        // stops.
        start = end + 1;
    }
    return segments;
}

}  // namespace

int collection_url::port() const {
    const size_t close = authority.rfind(']');
    // Searching only after the last ']' skips the colons inside an IPv6 address: "[::1]:8080"
    // finds the colon after ']', and "[::1]" finds none.
    const size_t colon = authority.find(':', close == std::string::npos ? 0 : close);
    int number = 0;
    if (colon != std::string::npos) {
        const char* digits = authority.data() + colon + 1;
        // Every remaining character must be part of the number, so "host:" and "host:80x" fall
        // back to the scheme's default port.
        const auto [end, error] = std::from_chars(digits, authority.data() + authority.size(), number);
        if (error == std::errc() && end == authority.data() + authority.size())
            return number;
    }
    return scheme == "https" ? 443 : 80;
}

bool lies_within(const collection_url& url, const collection_url& collection) {
    // The scheme is compared exactly, since parse_collection_url always stores it in lowercase.
    // The host is compared without regard to letter case.
    if (url.scheme != collection.scheme || ::strcasecmp(url.host.c_str(), collection.host.c_str()) != 0 ||
        url.port() != collection.port())
        return false;
    const auto inner = normal_segments(url.path);
    const auto outer = normal_segments(collection.path);
    // The collection's segments must be a prefix of the URL's segments: "/dav2" gives ["dav2"],
    // which does not start with ["dav"]. A collection with an empty path contains every path on
    // its server.
    return inner && outer && inner->size() >= outer->size() && std::equal(outer->begin(), outer->end(), inner->begin());
}

bool looks_like_collection_url(std::string_view text) {
    return (text.size() >= 8 && ::strncasecmp(text.data(), "https://", 8) == 0) ||
           (text.size() >= 7 && ::strncasecmp(text.data(), "http://", 7) == 0);
}

bool is_loopback_host(std::string_view host) {
    const std::string text(host);
    if (::strcasecmp(text.c_str(), "localhost") == 0)
        return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

dav_result<collection_url> parse_collection_url(std::string_view text) {
    if (!looks_like_collection_url(text))
        return refused(text, "it must start with https://, or http:// for this computer");
    collection_url url;
    const size_t colon = text.find("://");
    // looks_like_collection_url has already passed, so "://" is at 5 for "https" and at 4 for
    // "http".
    url.scheme = colon == 5 ? "https" : "http";
    std::string_view rest = text.substr(colon + 3);
    // A '?' or '#' anywhere after the scheme is refused, even one inside the authority.
    if (rest.find_first_of("?#") != std::string_view::npos)
        return refused(text, "a query or fragment has no place in it");
    const size_t slash = rest.find('/');
    url.authority = std::string(rest.substr(0, slash));
    if (url.authority.find('@') != std::string::npos)
        return refused(text, "a login in the URL would reach logs: put it into the credentials file");
    std::string_view host = url.authority;
    if (host.starts_with("[")) {
        const size_t close = host.find(']');
        if (close == std::string_view::npos)
            return refused(text, "an IPv6 address without its closing \"]\"");
        // Only the brackets are dropped here. Any ":port" after ']' stays in authority for port()
        // to read.
        host = host.substr(1, close - 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    if (host.empty())
        return refused(text, "no host");
    url.host = std::string(host);
    if (url.scheme == "http" && !is_loopback_host(url.host))
        return refused(text, "plain http only to this computer (127.0.0.1, ::1, localhost); use https");
    const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    for (const char c : path)
        url.path +=
            path_char(static_cast<unsigned char>(c)) ? std::string(1, c) : escaped(static_cast<unsigned char>(c));
    while (url.path.ends_with("/"))
        url.path.pop_back();
    return url;
}

std::string encode_segment(std::string_view segment) {
    std::string encoded;
    for (const char c : segment)
        encoded +=
            unreserved(static_cast<unsigned char>(c)) ? std::string(1, c) : escaped(static_cast<unsigned char>(c));
    return encoded;
}

std::string decode_path(std::string_view path) {
    std::string decoded;
    for (size_t i = 0; i < path.size(); ++i) {
        // A '%' not followed by two hex digits is copied as a plain byte, and the scan continues
        // with the next character.
        const auto byte = escaped_byte(path.substr(i));
        decoded += byte ? *byte : path[i];
        if (byte)
            i += 2;
    }
    return decoded;
}

}  // namespace webdav
