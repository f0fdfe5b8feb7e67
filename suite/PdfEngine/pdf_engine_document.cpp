/*
 * Puts the IPdfEngineDocument interface over merged_pdf: Open creates a document under a new
 * number, InsertPages appends a file to it, Save writes it, and CloseAll or Initialize drops every
 * open document. All documents live in documents_, keyed by the number Open returns; find maps a
 * number back to its merged_pdf. The object counts its references itself and deletes itself at the
 * last Release. UTF-16 paths and titles are turned into UTF-8 before they reach merged_pdf.
 */
#include "suite/PdfEngine/pdf_engine_document.h"

#include <cstdio>
#include <string>

#include "platform/text/utf.h"

namespace {

std::string utf8(const char16_t* text) {
    // A null pointer counts as empty text.
    return text ? platform::to_utf8(std::u16string_view(text)) : std::string();
}

bool empty(const char16_t* text) {
    return !text || !*text;
}

HRESULT failure(const platform::sys_error& error) {
    std::fprintf(stderr, "PdfEngine: %s\n", error.text().c_str());
    // A nonzero errno becomes its HRESULT; code 0 becomes E_FAIL.
    return error.code != 0 ? hresult_from_errno(error.code) : E_FAIL;
}

}  // namespace

HRESULT pdf_engine_document::QueryInterface(REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IPdfEngineDocument) {
        *out = static_cast<IPdfEngineDocument*>(this);
        // The caller receives a new reference, which it must Release.
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

uint32_t pdf_engine_document::AddRef() {
    return ++references_;
}

uint32_t pdf_engine_document::Release() {
    const uint32_t left = --references_;
    // The count starts at 1 for the creator, so the object goes with the creator's last Release
    // unless others hold references.
    if (left == 0)
        delete this;
    return left;
}

HRESULT pdf_engine_document::Initialize(const char16_t* options) {
    // Only empty or null options are accepted.
    if (!empty(options))
        return E_INVALIDARG;
    documents_.clear();
    return S_OK;
}

HRESULT pdf_engine_document::CloseAll() {
    documents_.clear();
    return S_OK;
}

HRESULT pdf_engine_document::Open(const char16_t* path, int32_t* document, const char* password) {
    if (!document)
        return E_POINTER;
    *document = -1;
    if (empty(path))
        return E_INVALIDARG;
    auto opened = merged_pdf::open(utf8(path), password ? password : "", "");
    if (!opened.ok())
        return failure(opened.error());
    *document = next_number_++;
    documents_[*document] = std::move(opened.value());
    return S_OK;
}

HRESULT pdf_engine_document::Save(const char16_t* path, int32_t document, int32_t flags) {
    merged_pdf* pdf = find(document);
    // Unknown numbers, an empty path and any nonzero flags are rejected alike.
    if (!pdf || empty(path) || flags != 0)
        return E_INVALIDARG;
    auto saved = pdf->save(utf8(path));
    return saved.ok() ? S_OK : failure(saved.error());
}

HRESULT pdf_engine_document::InsertPages(int32_t document, const char16_t* path, const char16_t* title,
                                         const char16_t* reserved1, const char16_t* reserved2,
                                         const char16_t* reserved3, const char* password, int32_t flags) {
    merged_pdf* pdf = find(document);
    if (!pdf || empty(path) || !empty(reserved1) || !empty(reserved2) || !empty(reserved3) || flags != 0)
        return E_INVALIDARG;
    // A null or empty title makes the section use the file name without ".pdf".
    auto appended = pdf->append(utf8(path), password ? password : "", utf8(title));
    return appended.ok() ? S_OK : failure(appended.error());
}

merged_pdf* pdf_engine_document::find(int32_t document) {
    auto found = documents_.find(document);
    // Unknown numbers give null, which callers answer with E_INVALIDARG.
    return found == documents_.end() ? nullptr : found->second.get();
}
