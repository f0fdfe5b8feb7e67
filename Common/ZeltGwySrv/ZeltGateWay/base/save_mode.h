#pragma once

#include <cstdint>
#include <optional>

#include "include/zentrik/repolink.h"

// How a converted PDF is stored; empty while the user has not decided. The
// DMS ways are the connector's own values (Repolink::SAVE_*); only the local
// copy is the gateway's.
using save_mode = std::optional<int32_t>;

inline constexpr int32_t SAVE_LOCAL = 3;  // a copy in a file the user picks
static_assert(SAVE_LOCAL != Repolink::SAVE_NEW_DOC && SAVE_LOCAL != Repolink::SAVE_NEW_DOC_RELATED &&
              SAVE_LOCAL != Repolink::SAVE_NEW_VERSION);

// The save mode for a dialog's way of saving (0 new document, 1 new
// version, 2 local file) and its "related" mark; any other way gives
// Repolink::SAVE_NEW_DOC.
constexpr int32_t save_mode_for(int way, bool related) {
    switch (way) {
        case 0:
            return related ? Repolink::SAVE_NEW_DOC_RELATED : Repolink::SAVE_NEW_DOC;
        case 1:
            return Repolink::SAVE_NEW_VERSION;
        case 2:
            return SAVE_LOCAL;
        default:
            return Repolink::SAVE_NEW_DOC;
    }
}
