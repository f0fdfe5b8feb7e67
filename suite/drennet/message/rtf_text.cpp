#include "suite/drennet/message/rtf_text.h"

#include <glib.h>

#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Destinations that hold no text of the document.
constexpr std::string_view hidden_groups[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "object",
                                              "header",  "footer",   "listtable",  "listoverridetable"};

struct group_state {
    bool hidden = false;    // a destination that is no text
    bool html_tag = false;  // inside \*\htmltag
    bool rtf_only = false;  // \htmlrtf: for RTF readers only
    int unicode_skip = 1;   // \ucN
};

class rtf_reader {
public:
    explicit rtf_reader(const std::string& rtf) : rtf_(rtf) {}

    // html_ comes from a search of the whole input before parsing, so a \fromhtml1 anywhere
    // counts.
    rtf_body read() {
        html_ = rtf_.find("\\fromhtml1") != std::string::npos;
        // The bottom entry is the state outside any group; the check on '}' never pops it, so an
        // unbalanced '}' cannot empty the stack.
        std::vector<group_state> groups = {{}};
        for (at_ = 0; at_ < rtf_.size();) {
            const char c = rtf_[at_];
            if (c == '{') {
                ++at_;
                group_state inner = groups.back();
                // After "\*" and any whitespace, the group is either marked html_tag or hidden.
                if (rtf_.compare(at_, 2, "\\*") == 0) {
                    at_ += 2;
                    while (at_ < rtf_.size() && std::isspace(static_cast<unsigned char>(rtf_[at_])))
                        ++at_;
                    if (html_ && rtf_.compare(at_, 9, "\\htmltag") == 0)
                        inner.html_tag = true;
                    else
                        inner.hidden = true;
                } else if (rtf_[at_] == '\\') {
                    // The first control word is only compared here, not consumed; the isalpha
                    // check keeps a longer word such as "\infox" from counting as "\info".
                    for (std::string_view hidden : hidden_groups)
                        if (rtf_.compare(at_ + 1, hidden.size(), hidden) == 0 &&
                            !std::isalpha(static_cast<unsigned char>(rtf_[at_ + 1 + hidden.size()])))
                            inner.hidden = true;
                }
                groups.push_back(inner);
            } else if (c == '}') {
                ++at_;
                if (groups.size() > 1)
                    groups.pop_back();
            } else if (c == '\\') {
                // control consumes the backslash and the whole control, moving at_ past it.
                control(groups.back());
            } else {
                ++at_;
                // Raw line breaks are not text in RTF; breaks come from \par and \line.
                if (c != '\r' && c != '\n')
                    byte(groups.back(), c);
            }
        }
        flush();
        return {html_, text_};
    }

private:
    // hidden wins over everything; html_tag lets text through even under \htmlrtf.
    bool shown(const group_state& group) const {
        return !group.hidden && (group.html_tag || !group.rtf_only);
    }

    void byte(const group_state& group, char c) {
        if (shown(group))
            bytes_ += c;
    }

    void text(const group_state& group, const std::string& utf8) {
        if (!shown(group))
            return;
        // Earlier code-page bytes must land before this UTF-8 text.
        flush();
        text_ += utf8;
    }

    // The bytes so far, from the document's code page to UTF-8.
    void flush() {
        if (bytes_.empty())
            return;
        // Unconvertible bytes become '?'; if the code page is unknown and conversion fails, CP1252
        // is tried, and if that also fails the bytes are dropped.
        gchar* converted = g_convert_with_fallback(bytes_.data(), static_cast<gssize>(bytes_.size()), "UTF-8",
                                                   code_page_.c_str(), "?", nullptr, nullptr, nullptr);
        if (!converted)
            converted = g_convert_with_fallback(bytes_.data(), static_cast<gssize>(bytes_.size()), "UTF-8",
                                                "CP1252", "?", nullptr, nullptr, nullptr);
        text_ += converted ? converted : "";
        g_free(converted);
        bytes_.clear();
    }

    void control(group_state& group) {
        ++at_;  // the backslash
        if (at_ >= rtf_.size())
            return;
        const char c = rtf_[at_];
        if (c == '\\' || c == '{' || c == '}') {
            ++at_;
            byte(group, c);
            return;
        }
        // \'hh is one code-page byte, e.g. \'e9 gives 0xE9 (é in CP1252); at_ moves three
        // characters even when the digits are not hex.
        if (c == '\'') {
            const std::string hex = rtf_.substr(at_ + 1, 2);
            at_ += 3;
            if (hex.size() == 2 && std::isxdigit(static_cast<unsigned char>(hex[0])) &&
                std::isxdigit(static_cast<unsigned char>(hex[1])))
                byte(group, static_cast<char>(std::stoi(hex, nullptr, 16)));
            return;
        }
        // Control symbols other than \~ (shown as a plain space), e.g. \- or \_, are skipped.
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++at_;
            if (c == '~')
                byte(group, ' ');
            return;
        }
        const size_t start = at_;
        while (at_ < rtf_.size() && std::isalpha(static_cast<unsigned char>(rtf_[at_])))
            ++at_;
        const std::string word = rtf_.substr(start, at_ - start);
        std::string number;
        // The number, sign included, takes at most 10 characters; further digits stay in the text.
        if (at_ < rtf_.size() && (rtf_[at_] == '-' || std::isdigit(static_cast<unsigned char>(rtf_[at_])))) {
            const size_t digits = at_;
            ++at_;
            while (at_ < rtf_.size() && std::isdigit(static_cast<unsigned char>(rtf_[at_])) && at_ - digits < 10)
                ++at_;
            number = rtf_.substr(digits, at_ - digits);
        }
        // One space after a control word is its delimiter, not text.
        if (at_ < rtf_.size() && rtf_[at_] == ' ')
            ++at_;
        // No number, or only "-", counts as 1: "\htmlrtf" turns rtf_only on, "\htmlrtf0" off;
        // "\ansicpg1251" sets code_page_ to "CP1251" for later flushes.
        const long value = number.empty() || number == "-" ? 1 : std::stol(number);
        if (word == "htmlrtf")
            group.rtf_only = value != 0;
        else if (word == "ansicpg" && !number.empty())
            code_page_ = "CP" + number;
        else if (word == "par" || word == "line")
            byte(group, '\n');
        else if (word == "tab")
            byte(group, '\t');
        else if (word == "uc")
            group.unicode_skip = static_cast<int>(value);
        else if (word == "u")
            unicode(group, value);
        else if (word == "bin" && value > 0)
            at_ += static_cast<size_t>(value);
    }

    void unicode(const group_state& group, long value) {
        const gunichar character = static_cast<gunichar>(value < 0 ? value + 65536 : value);
        char utf8[6];
        text(group, std::string(utf8, g_unichar_to_utf8(character, utf8)));
        // The stand-in characters for readers without Unicode.
        for (int skipped = 0; skipped < group.unicode_skip && at_ < rtf_.size(); ++skipped) {
            if (rtf_[at_] == '\\' && rtf_.compare(at_, 2, "\\'") == 0)
                at_ += 4;
            else if (rtf_[at_] == '{' || rtf_[at_] == '}' || rtf_[at_] == '\\')
                break;
            else
                ++at_;
        }
    }

    // Only a reference: the input must outlive the reader, which text_of_rtf keeps within one
    // call.
    const std::string& rtf_;
    size_t at_ = 0;
    bool html_ = false;
    std::string code_page_ = "CP1252";
    std::string bytes_;
    std::string text_;
};

}  // namespace

rtf_body text_of_rtf(const std::string& rtf) {
    return rtf_reader(rtf).read();
}
