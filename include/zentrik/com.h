#pragma once

// The COM-style basics shared by the gateway, the connector manager, its
// connectors and the PDF engine: HRESULT codes with their system messages,
// GUID, IUnknown, BSTR, a one-dimensional SAFEARRAY of (key, value) BSTR
// pairs, and the com_ptr owner.
//
// For connector authors: this header and repolink.h are the whole SDK.
// Every function here is inline and allocates with malloc/free, so there is
// nothing to link, and a BSTR or SAFEARRAY made in one module (the gateway,
// the manager, a plug-in) is freed in another. Build with g++ (the Itanium
// C++ ABI): an interface's entries are its virtual functions in declaration
// order, the first three being IUnknown's. Interfaces have no virtual
// destructor (it would take table entries); objects end through Release().
// Constants here have internal linkage and nothing here makes a
// STB_GNU_UNIQUE symbol: a module holding one can never be unloaded. Build
// modules with -fno-gnu-unique so that libstdc++'s own inline statics do
// not pin them either.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

// ---------------------------------------------------------------- HRESULT

// A signed 32-bit status: negative means failure. Codes keep their Windows
// values, so logs and peers read the same numbers.
using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000B);

// Windows error codes (their HRESULTs come from HRESULT_FROM_WIN32).
constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t ERROR_PATH_NOT_FOUND = 3;
constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_INVALID_DATA = 13;
constexpr uint32_t ERROR_NOT_READY = 21;
constexpr uint32_t ERROR_WRITE_FAULT = 29;
constexpr uint32_t ERROR_READ_FAULT = 30;
constexpr uint32_t ERROR_SHARING_VIOLATION = 32;
constexpr uint32_t ERROR_LOCK_VIOLATION = 33;
constexpr uint32_t ERROR_NOT_SUPPORTED = 50;
constexpr uint32_t ERROR_FILE_EXISTS = 80;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_DISK_FULL = 112;
constexpr uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
constexpr uint32_t ERROR_INVALID_NAME = 123;
constexpr uint32_t ERROR_MOD_NOT_FOUND = 126;
constexpr uint32_t ERROR_PROC_NOT_FOUND = 127;
constexpr uint32_t ERROR_DIR_NOT_EMPTY = 145;
constexpr uint32_t ERROR_BUSY = 170;
constexpr uint32_t ERROR_ALREADY_EXISTS = 183;
constexpr uint32_t ERROR_FILENAME_EXCED_RANGE = 206;
constexpr uint32_t ERROR_DIRECTORY = 267;
constexpr uint32_t ERROR_NOT_FOUND = 1168;
constexpr uint32_t ERROR_IO_DEVICE = 1117;
constexpr uint32_t ERROR_CANCELLED = 1223;
constexpr uint32_t ERROR_FILE_CORRUPT = 1392;
constexpr uint32_t ERROR_CONNECTION_REFUSED = 1225;
constexpr uint32_t ERROR_TIMEOUT = 1460;
constexpr uint32_t ERROR_INTERNET_SECURE_FAILURE = 12175;  // a TLS certificate or handshake failed

// A Windows error code as an HRESULT (0x8007xxxx); 0 stays S_OK.
constexpr HRESULT HRESULT_FROM_WIN32(uint32_t code) {
    return static_cast<int32_t>(code) <= 0 ? static_cast<HRESULT>(code)
                                           : static_cast<HRESULT>((code & 0xFFFF) | 0x80070000u);
}

constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

namespace zentrik::detail {

struct message_entry {
    uint32_t code;
    const char* text;
};

template <size_t N>
constexpr const char* find_message(const message_entry (&table)[N], uint32_t code) {
    for (const message_entry& entry : table)
        if (entry.code == code)
            return entry.text;
    return nullptr;
}

}  // namespace zentrik::detail

// The system message of `hr` (UTF-8, no trailing line break), as Windows
// gives it: a Windows error code or its HRESULT_FROM_WIN32 form reads as
// that error; other codes read "Unknown error 0x" + the code in upper-case
// hexadecimal.
// Example: hr_message(E_FAIL) == "Unspecified error".
inline std::string hr_message(HRESULT hr) {
    // Windows' own texts, without the trailing line break FormatMessage adds.
    // Locals, not namespace-scope tables: those would be unique symbols,
    // which keep a module from ever being unloaded.
    constexpr zentrik::detail::message_entry com_messages[] = {
        {0x80004001, "Not implemented"},      {0x80004002, "No such interface supported"},
        {0x80004003, "Invalid pointer"},      {0x80004004, "Operation aborted"},
        {0x80004005, "Unspecified error"},    {0x8000FFFF, "Catastrophic failure"},
        {0x8002000B, "Invalid index."},       {0x80040111, "ClassFactory cannot supply requested class"},
        {0x80040154, "Class not registered"},
    };

    constexpr zentrik::detail::message_entry win32_messages[] = {
        {0, "The operation completed successfully."},
        {1, "Incorrect function."},
        {2, "The system cannot find the file specified."},
        {3, "The system cannot find the path specified."},
        {5, "Access is denied."},
        {6, "The handle is invalid."},
        {8, "Not enough memory resources are available to process this command."},
        {13, "The data is invalid."},
        {14, "Not enough memory resources are available to complete this operation."},
        {21, "The device is not ready."},
        {29, "The system cannot write to the specified device."},
        {30, "The system cannot read from the specified device."},
        {32, "The process cannot access the file because it is being used by another process."},
        {33, "The process cannot access the file because another process has locked a portion of the file."},
        {50, "The request is not supported."},
        {80, "The file exists."},
        {87, "The parameter is incorrect."},
        {112, "There is not enough space on the disk."},
        {122, "The data area passed to a system call is too small."},
        {123, "The filename, directory name, or volume label syntax is incorrect."},
        {126, "The specified module could not be found."},
        {127, "The specified procedure could not be found."},
        {145, "The directory is not empty."},
        {170, "The requested resource is in use."},
        {183, "Cannot create a file when that file already exists."},
        {206, "The filename or extension is too long."},
        {267, "The directory name is invalid."},
        {1117, "The request could not be performed because of an I/O device error."},
        {1168, "Element not found."},
        {1223, "The operation was canceled by the user."},
        {1225, "The remote computer refused the network connection."},
        {1392, "The file or directory is corrupted and unreadable."},
        {1460, "This operation returned because the timeout period expired."},
        {12175, "A security error occurred"},
    };

    const auto code = static_cast<uint32_t>(hr);
    const char* text = (code & 0xFFFF0000u) == 0x80070000u
                           ? zentrik::detail::find_message(win32_messages, code & 0xFFFF)
                       : code <= 0xFFFF ? zentrik::detail::find_message(win32_messages, code)
                                        : zentrik::detail::find_message(com_messages, code);
    if (text)
        return text;
    char unknown[32];
    std::snprintf(unknown, sizeof unknown, "Unknown error 0x%X", static_cast<unsigned>(code));
    return unknown;
}

// The HRESULT for a failed POSIX call's errno, for connectors and engines
// that work on files: ENOENT -> 0x80070002 and so on; anything without a
// closer match is E_FAIL.
inline HRESULT hresult_from_errno(int error) {
    switch (error) {
        case 0:
            return S_OK;
        case ENOENT:
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        case ENOTDIR:
            return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        case EACCES:
        case EPERM:
        case EROFS:
            return E_ACCESSDENIED;
        case ENOMEM:
            return E_OUTOFMEMORY;
        case ENOSPC:
        case EDQUOT:
            return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
        case EEXIST:
            return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
        case ENAMETOOLONG:
            return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
        case EINVAL:
            return E_INVALIDARG;
        case EISDIR:
            return HRESULT_FROM_WIN32(ERROR_DIRECTORY);
        case ENOTEMPTY:
            return HRESULT_FROM_WIN32(ERROR_DIR_NOT_EMPTY);
        case EBUSY:
        case EAGAIN:
            return HRESULT_FROM_WIN32(ERROR_BUSY);
        case EIO:
            return HRESULT_FROM_WIN32(ERROR_IO_DEVICE);
        default:
            return E_FAIL;
    }
}

// ------------------------------------------------------------------ GUID

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr bool IsEqualGUID(const GUID& a, const GUID& b) {
    return a == b;
}

// {00000000-0000-0000-C000-000000000046}
constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// -------------------------------------------------------------- IUnknown

// Entries 1 to 3 of every interface. An object starts with one reference,
// owned by whoever received it through an out-parameter; it deletes itself
// when Release brings the count to 0. QueryInterface adds a reference to
// what it returns and sets *out to nullptr with E_NOINTERFACE when the
// object does not offer `iid`. Calls come from one thread.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

// ------------------------------------------------------------------ BSTR

// UTF-16 text whose byte length sits in the 4 bytes before the first
// character and which ends with a NUL (not counted). The pointer points at
// the text, so a BSTR reads as a plain NUL-terminated string. nullptr is
// the empty string. Free with SysFreeString.
using OLECHAR = char16_t;
using BSTR = OLECHAR*;

// A new BSTR holding `length` characters copied from `text`, or zeros when
// `text` is nullptr. nullptr when out of memory or too long.
inline BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length) {
    const uint64_t bytes = uint64_t{length} * sizeof(OLECHAR);
    if (bytes > UINT32_MAX - sizeof(uint32_t) - sizeof(OLECHAR))
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const auto byte_length = static_cast<uint32_t>(bytes);
    std::memcpy(block, &byte_length, sizeof byte_length);
    auto* chars = reinterpret_cast<BSTR>(block + sizeof(uint32_t));
    if (text)
        std::memcpy(chars, text, bytes);
    else
        std::memset(chars, 0, bytes);
    chars[length] = u'\0';
    return chars;
}

// A new BSTR copied from the NUL-terminated `text`; nullptr for nullptr.
inline BSTR SysAllocString(const OLECHAR* text) {
    return text ? SysAllocStringLen(text, static_cast<uint32_t>(std::char_traits<char16_t>::length(text))) : nullptr;
}

// The length in bytes, from the prefix (0 for nullptr).
inline uint32_t SysStringByteLen(BSTR text) {
    if (!text)
        return 0;
    uint32_t byte_length;
    std::memcpy(&byte_length, reinterpret_cast<const unsigned char*>(text) - sizeof(uint32_t), sizeof byte_length);
    return byte_length;
}

// The length in characters, from the prefix (0 for nullptr).
inline uint32_t SysStringLen(BSTR text) {
    return SysStringByteLen(text) / sizeof(OLECHAR);
}

// Frees a BSTR made by SysAllocString(Len) in any module; nullptr is fine.
inline void SysFreeString(BSTR text) {
    if (text)
        std::free(reinterpret_cast<unsigned char*>(text) - sizeof(uint32_t));
}

// ------------------------------------------------------------- SAFEARRAY

// One element of the arrays that cross these interfaces: a (key, value)
// pair of BSTRs, owned by the array.
struct BSTR_PAIR {
    BSTR key;
    BSTR value;
};

// A one-dimensional array of BSTR_PAIR. Layout fixed for connectors built
// elsewhere: cDims 1, fFeatures FADF_BSTR, cbElements sizeof(BSTR_PAIR),
// cLocks 0, pvData the elements, then the bound: cElements elements whose
// first index is lLbound. SafeArrayDestroy frees every BSTR and the array.
struct SAFEARRAY {
    uint16_t cDims;
    uint16_t fFeatures;
    uint32_t cbElements;
    uint32_t cLocks;
    void* pvData;
    uint32_t cElements;
    int32_t lLbound;
};
static_assert(sizeof(BSTR_PAIR) == 2 * sizeof(void*));
static_assert(offsetof(SAFEARRAY, pvData) == 16 && offsetof(SAFEARRAY, cElements) == 24 &&
              offsetof(SAFEARRAY, lLbound) == 28 && sizeof(SAFEARRAY) == 32);

constexpr uint16_t FADF_BSTR = 0x0100;

// Frees every BSTR of the elements, the elements and the array. nullptr is
// fine. Returns S_OK, or E_INVALIDARG for an array not of this shape.
inline HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (!array)
        return S_OK;
    if (array->cDims != 1 || array->cbElements != sizeof(BSTR_PAIR))
        return E_INVALIDARG;
    auto* pairs = static_cast<BSTR_PAIR*>(array->pvData);
    for (uint32_t i = 0; pairs && i < array->cElements; ++i) {
        SysFreeString(pairs[i].key);
        SysFreeString(pairs[i].value);
    }
    std::free(array->pvData);
    std::free(array);
    return S_OK;
}

// A new array of `count` pairs, indices from `lower_bound`, every key and
// value nullptr. nullptr when out of memory.
inline SAFEARRAY* SafeArrayCreateVector(int32_t lower_bound, uint32_t count) {
    auto* array = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
    if (!array)
        return nullptr;
    array->cDims = 1;
    array->fFeatures = FADF_BSTR;
    array->cbElements = sizeof(BSTR_PAIR);
    array->cElements = count;
    array->lLbound = lower_bound;
    if (count > 0) {
        array->pvData = std::calloc(count, sizeof(BSTR_PAIR));
        if (!array->pvData) {
            std::free(array);
            return nullptr;
        }
    }
    return array;
}

// The number of dimensions: 1 for every array made here, 0 for nullptr.
inline uint32_t SafeArrayGetDim(SAFEARRAY* array) {
    return array ? array->cDims : 0;
}

// The first index of dimension `dimension` (only 1 exists). E_INVALIDARG
// for nullptr, DISP_E_BADINDEX for another dimension.
inline HRESULT SafeArrayGetLBound(SAFEARRAY* array, uint32_t dimension, int32_t* bound) {
    if (!array || !bound)
        return E_INVALIDARG;
    if (dimension != 1 || array->cDims != 1)
        return DISP_E_BADINDEX;
    *bound = array->lLbound;
    return S_OK;
}

// The last index of dimension `dimension`: lLbound + cElements - 1 (one
// below the lower bound for an empty array). Errors as SafeArrayGetLBound.
inline HRESULT SafeArrayGetUBound(SAFEARRAY* array, uint32_t dimension, int32_t* bound) {
    if (!array || !bound)
        return E_INVALIDARG;
    if (dimension != 1 || array->cDims != 1)
        return DISP_E_BADINDEX;
    *bound = static_cast<int32_t>(int64_t{array->lLbound} + array->cElements - 1);
    return S_OK;
}

// The element at `index` in place (still owned by the array): S_OK, or
// E_INVALIDARG for nullptr arguments, DISP_E_BADINDEX outside the bounds.
inline HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, int32_t index, BSTR_PAIR** element) {
    if (!array || !element || array->cDims != 1 || array->cbElements != sizeof(BSTR_PAIR))
        return E_INVALIDARG;
    const int64_t offset = int64_t{index} - array->lLbound;
    if (offset < 0 || offset >= array->cElements || !array->pvData)
        return DISP_E_BADINDEX;
    *element = static_cast<BSTR_PAIR*>(array->pvData) + offset;
    return S_OK;
}

// Copies of the key and value at `index` into *pair; the caller frees them
// with SysFreeString. Errors as SafeArrayPtrOfIndex, or E_OUTOFMEMORY.
inline HRESULT SafeArrayGetElement(SAFEARRAY* array, int32_t index, BSTR_PAIR* pair) {
    BSTR_PAIR* element = nullptr;
    if (!pair)
        return E_INVALIDARG;
    if (HRESULT hr = SafeArrayPtrOfIndex(array, index, &element); FAILED(hr))
        return hr;
    BSTR key = element->key ? SysAllocStringLen(element->key, SysStringLen(element->key)) : nullptr;
    BSTR value = element->value ? SysAllocStringLen(element->value, SysStringLen(element->value)) : nullptr;
    if ((element->key && !key) || (element->value && !value)) {
        SysFreeString(key);
        SysFreeString(value);
        return E_OUTOFMEMORY;
    }
    *pair = {key, value};
    return S_OK;
}

// Stores copies of `key` and `value` (either may be nullptr) at `index`,
// freeing what was there. Errors as SafeArrayGetElement; on error nothing
// changes.
inline HRESULT SafeArrayPutElement(SAFEARRAY* array, int32_t index, const OLECHAR* key, const OLECHAR* value) {
    BSTR_PAIR* element = nullptr;
    if (HRESULT hr = SafeArrayPtrOfIndex(array, index, &element); FAILED(hr))
        return hr;
    BSTR key_copy = SysAllocString(key);
    BSTR value_copy = SysAllocString(value);
    if ((key && !key_copy) || (value && !value_copy)) {
        SysFreeString(key_copy);
        SysFreeString(value_copy);
        return E_OUTOFMEMORY;
    }
    SysFreeString(element->key);
    SysFreeString(element->value);
    *element = {key_copy, value_copy};
    return S_OK;
}

// ---------------------------------------------------------------- owners

namespace zentrik {

// Owns one reference to a COM-style object and releases it when it dies.
// `put()` is for out-parameters: it releases what is held and gives the
// address that receives the new reference.
//   com_ptr<IRepolinkConnector> connector;
//   HRESULT hr = manager->GetConnector(0, connector.put());
template <typename T>
class com_ptr {
public:
    com_ptr() = default;
    // Shares `object`: adds a reference of its own.
    explicit com_ptr(T* object) : object_(object) {
        if (object_)
            object_->AddRef();
    }
    com_ptr(const com_ptr& other) : com_ptr(other.object_) {}
    com_ptr(com_ptr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    com_ptr& operator=(com_ptr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~com_ptr() { reset(); }

    // Takes over a reference the caller already owns.
    void attach(T* object) {
        reset();
        object_ = object;
    }
    // Hands the reference over to the caller; holds nothing afterwards.
    [[nodiscard]] T* detach() { return std::exchange(object_, nullptr); }
    void reset() {
        if (T* object = std::exchange(object_, nullptr))
            object->Release();
    }
    T** put() {
        reset();
        return &object_;
    }

    // Asks the object for interface `iid` (of type U) into `out`.
    template <typename U>
    HRESULT query(REFIID iid, com_ptr<U>& out) const {
        if (!object_)
            return E_POINTER;
        return object_->QueryInterface(iid, reinterpret_cast<void**>(out.put()));
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

// Owns one BSTR and frees it when it dies; `put()` is for out-parameters.
class bstr {
public:
    bstr() = default;
    // A copy of `text`; holds nothing when out of memory.
    explicit bstr(std::u16string_view text)
        : text_(SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()))) {}
    bstr(bstr&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    bstr& operator=(bstr&& other) noexcept {
        std::swap(text_, other.text_);
        return *this;
    }
    bstr(const bstr&) = delete;
    bstr& operator=(const bstr&) = delete;
    ~bstr() { SysFreeString(text_); }

    BSTR* put() {
        SysFreeString(std::exchange(text_, nullptr));
        return &text_;
    }
    [[nodiscard]] BSTR detach() { return std::exchange(text_, nullptr); }
    BSTR get() const { return text_; }
    explicit operator bool() const { return text_ != nullptr; }
    // The text, with the length from the prefix (embedded NULs kept).
    std::u16string_view view() const {
        return text_ ? std::u16string_view(text_, SysStringLen(text_)) : std::u16string_view();
    }

private:
    BSTR text_ = nullptr;
};

// Owns one SAFEARRAY and destroys it when it dies; `put()` is for
// out-parameters.
class safearray {
public:
    safearray() = default;
    explicit safearray(SAFEARRAY* array) : array_(array) {}
    safearray(safearray&& other) noexcept : array_(std::exchange(other.array_, nullptr)) {}
    safearray& operator=(safearray&& other) noexcept {
        std::swap(array_, other.array_);
        return *this;
    }
    safearray(const safearray&) = delete;
    safearray& operator=(const safearray&) = delete;
    ~safearray() { SafeArrayDestroy(array_); }

    SAFEARRAY** put() {
        SafeArrayDestroy(std::exchange(array_, nullptr));
        return &array_;
    }
    [[nodiscard]] SAFEARRAY* detach() { return std::exchange(array_, nullptr); }
    SAFEARRAY* get() const { return array_; }
    explicit operator bool() const { return array_ != nullptr; }

private:
    SAFEARRAY* array_ = nullptr;
};

}  // namespace zentrik
