#pragma once

#include <cstdint>

#include "ConvUtils/DynLoadDll.h"

// Converts the file `source` to the PDF `target` (both UTF-8). A negative
// result is a failure. The meaning of the three numbers belongs to the
// library; callers pass 15, 0, 0.
using P4ToPDFConvert_fn = int32_t(const char* source, const char* target, int32_t, int32_t, int32_t);
// Entries that must exist but are not called here.
using ostrel_unused_entry = void();

// The suite's imaging library ostrel.so with its four entry points, each
// null while not bound. Bound only when all four exist.
class OstrelDll : public DynLoadDll {
public:
    OstrelDll() = default;
    ~OstrelDll() override;

    ostrel_unused_entry* mrc_convert_ex = nullptr;       // "MRCConvertEx"
    P4ToPDFConvert_fn* p4_to_pdf_convert = nullptr;      // "P4ToPDFConvert"
    ostrel_unused_entry* stationary = nullptr;           // "Stationary"
    ostrel_unused_entry* convert_with_engine = nullptr;  // "ConvertWithEngine"

protected:
    void ResetEntryPoints() override;
    bool BindEntryPoints() override;
};

// The process-wide imaging library: nothing loaded until the first
// CConvUtils::EnsureImagingLibrary, freed at exit. Used from the thread
// that runs the task only.
extern OstrelDll ostrel_dll;
