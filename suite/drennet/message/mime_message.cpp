/*
 * Parses a MIME message with GMime into an unpacked_message: the header fields become display
 * strings, the text parts become the HTML body, and all other leaf parts become attachments. A
 * parser warning callback records the first sign of damage in a parse_damage. A missing message
 * header or any recorded damage rejects the message before its parts are walked. The walker then
 * descends the MIME tree depth first, counting leaf parts and taking one branch of each
 * multipart/alternative. It appends plain or HTML text parts to the body and serialises embedded
 * messages into .eml attachments. Once the count exceeds max_message_parts the walk stops, and the
 * caller turns that into a rejection.
 */
#include "suite/drennet/message/mime_message.h"

#include <gmime/gmime.h>

#include <memory>

#include "suite/drennet/message/html_text.h"
#include "suite/drennet/message/owned_object.h"

namespace {

// What the parser noticed that makes the message not the one its sender
// sent. A multipart without its closing line is either cut short (the
// file ends within a line) or never closed.
struct parse_damage {
    // Whether the input lacks a final newline. This decides whether a truncation warning means the
    // file was cut short or that a multipart was never closed.
    bool ends_within_line = false;
    std::string reason;
};

void note_damage(gint64, GMimeParserWarning issue, const gchar*, gpointer data) {
    auto* damage = static_cast<parse_damage*>(data);
    // Only the first damage is kept, so its reason is the one reported.
    if (!damage->reason.empty())
        return;
    switch (issue) {
        case GMIME_WARN_TRUNCATED_MESSAGE:
            damage->reason = damage->ends_within_line ? "is cut short (it ends within a part)"
                                                      : "has a multipart that never ends";
            break;
        case GMIME_WARN_MALFORMED_MULTIPART:
        case GMIME_CRIT_MULTIPART_WITHOUT_BOUNDARY:
            damage->reason = "has a multipart that never ends";
            break;
        case GMIME_CRIT_NESTING_OVERFLOW:
        case GMIME_CRIT_PART_WITHOUT_HEADERS_OR_CONTENT:
            damage->reason = "is malformed (parts nested too deep or empty)";
            break;
        default:
            break;
    }
}

std::string text_or_empty(const char* text) {
    return text ? text : "";
}

std::string addresses(InternetAddressList* list) {
    // An absent or empty list gives an empty string without formatting. FALSE asks GMime for the
    // decoded display form rather than an encoded header.
    if (!list || internet_address_list_length(list) == 0)
        return {};
    gchar* text = internet_address_list_to_string(list, nullptr, FALSE);
    std::string result = text_or_empty(text);
    g_free(text);
    return result;
}

std::string date_of(GMimeMessage* message) {
    GDateTime* date = g_mime_message_get_date(message);
    if (!date)
        return {};
    // The format gives a header-style date with the offset as +hhmm.
    gchar* text = g_date_time_format(date, "%a, %d %b %Y %H:%M:%S %z");
    std::string result = text_or_empty(text);
    g_free(text);
    return result;
}

// The decoded bytes of a leaf part.
std::string content_of(GMimePart* part) {
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    if (!wrapper)
        return {};
    // Writing the data wrapper to a memory stream undoes the transfer encoding, such as base64 or
    // quoted-printable. The byte array belongs to the stream, so it is copied into the string
    // before the stream is released.
    owned_object<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(wrapper, stream.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

std::string media_type_of(GMimeObject* object) {
    GMimeContentType* type = g_mime_object_get_content_type(object);
    gchar* text = type ? g_mime_content_type_get_mime_type(type) : nullptr;
    // A part without a content type counts as application/octet-stream.
    std::string result = text ? text : "application/octet-stream";
    g_free(text);
    return result;
}

bool is_attachment(GMimeObject* object) {
    GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object);
    return disposition && g_mime_content_disposition_is_attachment(disposition);
}

class walker {
public:
    explicit walker(unpacked_message& message) : message_(message) {}

    // Strictly greater, so exactly max_message_parts leaf parts still pass.
    bool over_limit() const { return parts_ > max_message_parts; }

    void walk(GMimeObject* object) {
        if (over_limit())
            return;
        // Multiparts are not counted themselves; only their leaves are.
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart* multipart = GMIME_MULTIPART(object);
            const int count = g_mime_multipart_get_count(multipart);
            GMimeContentType* type = g_mime_object_get_content_type(object);
            // An alternative contributes only one branch. Other multiparts have each child walked
            // in order.
            if (type && g_mime_content_type_is_type(type, "multipart", "alternative")) {
                walk_alternative(multipart, count);
                return;
            }
            for (int i = 0; i < count; ++i)
                walk(g_mime_multipart_get_part(multipart, i));
            return;
        }
        // Counted before the part's kind is known, so body text and embedded messages count toward
        // the limit too.
        ++parts_;
        if (GMIME_IS_MESSAGE_PART(object)) {
            add_message(GMIME_MESSAGE_PART(object));
            return;
        }
        if (!GMIME_IS_PART(object))
            return;
        GMimePart* part = GMIME_PART(object);
        const char* filename = g_mime_part_get_filename(part);
        // A text part with no file name that is not marked as an attachment joins the body. If it
        // is neither plain nor HTML, e.g. text/calendar, it falls through and becomes an
        // attachment.
        if (GMIME_IS_TEXT_PART(object) && !filename && !is_attachment(object) && add_body(GMIME_TEXT_PART(object)))
            return;
        const char* id = g_mime_object_get_content_id(object);
        std::string name = filename ? filename : "";
        // A nameless part is named from the running count, e.g. an unnamed PNG that is the third
        // leaf becomes "part-3.png".
        if (name.empty())
            name = "part-" + std::to_string(parts_) + extension_for(media_type_of(object));
        message_.attachments.push_back({name, content_of(part), media_type_of(object), text_or_empty(id)});
    }

private:
    // The HTML alternative when there is one, else the last one the
    // reader can show.
    void walk_alternative(GMimeMultipart* multipart, int count) {
        GMimeObject* chosen = nullptr;
        for (int i = 0; i < count; ++i) {
            GMimeObject* part = g_mime_multipart_get_part(multipart, i);
            GMimeContentType* type = g_mime_object_get_content_type(part);
            // The first branch is taken as a fallback. A later branch replaces it only when it is
            // text/html or multipart/related, so the last such branch wins. For example,
            // text/plain then text/html gives the HTML, and text/plain then text/enriched keeps
            // the plain text.
            if (!chosen || (type && (g_mime_content_type_is_type(type, "text", "html") ||
                                     g_mime_content_type_is_type(type, "multipart", "related"))))
                chosen = part;
        }
        if (chosen)
            walk(chosen);
    }

    // Appends a text part to the body; false when it is neither plain text
    // nor HTML (then it is an attachment).
    bool add_body(GMimeTextPart* part) {
        GMimeContentType* type = g_mime_object_get_content_type(GMIME_OBJECT(part));
        const bool html = g_mime_content_type_is_type(type, "text", "html");
        if (!html && !g_mime_content_type_is_type(type, "text", "plain"))
            return false;
        gchar* text = g_mime_text_part_get_text(part);
        std::string body = text_or_empty(text);
        g_free(text);
        // Several body parts are joined by a newline, and plain text is converted to HTML first.
        if (!message_.body_html.empty())
            message_.body_html += "\n";
        message_.body_html += html ? body : plain_text_as_html(body);
        return true;
    }

    void add_message(GMimeMessagePart* part) {
        GMimeMessage* inner = g_mime_message_part_get_message(part);
        if (!inner)
            return;
        owned_object<GMimeStream> stream(g_mime_stream_mem_new());
        // The inner message is serialised to bytes so that it becomes an .eml attachment that can
        // be read again on its own.
        g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, stream.get());
        GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
        const char* filename = g_mime_part_get_filename(reinterpret_cast<GMimePart*>(part));
        std::string name = GMIME_IS_PART(part) && filename ? filename : "";
        // The name is the part's file name, else the inner subject, else "message-N" from the part
        // count. ".eml" is appended unless already present, e.g. subject "Report" gives
        // "Report.eml".
        if (name.empty()) {
            const char* subject = g_mime_message_get_subject(inner);
            name = (subject && *subject ? subject : "message-" + std::to_string(parts_));
        }
        if (!name.ends_with(".eml"))
            name += ".eml";
        message_.attachments.push_back(
            {name, std::string(reinterpret_cast<const char*>(bytes->data), bytes->len), "message/rfc822", ""});
    }

    static std::string extension_for(const std::string& media_type) {
        static const std::pair<const char*, const char*> known[] = {
            {"text/plain", ".txt"},  {"text/html", ".html"}, {"application/pdf", ".pdf"},
            {"image/png", ".png"},   {"image/jpeg", ".jpg"}, {"image/gif", ".gif"},
            {"message/rfc822", ".eml"}};
        for (const auto& [type, extension] : known)
            if (media_type == type)
                return extension;
        // Any media type not in the table gets ".bin".
        return ".bin";
    }

    unpacked_message& message_;
    int parts_ = 0;
};

bool has_message_header(GMimeMessage* message) {
    GMimeObject* object = GMIME_OBJECT(message);
    // One of these six headers is enough. Without any, arbitrary text that GMime would still parse
    // as a message with an empty header is refused.
    for (const char* name : {"From", "To", "Subject", "Date", "Message-ID", "MIME-Version"})
        if (g_mime_object_get_header(object, name))
            return true;
    return false;
}

}  // namespace

platform::result<unpacked_message, unreadable_message> read_mime_message(const std::string& content) {
    // A function-local static runs g_mime_init once per process, even with concurrent first calls.
    static const bool initialised = (g_mime_init(), true);
    (void)initialised;
    size_t start = 0;
    // The mbox separator line is not a header, so parsing starts after it. A file consisting only
    // of that line leaves nothing to parse.
    if (content.starts_with("From ")) {
        const size_t end = content.find('\n');
        start = end == std::string::npos ? content.size() : end + 1;
    }
    owned_object<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(content.data() + start, content.size() - start));
    owned_object<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    // Taken from the whole input, including any skipped "From " line.
    parse_damage damage{.ends_within_line = !content.ends_with("\n")};
    GMimeParserOptions* options = g_mime_parser_options_new();
    g_mime_parser_options_set_warning_callback(options, note_damage, &damage);
    owned_object<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), options));
    // The options can be freed here because the callback is only used during construct_message.
    // The damage struct outlives that call.
    g_mime_parser_options_free(options);
    // The validity check comes before the damage check, so a non-message is reported as not a
    // valid document rather than as damaged.
    if (!message || !has_message_header(message.get()) || !g_mime_message_get_mime_part(message.get()))
        return unreadable_message{"is not a valid .eml document"};
    if (!damage.reason.empty())
        return unreadable_message{damage.reason};

    unpacked_message result;
    result.from = addresses(g_mime_message_get_from(message.get()));
    result.to = addresses(g_mime_message_get_to(message.get()));
    result.cc = addresses(g_mime_message_get_cc(message.get()));
    result.date = date_of(message.get());
    result.subject = text_or_empty(g_mime_message_get_subject(message.get()));
    walker parts(result);
    parts.walk(g_mime_message_get_mime_part(message.get()));
    // The limit is checked after the walk, and the partly filled result is discarded.
    if (parts.over_limit())
        return unreadable_message{"has more than " + std::to_string(max_message_parts) + " parts"};
    return result;
}
