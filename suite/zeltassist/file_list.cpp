#include "suite/zeltassist/file_list.h"

#include <fcntl.h>

#include <optional>
#include <string_view>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "platform/fd/fd_io.h"
#include "platform/fd/unique_fd.h"
#include "platform/text/utf.h"

namespace {

// The gateway writes UTF-16LE; a list written by a person or a script is
// more likely UTF-8. JSON begins with an ASCII character, so UTF-16LE text
// has a zero for its second byte (after the byte-order mark FF FE, if any).
// Nothing when the bytes are not well-formed text of either kind.
std::optional<std::u16string> list_text(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE"))
        return platform::from_utf16le(bytes.substr(2));
    if (bytes.size() >= 2 && bytes[1] == '\0')
        return platform::from_utf16le(bytes);
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    std::u16string text = platform::to_utf16_keeping_errors(bytes);
    if (!platform::is_well_formed(text))
        return std::nullopt;
    return text;
}

}  // namespace

platform::result<std::vector<std::string>, std::string> read_file_list(const std::string& path) {
    platform::unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return platform::last_error("open(" + path + ")").text();
    auto bytes = platform::read_to_end(fd.get(), path);
    if (!bytes.ok())
        return bytes.error().text();
    const auto text = list_text(bytes.value());
    if (!text)
        return path + " is not a file list: it is neither UTF-16LE nor UTF-8 text";
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(QString::fromStdU16String(*text).toUtf8(), &error);
    if (json.isNull())
        return path + " is not a file list: " + error.errorString().toStdString();
    const QJsonValue files = json.object().value(QStringLiteral("files"));
    if (!files.isArray())
        return path + " is not a file list: no \"files\" array";
    std::vector<std::string> paths;
    for (const QJsonValue& file : files.toArray()) {
        if (!file.isString())
            return path + " is not a file list: an entry of \"files\" is not a string";
        paths.push_back(file.toString().toStdString());
    }
    return paths;
}
