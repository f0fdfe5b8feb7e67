#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The header fields of one request that the gateway acts on, taken line by
// line. Names compare without regard to case, values without the blanks
// around them:
//   Content-Length      the body's length; the same number repeated (also
//                       as a list, "5, 5") is one length, differing ones,
//                       a number that is not plain digits or one too large
//                       to hold make the request malformed
//   Transfer-Encoding   a value naming "chunked" makes the body chunked;
//                       it then wins over any Content-Length
//   Host                the name the client asked for; twice is malformed
//   X-Forwarded-For     the client's origin, as a proxy reports it
// Every other field, and a line without a colon, is ignored. A line with a
// control character (other than a tab) or a blank in a field's name makes
// the request malformed: a proxy in front may read such a line otherwise.
class http_head_fields {
public:
    // Takes one header line (without its CR LF). False when the line makes
    // the request malformed; `problem()` then says why.
    bool take(std::string_view line);

    // The body's length as announced: nothing for none (no body, unless
    // chunked), UINT64_MAX for a number too large to hold.
    std::optional<uint64_t> content_length() const { return content_length_; }
    bool chunked() const { return chunked_; }
    std::optional<std::string_view> host() const;
    const std::string& forwarded_for() const { return forwarded_for_; }
    const std::string& problem() const { return problem_; }

private:
    bool take_content_length(std::string_view value);
    bool malformed(std::string problem);

    std::optional<uint64_t> content_length_;
    bool chunked_ = false;
    std::optional<std::string> host_;
    std::string forwarded_for_;
    std::string problem_;
};

// Whether `line` holds a control character that no line of a head may
// hold: any of C0 except the tab, or DEL. (A line never holds its CR LF.)
bool holds_control_character(std::string_view line);
