#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The scanner software's extension registry lists one subkey per extension
// under a key of the local machine; each holds the path of the program the
// scanner software starts (the default value) and, for us, the path of the
// application to hand the scanned files to ("Adapter"). Only plain string
// values (REG_SZ) count, and only values that fit `adapter_size` UTF-16
// characters with their terminator (so at most 2 * `adapter_size` bytes).

// Searches the extension subkeys of `key_path` in their registry order and
// puts the "Adapter" path of the first one naming this program into
// `adapter`. A subkey names this program when its default value, with
// symbolic links resolved where it leads to an existing file, equals this
// program's own path without regard to case. False, with `adapter` empty,
// when none does or the key cannot be opened.
bool find_adapter(std::u16string_view key_path, std::u16string& adapter, std::size_t adapter_size);
