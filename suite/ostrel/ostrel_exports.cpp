// The imaging library's four exports; everything else in ostrel.so is
// hidden. Only P4ToPDFConvert does work here.
#include <cstdint>
#include <string>

#include "suite/ostrel/xps_to_pdf.h"

#define OSTREL_EXPORT extern "C" __attribute__((visibility("default")))

// XPS or OpenXPS `source` to the PDF `target` (UTF-8 paths). The three
// numbers select options of the original library and are not needed for
// this conversion. 0 on success, a negative HRESULT otherwise.
OSTREL_EXPORT int32_t P4ToPDFConvert(const char* source, const char* target, int32_t, int32_t, int32_t) {
    std::string reason;
    return xps_to_pdf(source ? source : "", target ? target : "", reason);
}

OSTREL_EXPORT int32_t MRCConvertEx() {
    return E_NOTIMPL;
}

OSTREL_EXPORT int32_t Stationary() {
    return E_NOTIMPL;
}

OSTREL_EXPORT int32_t ConvertWithEngine() {
    return E_NOTIMPL;
}
