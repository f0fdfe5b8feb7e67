#pragma once

#include <map>
#include <memory>

#include "include/zentrik/pdf_engine.h"
#include "suite/PdfEngine/merged_pdf.h"

// The engine object behind CLSID_PdfEngine: open documents by number, each
// a merged_pdf. Failures are answered with an HRESULT and their detail is
// written as one line on stderr.
class pdf_engine_document final : public IPdfEngineDocument {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    HRESULT Initialize(const char16_t* options) override;
    HRESULT CloseAll() override;
    HRESULT Open(const char16_t* path, int32_t* document, const char* password) override;
    HRESULT Save(const char16_t* path, int32_t document, int32_t flags) override;
    HRESULT InsertPages(int32_t document, const char16_t* path, const char16_t* title, const char16_t* reserved1,
                        const char16_t* reserved2, const char16_t* reserved3, const char* password,
                        int32_t flags) override;

private:
    ~pdf_engine_document() = default;
    merged_pdf* find(int32_t document);

    uint32_t references_ = 1;
    int32_t next_number_ = 1;
    std::map<int32_t, std::unique_ptr<merged_pdf>> documents_;
};
