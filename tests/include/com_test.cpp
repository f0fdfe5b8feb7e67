/*
 * Tests the COM shims in com.h: hr_message texts, HRESULT conversions, and BSTR allocation with
 * its 4-byte length prefix. It also covers a one-dimensional SAFEARRAY of BSTR_PAIR elements and
 * the bstr, safearray and com_ptr owners. The counted helper is an IUnknown that counts its
 * references and sets a flag when the last release deletes it. ComPtr uses it to check that every
 * reference the owners take is released when they leave scope.
 */
#include "include/zentrik/com.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// For unknown codes, hr_message falls back to "Unknown error 0x" and eight uppercase hex digits.
// HRESULT_FROM_WIN32(9999) prints as 0x8007270F because 9999 is 0x270F. Bare codes 2 and 1
// (S_FALSE) read as Windows errors 2 and 1.
TEST(ComHresult, MessagesAreTheWindowsTexts) {
    const struct {
        const char* name;
        HRESULT hr;
        const char* message;
    } cases[] = {
        {"E_FAIL", E_FAIL, "Unspecified error"},
        {"E_NOTIMPL", E_NOTIMPL, "Not implemented"},
        {"E_NOINTERFACE", E_NOINTERFACE, "No such interface supported"},
        {"E_POINTER", E_POINTER, "Invalid pointer"},
        {"E_ACCESSDENIED", E_ACCESSDENIED, "Access is denied."},
        {"E_INVALIDARG", E_INVALIDARG, "The parameter is incorrect."},
        {"E_OUTOFMEMORY", E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
        {"file not found", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified."},
        {"a bare Windows code reads as its error", 2, "The system cannot find the file specified."},
        {"S_FALSE is error 1", S_FALSE, "Incorrect function."},
        {"unknown failure", static_cast<HRESULT>(0x80041234), "Unknown error 0x80041234"},
        {"unknown Windows code", HRESULT_FROM_WIN32(9999), "Unknown error 0x8007270F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hr_message(c.hr), c.message);
    }
}

// HRESULT_FROM_WIN32 maps 0 to S_OK, puts the code under the 0x8007 prefix, and leaves E_FAIL
// unchanged. hresult_from_errno maps ENOENT, EACCES and ENOSPC to their Windows counterparts and
// falls back to E_FAIL for EXDEV.
TEST(ComHresult, Win32AndErrnoCodes) {
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), static_cast<HRESULT>(0x80070002));
    EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
    EXPECT_EQ(HRESULT_FROM_WIN32(static_cast<uint32_t>(E_FAIL)), E_FAIL);  // already an HRESULT
    EXPECT_EQ(hresult_from_errno(ENOENT), static_cast<HRESULT>(0x80070002));
    EXPECT_EQ(hresult_from_errno(EACCES), E_ACCESSDENIED);
    EXPECT_EQ(hresult_from_errno(ENOSPC), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
    EXPECT_EQ(hresult_from_errno(EXDEV), E_FAIL);
    EXPECT_TRUE(FAILED(E_FAIL));
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
}

TEST(ComBstr, LengthPrefixAndTerminator) {
    BSTR text = SysAllocString(u"Zentrik");
    ASSERT_NE(text, nullptr);
    uint32_t prefix;
    // The prefix sits in the four bytes before the returned pointer and counts bytes, so 7 UTF-16
    // units give 14. memcpy reads it without assuming alignment.
    std::memcpy(&prefix, reinterpret_cast<unsigned char*>(text) - 4, 4);
    EXPECT_EQ(prefix, 14u);
    EXPECT_EQ(SysStringLen(text), 7u);
    EXPECT_EQ(SysStringByteLen(text), 14u);
    // A terminator follows the counted units even though the length leaves it out.
    EXPECT_EQ(text[7], u'\0');
    SysFreeString(text);

    // Embedded NULs count; a null source gives zeros.
    BSTR with_nul = SysAllocStringLen(u"a\0b", 3);
    EXPECT_EQ(SysStringLen(with_nul), 3u);
    EXPECT_EQ(with_nul[2], u'b');
    SysFreeString(with_nul);
    // A null source with length 4 gives four zero units. An explicit length is needed to view
    // them, since a view built from the pointer alone would stop at the first NUL.
    BSTR zeros = SysAllocStringLen(nullptr, 4);
    EXPECT_EQ(std::u16string_view(zeros, 4), std::u16string_view(u"\0\0\0\0", 4));
    SysFreeString(zeros);

    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
    // 2147483647 units are 4294967294 bytes; with prefix and terminator the total no longer fits
    // in 32 bits, so allocation must return null.
    EXPECT_EQ(SysAllocStringLen(u"", UINT32_MAX / 2), nullptr);  // over 4 GiB of bytes
}

TEST(ComBstr, OwnerFreesAndHandsOver) {
    zentrik::bstr name(u"LocalDMS");
    EXPECT_EQ(name.view(), u"LocalDMS");
    BSTR* slot = name.put();  // frees the old text, ready for an out-parameter
    EXPECT_EQ(*slot, nullptr);
    *slot = SysAllocString(u"iManage");
    EXPECT_EQ(name.view(), u"iManage");
    // detach hands the string out and leaves name empty, so the test frees taken itself and name's
    // destructor frees nothing.
    BSTR taken = name.detach();
    EXPECT_FALSE(name);
    SysFreeString(taken);
}

TEST(ComSafeArray, LayoutAndElements) {
    // The arguments are the lower bound and the element count, as the lower bound 5 in
    // OtherLowerBoundAndEmpty shows.
    SAFEARRAY* array = SafeArrayCreateVector(0, 2);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->cDims, 1);
    EXPECT_EQ(array->cbElements, sizeof(BSTR_PAIR));
    EXPECT_EQ(array->cElements, 2u);
    EXPECT_EQ(array->cLocks, 0u);
    EXPECT_EQ(SafeArrayGetDim(array), 1u);

    int32_t low = -1, high = -1;
    EXPECT_EQ(SafeArrayGetLBound(array, 1, &low), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &high), S_OK);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 1);
    // Dimensions are numbered from 1, so dimension 2 of a vector is a bad index.
    EXPECT_EQ(SafeArrayGetLBound(array, 2, &low), DISP_E_BADINDEX);

    EXPECT_EQ(SafeArrayPutElement(array, 0, u"name", u"Report"), S_OK);
    // A null value is accepted, and the next call replaces the pair at the same index.
    EXPECT_EQ(SafeArrayPutElement(array, 1, u"extension", nullptr), S_OK);
    EXPECT_EQ(SafeArrayPutElement(array, 1, u"extension", u"docx"), S_OK);  // replaces, frees the old
    // Valid indexes run from the lower bound to lower bound plus count minus one, here 0 to 1.
    EXPECT_EQ(SafeArrayPutElement(array, 2, u"x", u"y"), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayPutElement(array, -1, u"x", u"y"), DISP_E_BADINDEX);

    // The elements sit in pvData as plain pairs.
    auto* pairs = static_cast<BSTR_PAIR*>(array->pvData);
    EXPECT_EQ(std::u16string_view(pairs[1].value), u"docx");

    BSTR_PAIR copy{};
    EXPECT_EQ(SafeArrayGetElement(array, 0, &copy), S_OK);
    // SafeArrayGetElement hands back fresh copies of both strings. The caller frees copy's members
    // while the array keeps its own.
    EXPECT_NE(copy.key, pairs[0].key);  // a copy the caller frees
    EXPECT_EQ(std::u16string_view(copy.key), u"name");
    EXPECT_EQ(std::u16string_view(copy.value), u"Report");
    SysFreeString(copy.key);
    SysFreeString(copy.value);

    EXPECT_EQ(SafeArrayDestroy(array), S_OK);  // frees every BSTR (checked under ASan/valgrind)
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST(ComSafeArray, OtherLowerBoundAndEmpty) {
    zentrik::safearray array(SafeArrayCreateVector(5, 1));
    BSTR_PAIR* element = nullptr;
    // With lower bound 5 and one element, only index 5 is valid, and it maps to the first slot of
    // pvData.
    EXPECT_EQ(SafeArrayPtrOfIndex(array.get(), 4, &element), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayPtrOfIndex(array.get(), 5, &element), S_OK);
    EXPECT_EQ(element, static_cast<BSTR_PAIR*>(array.get()->pvData));

    zentrik::safearray empty(SafeArrayCreateVector(0, 0));
    int32_t high = 0;
    EXPECT_EQ(SafeArrayGetUBound(empty.get(), 1, &high), S_OK);
    // Lower bound 0 plus count 0 minus one gives -1 for an empty vector.
    EXPECT_EQ(high, -1);
    EXPECT_EQ(SafeArrayPtrOfIndex(empty.get(), 0, &element), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &high), E_INVALIDARG);
}

// An IID that counted refuses, used to test a failed query.
constexpr IID other_iid = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};

// A counted object that records its end.
struct counted final : IUnknown {
    // Starts at 1 for the creation reference, which com_ptr::attach adopts without adding another.
    uint32_t references = 1;
    bool* gone;
    explicit counted(bool* gone_flag) : gone(gone_flag) {}
    // Answers only IID_IUnknown and adds a reference for the returned pointer. Any other IID
    // clears out and fails.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid != IID_IUnknown) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *out = static_cast<IUnknown*>(this);
        return S_OK;
    }
    uint32_t AddRef() override { return ++references; }
    // left is saved before delete this, so the return value reads no freed memory. gone tells the
    // test that the last reference went.
    uint32_t Release() override {
        const uint32_t left = --references;
        if (left == 0) {
            *gone = true;
            delete this;
        }
        return left;
    }
};

TEST(ComPtr, CountsReferences) {
    bool gone = false;
    {
        zentrik::com_ptr<IUnknown> first;
        first.attach(new counted(&gone));  // takes the creation reference
        zentrik::com_ptr<IUnknown> second = first;
        zentrik::com_ptr<IUnknown> third(std::move(second));
        EXPECT_FALSE(second);
        // The copy added one reference and the move transferred second's without adding, giving 2.
        EXPECT_EQ(static_cast<counted*>(first.get())->references, 2u);

        zentrik::com_ptr<IUnknown> asked;
        EXPECT_EQ(first.query(IID_IUnknown, asked), S_OK);
        // A successful query adds the reference that asked now owns.
        EXPECT_EQ(static_cast<counted*>(first.get())->references, 3u);
        zentrik::com_ptr<IUnknown> refused;
        EXPECT_EQ(first.query(other_iid, refused), E_NOINTERFACE);
        EXPECT_FALSE(refused);
    }
    // first, third and asked held the 3 references; leaving scope released them all, so the object
    // deleted itself.
    EXPECT_TRUE(gone);
}

}  // namespace
