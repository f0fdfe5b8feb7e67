/*
 * Reads an Outlook .msg item, an OLE compound file opened through libgsf, into an
 * unpacked_message. Variable-length properties are streams named "__substg1.0_" followed by the
 * hex identifier and type. Fixed-size properties are 16-byte entries in "__properties_version1.0",
 * found after a header whose size depends on the storage: 32 for the top item, 24 for an attached
 * item, 8 for a recipient or attachment. The entry point settles the item's code page, then fills
 * sender, recipients, date, body and attachments in that order. Attached items are rebuilt as
 * standalone .msg files so that this function can read them again.
 */
#include "suite/drennet/message/outlook_message.h"

#include <gmime/gmime.h>
#include <gsf/gsf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "suite/drennet/message/compressed_rtf.h"
#include "suite/drennet/message/html_text.h"
#include "suite/drennet/message/owned_object.h"
#include "suite/drennet/message/mime_message.h"
#include "suite/drennet/message/rtf_text.h"

namespace {

// MAPI property identifiers.
enum : uint16_t {
    subject_id = 0x0037,
    transport_headers_id = 0x007D,
    sender_name_id = 0x0C1A,
    sender_address_id = 0x0C1F,
    sender_smtp_id = 0x5D01,
    display_to_id = 0x0E04,
    display_cc_id = 0x0E03,
    submit_time_id = 0x0039,
    body_id = 0x1000,
    rtf_id = 0x1009,
    html_id = 0x1013,
    internet_code_page_id = 0x3FDE,
    message_code_page_id = 0x3FFD,
    recipient_type_id = 0x0C15,
    display_name_id = 0x3001,
    address_id = 0x3003,
    smtp_address_id = 0x39FE,
    long_file_name_id = 0x3707,
    file_name_id = 0x3704,
    attachment_data_id = 0x3701,
    attachment_media_type_id = 0x370E,
    attachment_content_id = 0x3712,
};

// Where the fixed-size properties begin in "__properties_version1.0".
constexpr size_t top_header = 32;
// Header size for the properties of an item attached inside another item.
constexpr size_t embedded_header = 24;
// Header size for the properties of recipient and attachment storages.
constexpr size_t part_header = 8;
constexpr size_t property_entry = 16;
// The most an RTF body may grow to once decompressed.
constexpr size_t largest_rtf = 64 << 20;

std::string read_all(GsfInput* input) {
    const gsf_off_t size = gsf_input_size(input);
    // A negative size gives an empty string. A failed read also yields an empty string, not an
    // error.
    std::string bytes(static_cast<size_t>(std::max<gsf_off_t>(size, 0)), '\0');
    if (size > 0 && !gsf_input_read(input, static_cast<size_t>(size), reinterpret_cast<guint8*>(bytes.data())))
        bytes.clear();
    return bytes;
}

std::optional<std::string> stream(GsfInfile* storage, const std::string& name) {
    owned_object<GsfInput> child(gsf_infile_child_by_name(storage, name.c_str()));
    // libgsf reports a child count of -1 for a plain stream and zero or more for a storage, so
    // this accepts streams only.
    if (!child || gsf_infile_num_children(GSF_INFILE(child.get())) >= 0)
        return std::nullopt;
    return read_all(child.get());
}

std::string stream_name(uint16_t id, const char* type) {
    char name[32];
    // stream_name(0x0037, "001F") gives "__substg1.0_0037001F", because %04X pads the identifier
    // to four hex digits.
    std::snprintf(name, sizeof name, "__substg1.0_%04X%s", id, type);
    return name;
}

std::string converted(const std::string& bytes, const char* from) {
    // Invalid sequences become "?". If the conversion cannot run at all, for example with an
    // unknown code page, the result is empty.
    gchar* text = g_convert_with_fallback(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", from, "?",
                                          nullptr, nullptr, nullptr);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// A string property: UTF-16LE, or 8-bit in the item's code page.
std::string text_property(GsfInfile* storage, uint16_t id, const std::string& code_page) {
    // The UTF-16 form is preferred over the 8-bit one. The text is cut at the first NUL so a
    // stored terminator does not reach the output.
    if (auto wide = stream(storage, stream_name(id, "001F"))) {
        std::string text = converted(*wide, "UTF-16LE");
        return text.substr(0, text.find('\0'));
    }
    if (auto narrow = stream(storage, stream_name(id, "001E"))) {
        std::string text = converted(*narrow, code_page.c_str());
        return text.substr(0, text.find('\0'));
    }
    return {};
}

// The 8 bytes of a fixed-size property, when the storage has it.
std::optional<std::string> fixed_property(GsfInfile* storage, uint16_t id, size_t header) {
    const auto properties = stream(storage, "__properties_version1.0");
    if (!properties)
        return std::nullopt;
    // Entries are read from `header` in 16-byte steps. The identifier is in bytes 2 and 3,
    // little-endian, and the value in bytes 8 to 15. Trailing bytes shorter than an entry are
    // ignored.
    for (size_t at = header; at + property_entry <= properties->size(); at += property_entry) {
        const uint16_t entry_id =
            static_cast<uint8_t>((*properties)[at + 2]) | static_cast<uint8_t>((*properties)[at + 3]) << 8;
        if (entry_id == id)
            return properties->substr(at + 8, 8);
    }
    return std::nullopt;
}

uint64_t little_endian(const std::string& bytes) {
    uint64_t value = 0;
    // Reads from the last byte to the first, so bytes 01 02 give 0x0201.
    for (size_t i = bytes.size(); i-- > 0;)
        value = value << 8 | static_cast<uint8_t>(bytes[i]);
    return value;
}

std::string formatted(GDateTime* date) {
    gchar* text = g_date_time_format(date, "%a, %d %b %Y %H:%M:%S %z");
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// The Date: of the transport headers, in the sender's offset; else the
// time it was sent, in UTC.
std::string date_of(GsfInfile* item, size_t header, const std::string& code_page) {
    const std::string headers = text_property(item, transport_headers_id, code_page);
    for (size_t at = 0; at < headers.size();) {
        size_t end = headers.find('\n', at);
        if (end == std::string::npos)
            end = headers.size();
        const std::string line = headers.substr(at, end - at);
        // The first line that starts with "Date:" in any case and parses as a date wins. Lines
        // that do not parse are passed over.
        if (line.size() > 5 && g_ascii_strncasecmp(line.c_str(), "Date:", 5) == 0) {
            if (GDateTime* date = g_mime_utils_header_decode_date(line.c_str() + 5)) {
                std::string text = formatted(date);
                g_date_time_unref(date);
                return text;
            }
        }
        at = end + 1;
    }
    const auto sent = fixed_property(item, submit_time_id, header);
    if (!sent)
        return {};
    // 100 ns steps since 1601-01-01.
    constexpr int64_t seconds_before_1970 = 11644473600;
    // Dividing by 10^7 turns 100 ns steps into seconds, and the subtraction moves the epoch to
    // 1970. For example, 116444736000000000 gives 0.
    const int64_t unix_time = static_cast<int64_t>(little_endian(*sent) / 10000000) - seconds_before_1970;
    GDateTime* date = g_date_time_new_from_unix_utc(unix_time);
    // A time GLib cannot represent gives null and leaves the date empty.
    if (!date)
        return {};
    std::string text = formatted(date);
    g_date_time_unref(date);
    return text;
}

std::string with_address(const std::string& name, const std::string& address) {
    // An address without '@' is dropped and only the name is shown. With a name N and an address A
    // containing '@', the result is "N <A>". An empty name, or one equal to the address, gives A
    // alone.
    if (address.find('@') == std::string::npos)
        return name;
    return name.empty() || name == address ? address : name + " <" + address + ">";
}

std::vector<std::string> children_named(GsfInfile* storage, const std::string& prefix) {
    std::vector<std::string> names;
    for (int i = 0; i < gsf_infile_num_children(storage); ++i) {
        const char* name = gsf_infile_name_by_index(storage, i);
        if (name && std::string(name).starts_with(prefix))
            names.push_back(name);
    }
    // Sorting by name makes the recipient and attachment order independent of the order of the
    // file's directory entries.
    std::sort(names.begin(), names.end());
    return names;
}

void add_recipients(GsfInfile* item, const std::string& code_page, unpacked_message& message) {
    for (const std::string& name : children_named(item, "__recip_version1.0_#")) {
        owned_object<GsfInput> child(gsf_infile_child_by_name(item, name.c_str()));
        // Only storages are recipients; a stream with a matching name is ignored.
        if (!child || gsf_infile_num_children(GSF_INFILE(child.get())) < 0)
            continue;
        GsfInfile* recipient = GSF_INFILE(child.get());
        std::string address = text_property(recipient, smtp_address_id, code_page);
        if (address.empty())
            address = text_property(recipient, address_id, code_page);
        const std::string shown = with_address(text_property(recipient, display_name_id, code_page), address);
        const auto type = fixed_property(recipient, recipient_type_id, part_header);
        // Type 2 goes to Cc and any other type, or none, to To. The type-3 skip below comes before
        // anything is appended.
        std::string& list = type && little_endian(*type) == 2 ? message.cc : message.to;
        if (type && little_endian(*type) == 3)
            continue;  // Bcc: the sender's copy only
        list += (list.empty() ? "" : ", ") + shown;
    }
    // The item's display strings are used only when no recipient storage filled the list.
    if (message.to.empty())
        message.to = text_property(item, display_to_id, code_page);
    if (message.cc.empty())
        message.cc = text_property(item, display_cc_id, code_page);
}

// Declared ahead because item_file and copy_storage call each other through attached items.
void copy_storage(GsfInfile* from, GsfOutfile* to, bool top);

// An attached item as an item file of its own: the same streams, the
// properties' header grown to the size a file's top item has.
std::string item_file(GsfInfile* embedded) {
    // The copy goes into memory. Closing the outfile writes the compound file out before its bytes
    // are taken.
    owned_object<GsfOutput> memory(gsf_output_memory_new());
    owned_object<GsfOutfile> file(gsf_outfile_msole_new(memory.get()));
    copy_storage(embedded, file.get(), true);
    gsf_output_close(GSF_OUTPUT(file.get()));
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.get()));
    // The bytes belong to the memory output, so they are copied before it is released.
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(gsf_output_size(memory.get())));
}

void copy_storage(GsfInfile* from, GsfOutfile* to, bool top) {
    for (int i = 0; i < gsf_infile_num_children(from); ++i) {
        owned_object<GsfInput> child(gsf_infile_child_by_index(from, i));
        const char* name = gsf_infile_name_by_index(from, i);
        if (!child || !name)
            continue;
        // Storages are recreated and copied recursively; streams are copied byte for byte.
        const bool storage = gsf_infile_num_children(GSF_INFILE(child.get())) >= 0;
        owned_object<GsfOutput> out(gsf_outfile_new_child(to, name, storage));
        if (storage) {
            copy_storage(GSF_INFILE(child.get()), GSF_OUTFILE(out.get()), false);
        } else {
            std::string bytes = read_all(child.get());
            // Only the properties stream directly in the new top storage changes. 8 zero bytes (32
            // minus 24) are inserted after its 24-byte header, so fixed_property with top_header
            // finds the entries at the right offsets.
            if (top && std::string(name) == "__properties_version1.0" && bytes.size() >= embedded_header)
                bytes.insert(embedded_header, top_header - embedded_header, '\0');
            gsf_output_write(out.get(), bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
        }
        gsf_output_close(out.get());
    }
}

void add_attachments(GsfInfile* item, const std::string& code_page, unpacked_message& message) {
    for (const std::string& name : children_named(item, "__attach_version1.0_#")) {
        owned_object<GsfInput> child(gsf_infile_child_by_name(item, name.c_str()));
        if (!child || gsf_infile_num_children(GSF_INFILE(child.get())) < 0)
            continue;
        GsfInfile* attachment = GSF_INFILE(child.get());
        std::string file_name = text_property(attachment, long_file_name_id, code_page);
        if (file_name.empty())
            file_name = text_property(attachment, file_name_id, code_page);
        const std::string display_name = text_property(attachment, display_name_id, code_page);
        unpacked_message::attachment added{file_name, {}, text_property(attachment, attachment_media_type_id, code_page),
                                           text_property(attachment, attachment_content_id, code_page)};
        // Plain data is a binary "0102" stream. An "000D" storage instead is an attached item,
        // which is rebuilt as a file of its own.
        if (auto data = stream(attachment, stream_name(attachment_data_id, "0102"))) {
            added.content = std::move(*data);
        } else if (owned_object<GsfInput> inner(
                       gsf_infile_child_by_name(attachment, stream_name(attachment_data_id, "000D").c_str()));
                   inner && gsf_infile_num_children(GSF_INFILE(inner.get())) >= 0) {
            added.content = item_file(GSF_INFILE(inner.get()));
            // A ".msg" name makes the attachment count as a message for is_message, so it is
            // unpacked one level deeper.
            added.media_type = "application/vnd.ms-outlook";
            if (added.name.empty())
                added.name = display_name.empty() ? "message" : display_name;
            if (!added.name.ends_with(".msg"))
                added.name += ".msg";
        }
        // The fallback name is the display name, else "attachment-N", where N is one more than the
        // number already added, e.g. "attachment-3" for the third.
        if (added.name.empty())
            added.name = display_name.empty() ? "attachment-" + std::to_string(message.attachments.size() + 1)
                                              : display_name;
        message.attachments.push_back(std::move(added));
    }
}

// HTML as the item stores it (bytes in its internet code page), in UTF-8.
std::string html_in_utf8(const std::string& bytes, GsfInfile* item, size_t header) {
    // Bytes that are already valid UTF-8 are kept as they are. Otherwise the first 4 bytes of the
    // internet code page property name the source, e.g. 1252 gives "CP1252", and CP1252 is the
    // default.
    if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr))
        return bytes;
    const auto code_page = fixed_property(item, internet_code_page_id, header);
    return converted(bytes, code_page ? ("CP" + std::to_string(little_endian(code_page->substr(0, 4)))).c_str()
                                      : "CP1252");
}

void add_body(GsfInfile* item, size_t header, const std::string& code_page, unpacked_message& message) {
    // The order of preference is a non-empty binary HTML stream, then an HTML string property,
    // then RTF, then plain text.
    if (auto html = stream(item, stream_name(html_id, "0102")); html && !html->empty()) {
        message.body_html = html_in_utf8(*html, item, header);
        return;
    }
    if (const std::string html = text_property(item, html_id, code_page); !html.empty()) {
        message.body_html = html;
        return;
    }
    std::optional<rtf_body> rtf;
    // Decompression is capped at largest_rtf (64 MiB). If it fails, rtf stays empty and the plain
    // body is used.
    if (auto compressed = stream(item, stream_name(rtf_id, "0102")))
        if (auto decompressed = decompressed_rtf(*compressed, largest_rtf))
            rtf = text_of_rtf(*decompressed);
    // When the RTF wraps HTML, its extracted text is taken as the HTML body unchanged.
    if (rtf && rtf->html) {
        message.body_html = rtf->text;
        return;
    }
    std::string plain = text_property(item, body_id, code_page);
    // The plain-text property wins over text drawn from RTF; the RTF text fills in only when that
    // property is empty.
    if (plain.empty() && rtf)
        plain = rtf->text;
    message.body_html = plain_text_as_html(plain);
}

}  // namespace

platform::result<unpacked_message, unreadable_message> read_outlook_message(const std::string& content) {
    // A function-local static initialises GMime, which is used for date parsing, and libgsf once
    // per process.
    static const bool initialised = (g_mime_init(), gsf_init(), true);
    (void)initialised;
    // FALSE means libgsf does not free the buffer, so `content` must outlive `input`, which it
    // does within this call.
    owned_object<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(content.data()),
                                               static_cast<gsf_off_t>(content.size()), FALSE));
    GError* error = nullptr;
    owned_object<GsfInfile> item(gsf_infile_msole_new(input.get(), &error));
    // The error's details are dropped; only whether an item was opened decides the outcome.
    if (error)
        g_error_free(error);
    if (!item || !stream(item.get(), "__properties_version1.0"))
        return unreadable_message{"is not a valid .msg document"};
    const size_t header = top_header;
    const auto code_page_number = fixed_property(item.get(), message_code_page_id, header);
    const std::string code_page =
        code_page_number ? "CP" + std::to_string(little_endian(code_page_number->substr(0, 4))) : "CP1252";
    unpacked_message message;
    message.subject = text_property(item.get(), subject_id, code_page);
    std::string sender = text_property(item.get(), sender_smtp_id, code_page);
    if (sender.empty())
        sender = text_property(item.get(), sender_address_id, code_page);
    message.from = with_address(text_property(item.get(), sender_name_id, code_page), sender);
    add_recipients(item.get(), code_page, message);
    message.date = date_of(item.get(), header, code_page);
    add_body(item.get(), header, code_page, message);
    add_attachments(item.get(), code_page, message);
    // Unlike the MIME walk, every attachment is read first and the count is checked afterwards.
    if (message.attachments.size() > max_message_parts)
        return unreadable_message{"has more than " + std::to_string(max_message_parts) + " parts"};
    return message;
}
