#pragma once

#include <string>

// Repairs a server address whose scheme lost its colon on the way through a
// URL: "HTTPS//dms.example" -> "HTTPS://dms.example". An address with a ':'
// anywhere, or without "https" in any letter case, comes back unchanged; a
// plain "http" scheme is never repaired.
std::u16string fix_scheme(const std::u16string& address);
