/*
 * Reads and writes one registry value through the platform registry layer and maps its errno-style
 * errors to the fixed codes of CConvRegKey.h. Every read goes through read(), which checks the
 * name lengths, opens the key and fetches the value. The number and text readers then apply their
 * defaults when read() fails, and writes create the key path first.
 */
#include "ConvUtils/CConvRegKey.h"

#include <cerrno>
#include <cstring>

#include "platform/registry/registry.h"

namespace {

// A null pointer becomes an empty name, which stands for the root or the default value.
std::u16string copy(const char16_t* text) {
    return text ? std::u16string(text) : std::u16string();
}

int32_t error_code(const platform::sys_error& error) {
    // ENOENT gives 2; EACCES, EPERM and EROFS give 5; EINVAL gives 87; any other error gives 1016.
    switch (error.code) {
        case ENOENT:
            return reg_error_file_not_found;
        case EACCES:
        case EPERM:
        case EROFS:
            return reg_error_access_denied;
        case EINVAL:
            return reg_error_invalid_parameter;
        default:
            return reg_error_io_failed;
    }
}

}  // namespace

CConvRegKey::CConvRegKey(HKEY root, const char16_t* subkey, const char16_t* value_name, uint32_t default_number)
    : root_(root), subkey_(copy(subkey)), value_name_(copy(value_name)), default_number_(default_number) {}

// The int is reinterpreted, so a default of -1 becomes 0xFFFFFFFF.
CConvRegKey::CConvRegKey(HKEY root, const char16_t* subkey, const char16_t* value_name, int default_number)
    : CConvRegKey(root, subkey, value_name, static_cast<uint32_t>(default_number)) {}

CConvRegKey::CConvRegKey(HKEY root, const char16_t* subkey, const char16_t* value_name, const char16_t* default_text)
    : root_(root), subkey_(copy(subkey)), value_name_(copy(value_name)) {
    // A null default leaves default_text_ empty, so a failed read gives GetString a null result.
    if (default_text)
        default_text_ = default_text;
}

bool CConvRegKey::names_fit() const {
    return subkey_.size() <= max_name_length && value_name_.size() <= max_name_length;
}

int32_t CConvRegKey::read(platform::registry_value& value) const {
    if (!names_fit())
        return reg_error_filename_exced_range;
    auto key = platform::registry_key::open(root_, subkey_);
    if (!key.ok())
        return error_code(key.error());
    auto found = key.value().value(value_name_);
    if (!found.ok())
        return error_code(found.error());
    value = std::move(found.value());
    return reg_error_success;
}

int32_t CConvRegKey::ReadDWORD(uint32_t& number) const {
    platform::registry_value value;
    int32_t rc = read(value);
    // Data over 4 bytes counts as an error and yields the default.
    if (rc == reg_error_success && value.data.size() > sizeof number)
        rc = reg_error_more_data;
    if (rc != reg_error_success) {
        number = default_number_;
        return rc;
    }
    // The array starts zeroed and at most 4 bytes are copied in, so 2-byte data leaves the top two
    // bytes 0.
    uint8_t bytes[sizeof number] = {};
    if (!value.data.empty())
        std::memcpy(bytes, value.data.data(), value.data.size());
    // Bytes 01 02 00 00 give 0x0201 = 513. The cast keeps a top byte of 0x80 or more from being
    // shifted as a signed int.
    number = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return reg_error_success;
}

uint32_t CConvRegKey::GetDWORD() const {
    uint32_t number = 0;
    (void)ReadDWORD(number);  // a failed read has already given the default
    return number;
}

bool CConvRegKey::GetBool() const {
    // A failed read counts as true when default_number_ is nonzero.
    return GetDWORD() != 0;
}

int32_t CConvRegKey::WriteDWORD(uint32_t number) const {
    if (!names_fit())
        return reg_error_filename_exced_range;
    auto key = platform::registry_key::create(root_, subkey_);
    if (!key.ok())
        return error_code(key.error());
    // The value is stored as REG_DWORD whatever type it had before.
    if (auto written = key.value().set_value(value_name_, platform::dword_value(number)); !written.ok())
        return error_code(written.error());
    return reg_error_success;
}

int32_t CConvRegKey::QueryValueInfo(uint32_t& type, uint32_t& size) const {
    platform::registry_value value;
    const int32_t rc = read(value);
    // On failure `type` and `size` are left untouched.
    if (rc != reg_error_success)
        return rc;
    type = value.type;
    size = static_cast<uint32_t>(value.data.size());
    return reg_error_success;
}

int32_t CConvRegKey::ReadString() {
    // One read gives both the size and the data, so a value changed by
    // another process in between cannot be seen half old, half new.
    platform::registry_value value;
    // Data of 0 or 1 byte is treated like a missing value.
    if (read(value) == reg_error_success && value.data.size() >= 2) {
        text_result_ = platform::data_as_text(value.data);
        return reg_error_success;
    }
    // Copying the optional keeps a null default null; the code returned is success either way.
    text_result_ = default_text_;
    return reg_error_success;
}

const char16_t* CConvRegKey::GetString() {
    (void)ReadString();  // never fails: a failed read has given the default
    // The pointer is valid until text_result_ is next assigned.
    return text_result_ ? text_result_->c_str() : nullptr;
}
