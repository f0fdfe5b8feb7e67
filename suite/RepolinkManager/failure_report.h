#pragma once

#include <string>

#include "include/zentrik/com.h"
#include "suite/RepolinkManager/local_dms/store_error.h"

namespace repolink {

// The connector manager's lines in the diagnostics library
// (VEXAL_LOG=86 turns them on).
inline constexpr int diag_module = 86;

// The HRESULT a caller sees for a store failure:
//   not_found         0x80070002 The system cannot find the file specified.
//   invalid_argument  0x80070057 The parameter is incorrect.
//   name_too_long     0x800700ce The filename or extension is too long.
//   corrupt           0x80070570 The file or directory is corrupted and unreadable.
//   access_denied     0x80070005 Access is denied.
//   no_space          0x80070070 There is not enough space on the disk.
//   failed            0x80004005 Unspecified error
HRESULT hresult_of(const local_dms::store_error& error);

// Writes "`operation`: `text`" as an error line to the diagnostics
// library, so the reason behind an HRESULT is not lost.
void log_failure(const char* operation, const std::string& text);

// log_failure, then hresult_of: the usual end of a failed call.
HRESULT report(const char* operation, const local_dms::store_error& error);

}  // namespace repolink
