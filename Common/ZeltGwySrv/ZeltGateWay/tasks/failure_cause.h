#pragma once

#include <string>

#include "Common/ZeltGwySrv/ZeltGateWay/dms/dms_failure.h"
#include "ConvUtils/conversion_failure.h"

// The causes a link run shows a person, in words, each with the next step
// where one fits. UTF-8.

// A DMS operation that gave nothing; `connector` is the link's connector name.
std::string dms_cause(const dms_failure& failure, const std::u16string& connector);

// A conversion that failed (its reason carries the next step where the
// set-up is at fault).
std::string conversion_cause(const conversion_failure& failure);

// The merge of the documents' PDFs failed for `reason`.
std::string merge_cause(const std::string& reason);

// The next step for a problem of the set-up rather than of one document.
inline constexpr char run_doctor_step[] = "run ZeltGateWay doctor";
