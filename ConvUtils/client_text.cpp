/*
 * Makes client text fit for one log line. Each byte is kept or escaped, and the output is cut to a
 * byte limit at a UTF-8 character boundary, with a count of the bytes left out. client_texts
 * shares one limit among several texts, shortest first.
 */
#include "ConvUtils/client_text.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace {

bool is_control(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

// How `c` is written: itself, or its escape (into `escape`).
std::string_view written_form(const char& c, char (&escape)[5]) {
    const auto byte = static_cast<unsigned char>(c);
    if (!is_control(byte))
        return {&c, 1};
    switch (byte) {
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            return {escape, 4};
    }
}

bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The written size of `text`, counted only up to `cap`.
std::size_t written_size_up_to(std::string_view text, std::size_t cap) {
    std::size_t size = 0;
    char escape[5];
    // Stopping once size passes cap keeps the work bounded by cap for long text; the result can
    // exceed cap by at most one written form (4).
    for (std::size_t i = 0; i < text.size() && size <= cap; ++i)
        size += written_form(text[i], escape).size();
    return size;
}

}  // namespace

std::string client_text(std::string_view text, std::size_t limit) {
    std::string out;
    out.reserve(std::min(text.size(), limit));
    char escape[5];
    std::size_t taken = 0;
    for (; taken < text.size(); ++taken) {
        const std::string_view piece = written_form(text[taken], escape);
        if (out.size() + piece.size() > limit)
            break;
        out += piece;
    }
    if (taken == text.size())
        return out;
    // Leave no half character behind (continuation bytes are never escaped).
    while (taken > 0 && is_continuation(text[taken])) {
        --taken;
        out.pop_back();
    }
    out += "[... " + std::to_string(text.size() - taken) + " more bytes]";
    return out;
}

std::vector<std::string> client_texts(const std::vector<std::string_view>& texts, std::size_t limit) {
    std::vector<std::size_t> wanted(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        wanted[i] = written_size_up_to(texts[i], limit);

    // Shortest first: each takes what it wants, at most an even share of
    // what is still left.
    std::vector<std::size_t> order(texts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return wanted[a] < wanted[b]; });
    std::vector<std::size_t> share(texts.size());
    std::size_t left = limit;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t i = order[k];
        // Example: limit 30 with wanted sizes 5, 40, 40 gives 5 (below its share of 10), then
        // 25/2=12, then the remaining 13.
        share[i] = std::min(wanted[i], left / (order.size() - k));
        left -= share[i];
    }

    std::vector<std::string> out;
    out.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        out.push_back(client_text(texts[i], share[i]));
    return out;
}
