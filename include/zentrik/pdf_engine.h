#pragma once

// The suite's PDF document engine (PdfEngine.so), created by its class
// identifier CLSID_PdfEngine (see class_factory.h) and used through
// IPdfEngineDocument. An engine holds any number of open documents, each
// known by a number; a document collects pages from several files and is
// written by Save. Entries are counted from 1 in the interface's table of
// virtual functions, 1 to 3 being IUnknown's; positions without a task
// (reserved_N) answer E_NOTIMPL. Paths are UTF-16; nullptr counts as "".
// Calls come from one thread.

#include "class_factory.h"  // beside this header: the SDK needs no include path of its own

// {a1281aa1-856a-43ca-9c1d-4cca3454c789}
inline constexpr CLSID CLSID_PdfEngine = {0xa1281aa1, 0x856a, 0x43ca, {0x9c, 0x1d, 0x4c, 0xca, 0x34, 0x54, 0xc7, 0x89}};
// {1b9331ef-63bb-420a-b96f-62303b2504c4}
inline constexpr IID IID_IPdfEngineDocument = {
    0x1b9331ef, 0x63bb, 0x420a, {0xb9, 0x6f, 0x62, 0x30, 0x3b, 0x25, 0x04, 0xc4}};

struct IPdfEngineDocument : IUnknown {
    // 4 to 7
    virtual HRESULT reserved_4() { return E_NOTIMPL; }
    virtual HRESULT reserved_5() { return E_NOTIMPL; }
    virtual HRESULT reserved_6() { return E_NOTIMPL; }
    virtual HRESULT reserved_7() { return E_NOTIMPL; }
    // 8: starts a session: closes whatever is open. `options` must be
    // empty (none are defined yet; anything else is E_INVALIDARG).
    virtual HRESULT Initialize(const char16_t* options) = 0;
    // 9: closes every open document without writing anything.
    virtual HRESULT CloseAll() = 0;
    // 10 to 14
    virtual HRESULT reserved_10() { return E_NOTIMPL; }
    virtual HRESULT reserved_11() { return E_NOTIMPL; }
    virtual HRESULT reserved_12() { return E_NOTIMPL; }
    virtual HRESULT reserved_13() { return E_NOTIMPL; }
    virtual HRESULT reserved_14() { return E_NOTIMPL; }
    // 15: opens the PDF `path` as a new document (`password`, UTF-8, for an
    // encrypted file; "" for none) and gives its number in *document.
    // The file's outline goes under one new top-level entry titled with
    // the file's name without ".pdf". Errors: 0x80070002 for a missing
    // file, E_FAIL for one that is not a readable PDF.
    virtual HRESULT Open(const char16_t* path, int32_t* document, const char* password) = 0;
    // 16: writes document `document` to `path` (through a new file in the
    // same folder renamed over `path`, so `path` is never half written).
    // `flags` must be 0.
    virtual HRESULT Save(const char16_t* path, int32_t document, int32_t flags) = 0;
    // 17: appends every page of the PDF `path` to document `document`, its
    // outline under one new top-level entry titled `title` ("" = the file's
    // name without ".pdf"). `reserved1` to `reserved3` must be empty and
    // `flags` 0. A file that cannot be read leaves the document unchanged.
    virtual HRESULT InsertPages(int32_t document, const char16_t* path, const char16_t* title,
                                const char16_t* reserved1, const char16_t* reserved2, const char16_t* reserved3,
                                const char* password, int32_t flags) = 0;

protected:
    ~IPdfEngineDocument() = default;
};
