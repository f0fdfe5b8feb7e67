// The library's one export: makes the engine object for CLSID_PdfEngine.
#include <new>

#include "suite/PdfEngine/pdf_engine_document.h"

ZENTRIK_EXPORT HRESULT ZentrikCreateInstance(const GUID& clsid, const GUID& iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_PdfEngine)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* engine = new (std::nothrow) pdf_engine_document;
    if (!engine)
        return E_OUTOFMEMORY;
    const HRESULT hr = engine->QueryInterface(iid, out);
    engine->Release();  // the caller holds the reference QueryInterface added
    return hr;
}
