/*
 * Defines the process-wide imaging library and loads it on first need. EnsureImagingLibrary looks
 * for ostrel.so beside the program or in the install folder, then Attach binds all four entry
 * points or none.
 */
#include "ConvUtils/OstrelDll.h"

#include "ConvUtils/CConvUtils.h"

OstrelDll ostrel_dll;

OstrelDll::~OstrelDll() {
    Unload();
}

void OstrelDll::ResetEntryPoints() {
    mrc_convert_ex = nullptr;
    p4_to_pdf_convert = nullptr;
    stationary = nullptr;
    convert_with_engine = nullptr;
}

bool OstrelDll::BindEntryPoints() {
    // In this order, stopping at the first one missing.
    return (mrc_convert_ex = module_.function<ostrel_unused_entry>("MRCConvertEx")) &&
           (p4_to_pdf_convert = module_.function<P4ToPDFConvert_fn>("P4ToPDFConvert")) &&
           (stationary = module_.function<ostrel_unused_entry>("Stationary")) &&
           (convert_with_engine = module_.function<ostrel_unused_entry>("ConvertWithEngine"));
}

bool CConvUtils::EnsureImagingLibrary() {
    // An already bound library is kept as it is.
    if (ostrel_dll.IsLoaded())
        return true;
    platform::shared_library library =
        LoadModule(u"ostrel.so", CConvUtils::load_beside_program | CConvUtils::load_install_folder);
    // A failed load leaves nothing held, so the next call tries again.
    if (!library.loaded())
        return false;
    return ostrel_dll.Attach(std::move(library));
}
