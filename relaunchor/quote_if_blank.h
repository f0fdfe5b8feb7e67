#pragma once

#include <cstddef>
#include <string>

// Encloses `text` in double quotes when it contains a blank (the space
// character only; a tab does not count), so that it stays one piece of a
// command line. True when the text has no blank or was quoted; false, with
// the text unchanged, when the quoted text would not fit a buffer of
// `buffer_size` characters with its terminating zero.
bool quote_if_blank(std::u16string& text, std::size_t buffer_size);
