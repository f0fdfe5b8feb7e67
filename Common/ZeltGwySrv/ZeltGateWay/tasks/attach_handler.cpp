#include "Common/ZeltGwySrv/ZeltGateWay/tasks/attach_handler.h"

#include "ConvUtils/create_com_object.h"
#include "ConvUtils/diag_log.h"

namespace {

// The engine's empty arguments: no options, no title of our own (the file
// name), no password.
constexpr char16_t no_text[] = u"";
constexpr char no_password[] = "";

}  // namespace

attach_handler::~attach_handler() {
    zentrik::com_ptr<IPdfEngineDocument> document;
    if (engine && SUCCEEDED(engine.query(IID_IPdfEngineDocument, document)) && document) {
        document->Save(first_file.c_str(), document_number, 0);
        document->CloseAll();
    }
}

bool attach_handler::add(const std::u16string& path) {
    if (!engine) {
        const HRESULT created =
            create_com_object(CLSID_PdfEngine, IID_IPdfEngineDocument, reinterpret_cast<void**>(engine.put()));
        if (SUCCEEDED(created))
            engine->Initialize(no_text);
        else
            diag_log(2, "attach_handler::add: no PDF engine, hr = 0x%08x (%s)", static_cast<unsigned>(created),
                     hr_message(created).c_str());
    }
    zentrik::com_ptr<IPdfEngineDocument> document;
    if (!engine || FAILED(engine.query(IID_IPdfEngineDocument, document)) || !document)
        return false;
    HRESULT hr;
    if (document_number == -1) {
        first_file = path;
        hr = document->Open(path.c_str(), &document_number, no_password);
    } else {
        hr = document->InsertPages(document_number, path.c_str(), no_text, no_text, no_text, no_text, no_password, 0);
    }
    return SUCCEEDED(hr);
}
