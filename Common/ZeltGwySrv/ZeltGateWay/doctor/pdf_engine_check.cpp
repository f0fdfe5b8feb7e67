/*
 * Creates a PDF engine through create_com_object as a merge would. On failure it builds a zreg
 * command that registers PdfEngine.so from this program's folder as the class's in-process server.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/doctor/checks.h"

#include <string>

#include "Common/ZeltGwySrv/ZeltGateWay/base/hr_text.h"
#include "Common/ZeltGwySrv/ZeltGateWay/doctor/suite_folder.h"
#include "ConvUtils/create_com_object.h"
#include "include/zentrik/pdf_engine.h"
#include "platform/text/utf.h"

namespace {

constexpr char subject[] = "PDF engine";

}  // namespace

finding check_pdf_engine() {
    // Made exactly as a merge makes it.
    zentrik::com_ptr<IPdfEngineDocument> engine;
    const HRESULT hr =
        create_com_object(CLSID_PdfEngine, IID_IPdfEngineDocument, reinterpret_cast<void**>(engine.put()));
    const std::string clsid = platform::to_utf8(guid_text(CLSID_PdfEngine));
    if (SUCCEEDED(hr))
        return in_order(subject, "class " + clsid + " makes engines");
    const std::string key = "HKLM\\Software\\Classes\\CLSID\\" + clsid + "\\InprocServer32";
    const std::string register_command = "zreg add \"" + key + "\" /ve /d \"" + suite_folder() + "PdfEngine.so\" /f";
    // REGDB_E_CLASSNOTREG means no registration exists at all. Any other failure shows its code,
    // with the same registering command offered.
    if (hr == REGDB_E_CLASSNOTREG)
        return wrong(subject, "no library is registered for class " + clsid + ": documents cannot be merged",
                     register_command);
    return wrong(subject, "class " + clsid + " makes no engine: " + hr_text_utf8(hr), register_command);
}
