// Test imaging library: the four entry points, P4ToPDFConvert answering
// the build's LIBRARY_ID so a test can tell which copy was loaded. Built
// once with WITHOUT_STATIONARY to lack one entry.
#include <cstdint>

extern "C" {

int32_t P4ToPDFConvert(const char*, const char*, int32_t, int32_t, int32_t) {
    return LIBRARY_ID;
}

void MRCConvertEx() {}

#ifndef WITHOUT_STATIONARY
void Stationary() {}
#endif

void ConvertWithEngine() {}
}
