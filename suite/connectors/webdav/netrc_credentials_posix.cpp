/*
 * Finds WebDAV login data in a netrc file. read_credentials opens the file and refuses it unless
 * it is a regular file of the effective user with no permissions for group or others. It then
 * reads at most 1 MiB and hands the text to find_credentials. That function splits the text with
 * tokens_of and walks the tokens as a small state machine that tracks whether it is inside a
 * matching machine entry.
 */
#include "suite/connectors/webdav/netrc_credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/fd/unique_fd.h"
#include "platform/folder/user_folders.h"

namespace webdav {
namespace {

constexpr off_t max_netrc_bytes = 1 << 20;

// Folds only ASCII A-Z, so host names differing in other letters never match.
bool same_ascii_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Splits the file into tokens; a "macdef" body (up to an empty line) is skipped.
std::vector<std::string> tokens_of(std::string_view text) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size()) {
        if (std::strchr(" \t\r\n", text[i])) {
            ++i;
            continue;
        }
        std::string token;
        // A quoted token may hold spaces, and a backslash takes the next character literally. The
        // closing quote is skipped, and an unterminated quote runs to the end of the text.
        if (text[i] == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size())
                    ++i;
                token += text[i];
            }
            ++i;
        } else {
            while (i < text.size() && !std::strchr(" \t\r\n", text[i]))
                token += text[i++];
        }
        // Skipping starts right after the word, so the macro's name and its body up to the first
        // blank line are both dropped; without a blank line, the rest of the file is dropped.
        if (token == "macdef") {
            const size_t end = text.find("\n\n", i);
            i = end == std::string_view::npos ? text.size() : end + 2;
            continue;
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

std::string mode_text(mode_t mode) {
    char text[8];
    // Keeps only permission and special bits; for example, a file with rw-r--r-- shows as "0644".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

std::string netrc_path() {
    const std::string home = platform::xdg_base_folder("XDG_CONFIG_HOME", ".config");
    return home.empty() ? std::string() : home + "/zentrik/webdav.netrc";
}

std::optional<credentials> find_credentials(std::string_view netrc, std::string_view host) {
    const std::vector<std::string> tokens = tokens_of(netrc);
    std::optional<credentials> found;
    bool in_entry = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& word = tokens[i];
        const bool has_value = i + 1 < tokens.size();
        // A new entry ends any matching one before it. "machine" also consumes its host token,
        // while "default" has none.
        if (word == "machine" || word == "default") {
            if (found)
                return found;  // the first matching entry wins
            // A "default" entry is never used: it would give the login to
            // whatever server a link names.
            in_entry = word == "machine" && has_value && same_ascii_ignoring_case(tokens[i + 1], host);
            if (in_entry)
                found.emplace();
            if (word == "machine")
                ++i;
        } else if ((word == "login" || word == "password" || word == "account") && has_value) {
            if (in_entry && word == "login")
                found->login = tokens[i + 1];
            else if (in_entry && word == "password")
                found->password = tokens[i + 1];
            ++i;
        }
    }
    return found;
}

dav_result<std::optional<credentials>> read_credentials(const std::string& path, std::string_view host) {
    if (path.empty())
        return std::optional<credentials>();
    // O_NOFOLLOW makes a symbolic link fail to open, which lands in the access_denied branch.
    // O_NONBLOCK keeps a FIFO at this path from blocking the open before fstat rejects it.
    platform::unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid()) {
        if (errno == ENOENT)
            return std::optional<credentials>();
        return dav_error{dav_failure::access_denied,
                         "the credentials file " + path + " cannot be read: " + std::strerror(errno)};
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return dav_error{dav_failure::access_denied, "the credentials file " + path + " is not a regular file"};
    if (st.st_uid != ::geteuid())
        return dav_error{dav_failure::access_denied, "the credentials file " + path + " belongs to another user (uid " +
                                                         std::to_string(st.st_uid) + "): it is not used"};
    // Mask 0177 covers the owner's execute bit and all group and other bits: 0600 and 0400 pass,
    // while 0640 and 0700 are refused.
    if ((st.st_mode & 0177) != 0)
        return dav_error{dav_failure::access_denied, "the credentials file " + path +
                                                         " may be read or changed by others (mode " +
                                                         mode_text(st.st_mode) + "): run chmod 600 " + path};
    if (st.st_size > max_netrc_bytes)
        return dav_error{dav_failure::invalid_argument, "the credentials file " + path + " is larger than 1 MiB"};
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t got = ::read(fd.get(), text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        // Stops at end of file or on an error. The text is cut to what was read, so a file that
        // shrank since fstat still parses.
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    text.resize(done);
    return find_credentials(text, host);
}

}  // namespace webdav
