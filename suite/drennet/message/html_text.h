#pragma once

#include <string>
#include <string_view>

// `text` with the characters HTML gives a meaning escaped.
inline std::string escaped_html(std::string_view text) {
    std::string html;
    html.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': html += "&amp;"; break;
            case '<': html += "&lt;"; break;
            case '>': html += "&gt;"; break;
            case '"': html += "&quot;"; break;
            default: html += c;
        }
    }
    return html;
}

// Plain text as HTML that shows it as written, line breaks kept.
inline std::string plain_text_as_html(std::string_view text) {
    return "<pre class=\"message-text\">" + escaped_html(text) + "</pre>";
}
