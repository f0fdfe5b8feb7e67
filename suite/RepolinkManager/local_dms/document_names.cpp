/*
 * Derives a document's name and extension from a title and a file path, and checks names and free
 * text before they are stored or used in paths. name_from_title() splits with split_at_last_dot().
 * check_document_name() and is_one_file_name() both cap a name at 255 bytes: the first vets a new
 * name, the second a name read back from elsewhere.
 */
#include "suite/RepolinkManager/local_dms/document_names.h"

#include <algorithm>

namespace local_dms {
namespace {

constexpr size_t max_file_name = 255;  // NAME_MAX: the cache copy is a file of this name
constexpr size_t max_text = 1024;

document_name split_at_last_dot(std::string_view text) {
    const size_t dot = text.rfind('.');
    // A dot at position 0 starts no extension, so ".profile" stays whole. A trailing dot, as in
    // "a.", gives name "a" and an empty extension.
    if (dot == std::string_view::npos || dot == 0)
        return {std::string(text), {}};
    return {std::string(text.substr(0, dot)), std::string(text.substr(dot + 1))};
}

bool has_control_character(std::string_view text) {
    // The unsigned cast keeps bytes of 0x80 and above, as in UTF-8 text, from counting. Only 0x00
    // to 0x1f and DEL do.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace

document_name name_from_title(std::string_view title, std::string_view file) {
    // With no slash, rfind gives npos and npos + 1 wraps to 0, so all of `file` is kept;
    // "/tmp/x.pdf" gives "x.pdf".
    const std::string_view file_name = file.substr(file.rfind('/') + 1);
    if (title.empty())
        return split_at_last_dot(file_name);
    document_name name = split_at_last_dot(title);
    // A title ending in a dot keeps its empty extension rather than borrowing the file's:
    // "Report." for x.pdf stays "Report" with none.
    if (name.extension.empty() && title.back() != '.')
        name.extension = split_at_last_dot(file_name).extension;
    return name;
}

store_result<void> check_document_name(const document_name& name) {
    const std::string whole = name.extension.empty() ? name.name : name.name + "." + name.extension;
    // Length is tested first, so an overlong name is name_too_long even when it also holds a
    // slash.
    if (whole.size() > max_file_name)
        return store_error{failure_kind::name_too_long, "document name too long: " + std::to_string(whole.size()) +
                                                            " bytes as a file name (at most 255)"};
    if (name.name.empty() || whole == "." || whole == ".." || whole.find('/') != std::string::npos ||
        has_control_character(whole))
        return store_error{failure_kind::invalid_argument, "not a usable document name: \"" + whole + "\""};
    return {};
}

bool is_one_file_name(std::string_view name) {
    // The two-character view holds "/" and NUL, since a plain "/\0" literal would end at its NUL.
    return !name.empty() && name.size() <= max_file_name && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

store_result<void> check_document_text(std::string_view what, std::string_view value) {
    if (value.size() > max_text)
        return store_error{failure_kind::invalid_argument,
                           std::string(what) + " too long: " + std::to_string(value.size()) + " bytes (at most 1024)"};
    if (has_control_character(value))
        return store_error{failure_kind::invalid_argument, std::string(what) + " holds a control character"};
    return {};
}

}  // namespace local_dms
