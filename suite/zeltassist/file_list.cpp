#include "suite/zeltassist/file_list.h"

#include <fcntl.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "platform/fd/fd_io.h"
#include "platform/fd/unique_fd.h"
#include "platform/text/utf.h"

platform::result<std::vector<std::string>, std::string> read_file_list(const std::string& path) {
    platform::unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return platform::last_error("open(" + path + ")").text();
    auto bytes = platform::read_to_end(fd.get(), path);
    if (!bytes.ok())
        return bytes.error().text();
    std::u16string text = platform::from_utf16le(bytes.value());
    if (!text.empty() && text.front() == u'\xFEFF')
        text.erase(0, 1);  // written without one, but an editor may add it
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(QString::fromStdU16String(text).toUtf8(), &error);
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
