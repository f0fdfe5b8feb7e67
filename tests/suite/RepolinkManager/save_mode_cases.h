#pragma once

// For connector tests: what each save mode stores when "converted.pdf"
// ("%PDF-1.4 letter", 15 bytes) is uploaded with the folder "Out" against
// DB!1000.1 of customer 7 (Letter.docx in Clients/7), one mode after the
// other. Every connector answers the same.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "include/zentrik/repolink.h"

struct save_mode_case {
    int32_t mode;
    const char* title;
    const char* stored;
    std::map<std::string, std::string> expected;  // properties of the stored version
};

inline std::vector<save_mode_case> save_mode_cases() {
    const auto stored = [](const char* name, const char* number, const char* version, const char* related) {
        const std::string id = std::string("DB!") + number + "." + version;
        return std::map<std::string, std::string>{
            {"name", name},    {"extension", "pdf"}, {"doc_number", number}, {"version", version}, {"folder", "Out"},
            {"customer", "7"}, {"related", related}, {"library", "DB"},      {"id", id},
        };
    };
    return {
        {Repolink::SAVE_NEW_DOC, "Letter.pdf", "DB!1001.1", stored("Letter", "1001", "1", "")},
        {Repolink::SAVE_NEW_DOC_RELATED, "Letter.pdf", "DB!1002.1", stored("Letter", "1002", "1", "DB!1000.1")},
        {Repolink::SAVE_NEW_VERSION, "Letter (signed).pdf", "DB!1000.2", stored("Letter (signed)", "1000", "2", "")},
    };
}
