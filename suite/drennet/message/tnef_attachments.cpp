/*
 * Finds attachments that are TNEF by name or media type, parses each with libytnef, and replaces
 * it in the attachment list by the files it holds, in its place. Its compressed RTF body,
 * decompressed under a size cap and read by text_of_rtf, becomes the message's HTML when the
 * message has an empty body. An attachment libytnef cannot parse stays in the list.
 */
#include "suite/drennet/message/tnef_attachments.h"

#include <strings.h>

// libytnef's header declares C functions without saying so.
extern "C" {
#include <ytnef.h>
}

#include <cstdlib>
#include <optional>
#include <vector>

#include "suite/drennet/message/compressed_rtf.h"
#include "suite/drennet/message/html_text.h"
#include "suite/drennet/message/rtf_text.h"

namespace {

// The most an RTF body may grow to once decompressed.
constexpr size_t largest_rtf = 64 << 20;

// Case-insensitive: "WINMAIL.DAT" counts.
bool is_tnef(const unpacked_message::attachment& attachment) {
    return ::strcasecmp(attachment.name.c_str(), "winmail.dat") == 0 ||
           ::strcasecmp(attachment.media_type.c_str(), "application/ms-tnef") == 0;
}

std::optional<std::string> property(MAPIProps* properties, ULONG type, ULONG id) {
    variableLength* value = MAPIFindProperty(properties, PROP_TAG(type, id));
    // Undefined, null or empty properties give nullopt; otherwise the raw bytes are copied.
    if (value == MAPI_UNDEFINED || !value || !value->data || value->size <= 0)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(value->data), static_cast<size_t>(value->size));
}

std::string until_nul(std::string text) {
    return text.substr(0, text.find('\0'));
}

// Tried in order: the Unicode long file name, the 8-bit long file name, the title, then
// "attachment-N" with N the 1-based position among kept files, e.g. "attachment-3".
std::string name_of(Attachment* attachment, size_t number) {
    if (auto wide = property(&attachment->MAPI, PT_UNICODE, PR_ATTACH_LONG_FILENAME)) {
        char* text = to_utf8(wide->size(), wide->data());
        std::string name = until_nul(text ? text : "");
        std::free(text);
        if (!name.empty())
            return name;
    }
    if (auto narrow = property(&attachment->MAPI, PT_STRING8, PR_ATTACH_LONG_FILENAME))
        if (!until_nul(*narrow).empty())
            return until_nul(*narrow);
    if (attachment->Title.data && attachment->Title.size > 0)
        return until_nul(std::string(reinterpret_cast<const char*>(attachment->Title.data),
                                     static_cast<size_t>(attachment->Title.size)));
    return "attachment-" + std::to_string(number);
}

struct unwrapped {
    std::vector<unpacked_message::attachment> attachments;
    std::string body_html;
};

std::optional<unwrapped> unwrap(const std::string& data) {
    TNEFStruct tnef;
    TNEFInitialize(&tnef);
    std::string copy = data;  // libytnef reads through a non-const pointer
    if (TNEFParseMemory(reinterpret_cast<BYTE*>(copy.data()), static_cast<long>(copy.size()), &tnef) < 0) {
        TNEFFree(&tnef);
        return std::nullopt;
    }
    unwrapped found;
    // Entries without file data are skipped, so numbering counts only kept files; media type and
    // content id are left empty.
    for (Attachment* each = tnef.starting_attach.next; each; each = each->next) {
        if (!each->FileData.data || each->FileData.size <= 0)
            continue;
        found.attachments.push_back({name_of(each, found.attachments.size() + 1),
                                     std::string(reinterpret_cast<const char*>(each->FileData.data),
                                                 static_cast<size_t>(each->FileData.size)),
                                     "", ""});
    }
    // A body is set only when compressed RTF is present and decompresses; plain text is wrapped by
    // plain_text_as_html.
    if (auto compressed = property(&tnef.MapiProperties, PT_BINARY, PR_RTF_COMPRESSED))
        if (auto rtf = decompressed_rtf(*compressed, largest_rtf)) {
            const rtf_body body = text_of_rtf(*rtf);
            found.body_html = body.html ? body.text : plain_text_as_html(body.text);
        }
    // Freed only after every value has been copied into std::string, since the pointers point into
    // tnef.
    TNEFFree(&tnef);
    return found;
}

}  // namespace

void unwrap_tnef(unpacked_message& message) {
    // i moves past the inserted files so they are not examined again: [a, winmail.dat holding x
    // and y, b] becomes [a, x, y, b] with i going from 1 to 3.
    for (size_t i = 0; i < message.attachments.size();) {
        if (!is_tnef(message.attachments[i])) {
            ++i;
            continue;
        }
        auto found = unwrap(message.attachments[i].content);
        if (!found) {
            ++i;
            continue;
        }
        // An empty body or the HTML of empty plain text counts as no body; once a TNEF attachment
        // sets a non-empty body, later ones do not replace it.
        if (message.body_html.empty() || message.body_html == plain_text_as_html(""))
            message.body_html = found->body_html;
        message.attachments.erase(message.attachments.begin() + static_cast<std::ptrdiff_t>(i));
        message.attachments.insert(message.attachments.begin() + static_cast<std::ptrdiff_t>(i),
                                   found->attachments.begin(), found->attachments.end());
        i += found->attachments.size();
    }
}
