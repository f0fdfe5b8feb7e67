#pragma once

// Whether the feature value "Zelt_GateWay_features" (HKEY_CURRENT_USER, the
// gateway's key) turns the log page on: bit mask 4. A missing value, or data
// longer than 4 bytes, reads as 0: off. Read anew at each call.
bool log_page_enabled();
