#pragma once

#include <string>

// Why the latest conversion of the calling thread (PrintPDFWithHelper,
// CallP4ToPDFConvert) failed, in words a person can act on. The helpers
// keep their boolean answers; a caller that shows the reason asks here
// right after a false one, as it would ask for the last error.
struct conversion_failure {
    enum class kind {
        none,       // the latest conversion succeeded
        document,   // this document could not be converted
        setup,      // the converters are missing or broken: every document would fail
        cancelled,  // the person cancelled it
    };
    kind what = kind::none;
    std::string reason;  // e.g. "LibreOffice is not installed"; empty for none
};

// The failure of the latest conversion on this thread.
const conversion_failure& last_conversion_failure();

// Sets it; the helpers call this for every result, success included.
void set_conversion_failure(conversion_failure failure);
