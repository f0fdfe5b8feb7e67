#include "Common/ZeltGwySrv/ZeltGateWay/doctor/checks.h"

#include "Common/ZeltGwySrv/ZeltGateWay/doctor/suite_folder.h"
#include "ConvUtils/CConvUtils.h"
#include "ConvUtils/OstrelDll.h"

namespace {

constexpr char subject[] = "imaging library";

}  // namespace

finding check_imaging_library() {
    // A library of our own, in the places and by the rule of
    // EnsureImagingLibrary, so the process-wide one stays untouched.
    platform::shared_library library =
        CConvUtils::LoadModule(u"ostrel.so", CConvUtils::load_beside_program | CConvUtils::load_install_folder);
    if (!library.loaded())
        return wrong(subject,
                     "ostrel.so is neither beside this program nor in the install folder: XPS documents "
                     "cannot become PDFs",
                     reinstall_command());
    OstrelDll ostrel;
    if (!ostrel.Attach(std::move(library)))
        return wrong(subject, "ostrel.so lacks one of MRCConvertEx, P4ToPDFConvert, Stationary, ConvertWithEngine",
                     reinstall_command());
    return in_order(subject, "ostrel.so with its four entry points");
}
