#pragma once

// The connector manager's interfaces, as the gateway calls them and as
// connectors implement them. Each interface's entries are counted from 1 in
// its table of virtual functions, 1 to 3 being IUnknown's; every position
// up to the last one used is declared, and the positions without a task
// (reserved_N) answer E_NOTIMPL unless an implementation overrides them.
// Strings go in and out as BSTRs, arrays as SAFEARRAYs of (key, value)
// pairs (com.h); whatever comes back through an out-parameter belongs to
// the caller, who frees it. Success is a non-negative HRESULT.
//
// A plug-in connector is a shared library in the folder "connectors/"
// beside RepolinkManager.so that exports RepolinkCreateConnector; the
// manager lists it by the name its entry 6 gives.

#include "com.h"  // beside this header: the SDK needs no include path of its own

#define REPOLINK_EXPORT extern "C" __attribute__((visibility("default")))

namespace Repolink {

// DocUpload2Server's save modes.
constexpr int32_t SAVE_NEW_DOC = 0;          // a new document in the reference's library
constexpr int32_t SAVE_NEW_DOC_RELATED = 1;  // the same, related to the reference's document
constexpr int32_t SAVE_NEW_VERSION = 2;      // the next version of the reference's document

// DocOpen's open mode: the document's content as a local copy that is not
// written back.
constexpr int32_t OPEN_READONLY = 2;

}  // namespace Repolink

struct IRepolinkConnector;

// {c6a8ddcf-7cc1-4bfd-8fdf-c29651a32838}
constexpr IID IID_IRepolinkManager = {0xc6a8ddcf, 0x7cc1, 0x4bfd, {0x8f, 0xdf, 0xc2, 0x96, 0x51, 0xa3, 0x28, 0x38}};
// {2c4bf196-c405-4ec9-b6d5-52f98164b789}
constexpr IID IID_IRepolinkConnector = {0x2c4bf196, 0xc405, 0x4ec9, {0xb6, 0xd5, 0x52, 0xf9, 0x81, 0x64, 0xb7, 0x89}};
// {e062df7f-cc69-4558-b044-352d0567180e}: the gateway-support interface a
// connector offers through QueryInterface.
constexpr IID IID_IRepolinkGwySupport = {0xe062df7f, 0xcc69, 0x4558, {0xb0, 0x44, 0x35, 0x2d, 0x05, 0x67, 0x18, 0x0e}};

// {58402ac4-b88d-4354-a0b6-ec3ab9c3beb9}: what a connector that talks to a
// server may offer through QueryInterface so that its caller can end the
// waits, such as for a person's Cancel.
constexpr IID IID_IRepolinkCancel = {0x58402ac4, 0xb88d, 0x4354, {0xa0, 0xb6, 0xec, 0x3a, 0xb9, 0xc3, 0xbe, 0xb9}};

// The connector manager: the list of connectors it hosts.
struct IRepolinkManager : IUnknown {
    // 4: prepares the manager and lists its connectors; both arguments 0.
    virtual HRESULT Initialize(int32_t flags, int32_t reserved) = 0;
    // 5, 6
    virtual HRESULT reserved_5() { return E_NOTIMPL; }
    virtual HRESULT reserved_6() { return E_NOTIMPL; }
    // 7: releases what Initialize acquired; the manager's last call.
    virtual HRESULT Uninitialize() = 0;
    // 8: the number of connectors.
    virtual HRESULT GetConnectorCount(int32_t* count) = 0;
    // 9
    virtual HRESULT reserved_9() { return E_NOTIMPL; }
    // 10: the connector at `index` (from 0) with a reference for the
    // caller; an index outside the list fails with *connector nullptr.
    virtual HRESULT GetConnector(int32_t index, IRepolinkConnector** connector) = 0;

protected:
    ~IRepolinkManager() = default;
};

// One connector: one DMS reached through it.
struct IRepolinkConnector : IUnknown {
    // 4, 5
    virtual HRESULT reserved_4() { return E_NOTIMPL; }
    virtual HRESULT reserved_5() { return E_NOTIMPL; }
    // 6: the connector's name, by which a request chooses it.
    virtual HRESULT GetName(BSTR* name) = 0;
    // 7: called with 0 before each document is selected for opening; the
    // caller does not use the result.
    virtual HRESULT BeginSelection(int32_t flags) = 0;
    // 8 to 15
    virtual HRESULT reserved_8() { return E_NOTIMPL; }
    virtual HRESULT reserved_9() { return E_NOTIMPL; }
    virtual HRESULT reserved_10() { return E_NOTIMPL; }
    virtual HRESULT reserved_11() { return E_NOTIMPL; }
    virtual HRESULT reserved_12() { return E_NOTIMPL; }
    virtual HRESULT reserved_13() { return E_NOTIMPL; }
    virtual HRESULT reserved_14() { return E_NOTIMPL; }
    virtual HRESULT reserved_15() { return E_NOTIMPL; }
    // 16: closes an opened or stored document by its identifier; `flags` 0.
    virtual HRESULT CloseDocument(BSTR id, int32_t flags) = 0;
    // 17
    virtual HRESULT reserved_17() { return E_NOTIMPL; }
    // 18: the local file of an opened document.
    virtual HRESULT GetLocalFileName(BSTR internal_id, BSTR* path) = 0;

protected:
    ~IRepolinkConnector() = default;
};

// What the gateway asks of a connector (QueryInterface with
// IID_IRepolinkGwySupport). `ref` is a document reference, the compact JSON
// {"customer":...,"id":...,"library":...}; `server` the DMS address.
struct IRepolinkGwySupport : IUnknown {
    // 4: the document's properties as (key, value) pairs, lower bound 0;
    // the gateway reads "name", "extension", "doc_number", "version" and
    // "folder".
    virtual HRESULT GetProperties(BSTR server, BSTR ref, SAFEARRAY** properties) = 0;
    // 5: the internal identifier that DocOpen, GetLocalFileName and
    // CloseDocument accept for the document.
    virtual HRESULT SelectDocItem(BSTR server, BSTR ref, BSTR* internal_id) = 0;
    // 6: stores `file` by `save_mode` (Repolink::SAVE_*) with the title
    // `title` in `folder`, relative to the document `ref`; `flags` 0. Gives
    // the stored document's identifier.
    virtual HRESULT DocUpload2Server(int32_t save_mode, BSTR file, BSTR server, BSTR folder, BSTR title, BSTR ref,
                                     int32_t flags, BSTR* stored_id) = 0;
    // 7 to 11
    virtual HRESULT reserved_7() { return E_NOTIMPL; }
    virtual HRESULT reserved_8() { return E_NOTIMPL; }
    virtual HRESULT reserved_9() { return E_NOTIMPL; }
    virtual HRESULT reserved_10() { return E_NOTIMPL; }
    virtual HRESULT reserved_11() { return E_NOTIMPL; }
    // 12: opens the document `internal_id` in `open_mode`
    // (Repolink::OPEN_READONLY).
    virtual HRESULT DocOpen(BSTR internal_id, int32_t open_mode) = 0;

protected:
    ~IRepolinkGwySupport() = default;
};

// {0720a1d9-307c-42ed-a21f-68d2ceb9a322}: a connector's own words for why
// its latest call failed, offered through QueryInterface by a connector
// that has them; the gateway shows them where the HRESULT alone would
// only say what kind of failure it was.
constexpr IID IID_IRepolinkFailureReason = {0x0720a1d9, 0x307c, 0x42ed, {0xa2, 0x1f, 0x68, 0xd2, 0xce, 0xb9, 0xa3, 0x22}};

struct IRepolinkFailureReason : IUnknown {
    // 4: why the latest call of this connector that failed did, for the
    // person who asked: one line naming what is wrong (the store, the
    // library, the document, the server), never a password; "" when the
    // connector has nothing to add to the HRESULT.
    virtual HRESULT GetFailureReason(BSTR* reason) = 0;

protected:
    ~IRepolinkFailureReason() = default;
};

// Ends a connector's network work from outside its calls.
struct IRepolinkCancel : IUnknown {
    // 4: every request of the connector ends: the one running within a
    // second, later ones at once; their calls fail with
    // HRESULT_FROM_WIN32(ERROR_CANCELLED). Calls that need no request
    // (GetLocalFileName, CloseDocument) go on. Safe from any thread, also
    // while another thread is inside one of the connector's calls.
    virtual HRESULT CancelRequests() = 0;

protected:
    ~IRepolinkCancel() = default;
};

// The manager library's factory: stores a new manager (one reference, the
// caller's) in *manager, or leaves it nullptr on failure.
REPOLINK_EXPORT void RepolinkCreateManager(IRepolinkManager** manager);
using RepolinkCreateManager_fn = void(IRepolinkManager**);
constexpr char RepolinkCreateManager_name[] = "RepolinkCreateManager";

// A plug-in connector library's factory: a new connector (one reference,
// the caller's) in *connector, S_OK; or a failure with *connector nullptr.
REPOLINK_EXPORT HRESULT RepolinkCreateConnector(IRepolinkConnector** connector);
using RepolinkCreateConnector_fn = HRESULT(IRepolinkConnector**);
constexpr char RepolinkCreateConnector_name[] = "RepolinkCreateConnector";
