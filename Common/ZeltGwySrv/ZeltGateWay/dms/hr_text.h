#pragma once

#include <string>

#include "include/zentrik/com.h"

// How the DMS records show an HRESULT: "S_OK" for 0, otherwise "0x" + the
// code in lower-case hexadecimal + " (" + its system message + ")", for
// example "0x80004005 (Unspecified error)". The message carries no line
// break.
std::u16string hr_text(HRESULT hr);
