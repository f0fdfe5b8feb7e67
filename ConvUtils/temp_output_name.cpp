/*
 * Makes a fresh output file name in the user's temporary folder, written as UTF-16 into the
 * caller's buffer. The buffer's current text is read first, and only its extension counts. Each
 * attempt reserves a unique "SS_….tmp" file, turns the part after the folder into a lower-case
 * name, adds the kept extension and then deletes the reservation. A name that already exists on
 * disk costs one of ten attempts.
 */
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "ConvUtils/CConvUtils.h"
#include "ConvUtils/diag_log.h"
#include "platform/folder/private_folder.h"
#include "platform/tempfile/temp_file.h"
#include "platform/text/ascii_lower.h"
#include "platform/text/utf.h"

namespace {

constexpr int max_attempts = 10;
constexpr size_t temp_folder_buffer = 260;

// The extension a name made for `text` gets.
std::u16string output_extension(std::u16string_view text) {
    // "a.XPS" keeps ".XPS" in its own case, "a.docx" gets ".pdf", "notes" with no dot gets no
    // extension, and an empty text gets ".pdf".
    if (text.empty())
        return u".pdf";
    const size_t dot = text.rfind(u'.');
    if (dot == std::u16string_view::npos)
        return {};
    const std::u16string_view extension = text.substr(dot);
    const std::u16string lower = platform::ascii_lower<char16_t>(extension);
    for (std::u16string_view kept : {u".xps", u".pdf", u".oxps"}) {
        if (lower == kept)
            return std::u16string(extension);
    }
    return u".pdf";
}

bool exists(const std::u16string& path) {
    struct stat st {};
    return ::lstat(platform::to_utf8(path).c_str(), &st) == 0;  // a dangling link is taken too
}

}  // namespace

bool CConvUtils::GetTempOutputName(char16_t* buffer, uint32_t size) {
    if (!buffer || size == 0)
        return false;
    const auto folder = platform::user_temp_folder();
    if (!folder.ok()) {
        diag_log(2, "ERROR: CConvUtils::GetTempOutputName() %s", folder.error().text().c_str());
        return false;
    }
    const std::u16string folder_text = platform::to_utf16(folder.value());
    // The folder alone must stay under 260 units, before any name is added.
    if (folder_text.size() >= temp_folder_buffer)
        return false;
    const std::u16string extension = output_extension(buffer);

    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        // "SS_<HEX>.tmp" made exclusively: as hexadecimal digits lower-case
        // one to one, "ss_<hex>" is then ours alone.
        auto reserved = platform::temp_file::create(folder.value(), "SS_", ".tmp");
        // A failed reservation still uses up one attempt.
        if (!reserved.ok())
            continue;
        std::u16string name = platform::to_utf16(reserved.value().path().substr(folder.value().size()));
        // Takes the 4 units of ".tmp" off the end of the reserved name.
        name.resize(name.size() - 4);  // ".tmp"
        name = platform::ascii_lower<char16_t>(name);
        const std::u16string candidate = folder_text + name + extension;
        // `size` counts char16_t units, the terminator included, so a 16-unit candidate needs a
        // size of at least 17.
        if (candidate.size() + 1 > size)
            return false;  // a cut name would be another file's
        std::copy(candidate.begin(), candidate.end(), buffer);
        buffer[candidate.size()] = u'\0';
        reserved.value().reset();  // the ".tmp" file goes
        // On a clash the buffer keeps this candidate, and the next attempt writes over it.
        if (!exists(candidate))
            return true;
    }
    return false;
}
