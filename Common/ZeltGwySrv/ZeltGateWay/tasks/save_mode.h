#pragma once

#include <cstdint>
#include <optional>

// How a converted PDF is stored; empty while the user has not decided.
using save_mode = std::optional<int32_t>;

inline constexpr int32_t SAVE_NEW_DOC = 0;          // a new DMS document
inline constexpr int32_t SAVE_NEW_DOC_RELATED = 1;  // a new DMS document related to its source
inline constexpr int32_t SAVE_NEW_VERSION = 2;      // a new version of the source document
inline constexpr int32_t SAVE_LOCAL = 3;            // a copy in a file the user picks

// The save mode for a dialog's way of saving (0 new document, 1 new
// version, 2 local file) and its "related" mark; any other way gives
// SAVE_NEW_DOC.
constexpr int32_t save_mode_for(int way, bool related) {
    switch (way) {
        case 0:
            return related ? SAVE_NEW_DOC_RELATED : SAVE_NEW_DOC;
        case 1:
            return SAVE_NEW_VERSION;
        case 2:
            return SAVE_LOCAL;
        default:
            return SAVE_NEW_DOC;
    }
}
