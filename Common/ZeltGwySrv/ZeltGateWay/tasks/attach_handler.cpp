/*
 * Merges PDFs through a COM PDF engine that is created only on the first add(): the first path is
 * opened and its document number kept, and the pages of each later path are inserted into that
 * document. finish() saves the result over the first file and closes everything. Each step asks
 * the engine for its document interface again, and any error leaves a readable cause in failure_.
 * The destructor calls finish() unless it already ran.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/attach_handler.h"

#include "Common/ZeltGwySrv/ZeltGateWay/base/hr_text.h"
#include "ConvUtils/create_com_object.h"
#include "ConvUtils/diag_log.h"
#include "platform/text/utf.h"

namespace {

// The engine's empty arguments: no options, no title of our own (the file
// name), no password.
constexpr char16_t no_text[] = u"";
constexpr char no_password[] = "";

}  // namespace

attach_handler::~attach_handler() {
    if (!finished_)
        finish();
}

bool attach_handler::add(const std::u16string& path) {
    if (!engine) {
        const HRESULT created =
            create_com_object(CLSID_PdfEngine, IID_IPdfEngineDocument, reinterpret_cast<void**>(engine.put()));
        if (SUCCEEDED(created)) {
            engine->Initialize(no_text);
        } else {
            diag_log(2, "attach_handler::add: no PDF engine, hr = %s", hr_text_utf8(created).c_str());
            failure_ = "the PDF engine is not available: " + hr_text_utf8(created);
        }
    }
    zentrik::com_ptr<IPdfEngineDocument> document;
    // When creation failed, failure_ already holds that cause, so only a missing document
    // interface replaces it.
    if (!engine || FAILED(engine.query(IID_IPdfEngineDocument, document)) || !document) {
        if (engine)
            failure_ = "the PDF engine offers no document interface";
        return false;
    }
    HRESULT hr;
    if (document_number == -1) {
        first_file = path;
        hr = document->Open(path.c_str(), &document_number, no_password);
    } else {
        hr = document->InsertPages(document_number, path.c_str(), no_text, no_text, no_text, no_text, no_password, 0);
    }
    if (FAILED(hr))
        failure_ = "the PDF engine could not " + std::string(first_file == path ? "open " : "add ") +
                   platform::to_utf8(path) + ": " + hr_text_utf8(hr);
    return SUCCEEDED(hr);
}

bool attach_handler::finish() {
    // Set before any check, so the destructor never calls finish() again, even after this call
    // returned false.
    finished_ = true;
    zentrik::com_ptr<IPdfEngineDocument> document;
    if (!engine || FAILED(engine.query(IID_IPdfEngineDocument, document)) || !document)
        return false;
    // Save writes to first_file, the path Open received; CloseAll runs whether or not the save
    // succeeded.
    const HRESULT saved = document->Save(first_file.c_str(), document_number, 0);
    document->CloseAll();
    if (FAILED(saved)) {
        failure_ = "the PDF engine could not save " + platform::to_utf8(first_file) + ": " + hr_text_utf8(saved);
        diag_log(2, "attach_handler::finish: %s", failure_.c_str());
    }
    return SUCCEEDED(saved);
}
