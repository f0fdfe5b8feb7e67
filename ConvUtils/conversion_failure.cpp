#include "ConvUtils/conversion_failure.h"

#include <utility>

namespace {

// Per thread: the convert assistant converts on a thread of its own.
thread_local conversion_failure latest;

}  // namespace

const conversion_failure& last_conversion_failure() {
    return latest;
}

void set_conversion_failure(conversion_failure failure) {
    latest = std::move(failure);
}
