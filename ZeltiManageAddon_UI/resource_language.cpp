/*
 * Splits resource identifiers into a base and a language offset, maps offsets to Qt language
 * names, and turns English sources into translated texts. resource_text asks translator, which
 * loads a language's .qm file from translation_folder on first request and caches the result in a
 * function-local map, failed loads included.
 */
#include "ZeltiManageAddon_UI/resource_language.h"

#include <array>
#include <map>
#include <memory>

#include <QTranslator>

#include "platform/filesystem/filesystem.h"

namespace {

constexpr int first_base_id = 300;

// In the order of the offsets: 0, 100, ... 2000.
constexpr std::array<const char*, 21> language_names = {
    "",   "fr", "de", "it", "es",    "nl",    "da", "sv", "pt_BR", "nb", "ru",
    "pl", "tr", "ja", "ko", "zh_CN", "zh_TW", "fi", "cs", "hu",    "ar",
};

// The translator of a language, or null when it has no translation file.
// A file that fails to load is looked for once only, not at every text.
const QTranslator* translator(int language_offset) {
    static std::map<int, std::unique_ptr<QTranslator>> loaded;
    auto found = loaded.find(language_offset);
    if (found == loaded.end()) {
        auto file = std::make_unique<QTranslator>();
        const QString name = QStringLiteral("ZeltiManageAddon_UI_") + resource_language(language_offset);
        if (!file->load(name, translation_folder()))
            file.reset();
        found = loaded.emplace(language_offset, std::move(file)).first;
    }
    return found->second.get();
}

}  // namespace

std::optional<resource_id_parts> split_resource_id(int id) {
    if (id < first_base_id)
        return std::nullopt;
    // The offset is rounded down to a multiple of 100 after the first base is removed: 1307 gives
    // offset 1000 and base 307, while 2450 gives 2100 and is rejected.
    const int offset = (id - first_base_id) / resource_language_step * resource_language_step;
    if (offset > resource_last_language_offset)
        return std::nullopt;
    return resource_id_parts{id - offset, offset};
}

QString resource_language(int language_offset) {
    // These checks keep the array index within 0 to 20.
    if (language_offset < 0 || language_offset % resource_language_step != 0 ||
        language_offset > resource_last_language_offset)
        return {};
    return QString::fromLatin1(language_names[language_offset / resource_language_step]);
}

QString resource_text(int language_offset, const char* context, const char* source) {
    // English has an empty name, so it never loads a file and returns the source unchanged.
    if (!resource_language(language_offset).isEmpty()) {
        if (const QTranslator* file = translator(language_offset)) {
            const QString text = file->translate(context, source);
            // An empty translation means the file has no entry for this text, so the English
            // source is used.
            if (!text.isEmpty())
                return text;
        }
    }
    return QString::fromUtf8(source);
}

QString translation_folder() {
    const auto folder = platform::own_program_folder();
    // When the program folder cannot be found, the folder becomes "/translations".
    return QString::fromStdString(folder.ok() ? folder.value() : std::string()) + QStringLiteral("/translations");
}
