#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/registry/hive.h"
#include "platform/registry/registry_value.h"

// The registry roots by the names the callers know them by.
using HKEY = platform::registry_hive;
inline constexpr HKEY HKEY_CURRENT_USER = platform::registry_hive::current_user;
inline constexpr HKEY HKEY_LOCAL_MACHINE = platform::registry_hive::local_machine;

// The error codes CConvRegKey returns, with the original platform's numbers.
inline constexpr int32_t reg_error_success = 0;
inline constexpr int32_t reg_error_file_not_found = 2;  // no such key or value
inline constexpr int32_t reg_error_access_denied = 5;
inline constexpr int32_t reg_error_invalid_parameter = 87;
inline constexpr int32_t reg_error_filename_exced_range = 206;  // name over 260 characters
inline constexpr int32_t reg_error_more_data = 234;             // value larger than the buffer
inline constexpr int32_t reg_error_io_failed = 1016;            // unreadable or corrupt hive file

// One registry value (root, key path, value name) with a default; reads or
// writes it in one call. Each read opens the key, reads and closes it again;
// a read that fails yields the default and never raises. Each write creates
// the whole key path when needed. Lives on the stack for one read or write;
// used by one thread.
//
// Names are limited to 260 characters, as the original buffers were. A
// longer key path or value name is never cut (that would reach another
// key): reads give the default with reg_error_filename_exced_range, writes
// fail with it and change nothing.
//
//   const uint32_t features =
//       CConvRegKey(HKEY_CURRENT_USER, u"Software\\Zentrik\\PDF\\V1\\ZeltGateWay",
//                   u"Zelt_GateWay_features", 0).GetDWORD();
class CConvRegKey {
public:
    static constexpr size_t max_name_length = 260;

    // A number value. `subkey` and `value_name` may be null (the root; the
    // default value).
    CConvRegKey(HKEY root, const char16_t* subkey, const char16_t* value_name, uint32_t default_number);
    // Lets a literal 0 default pick the number form rather than a null text.
    CConvRegKey(HKEY root, const char16_t* subkey, const char16_t* value_name, int default_number);
    // A text value; the default text is copied and may be null.
    CConvRegKey(HKEY root, const char16_t* subkey, const char16_t* value_name, const char16_t* default_text);
    virtual ~CConvRegKey() = default;

    // The value's first 4 bytes as a little-endian number, whatever its type
    // (shorter data is zero-extended). On any failure, including data longer
    // than 4 bytes (reg_error_more_data), `number` is the default. Returns
    // the error code, 0 on success.
    int32_t ReadDWORD(uint32_t& number) const;
    uint32_t GetDWORD() const;
    bool GetBool() const;

    // Creates the key path as needed and stores `number` as REG_DWORD.
    int32_t WriteDWORD(uint32_t number) const;

    // The value's type number and data size in bytes.
    int32_t QueryValueInfo(uint32_t& type, uint32_t& size) const;

    // Reads the value as UTF-16 text, whatever its type, into the text
    // result: data of 2 bytes or more gives its text up to the first
    // terminator (an odd last byte is dropped); anything else (missing,
    // 0 or 1 byte) gives a copy of the default text, or no text when there
    // is no default, and returns 0.
    int32_t ReadString();

    // ReadString, then the text result (null when there is none). The
    // pointer stays valid until the next read or the object's end.
    const char16_t* GetString();

private:
    // The value's type and data, or an error code.
    int32_t read(platform::registry_value& value) const;
    bool names_fit() const;

    HKEY root_;
    std::u16string subkey_;
    std::u16string value_name_;
    uint32_t default_number_ = 0;
    std::optional<std::u16string> default_text_;
    std::optional<std::u16string> text_result_;
};
