#pragma once

#include "Common/ZeltGwySrv/ZeltGateWay/doctor/finding.h"

// The entry of webdav_doctor_check.so: the WebDAV server check's finding,
// written to `result`.
extern "C" void webdav_doctor_check(finding* result);
using webdav_doctor_check_entry = void(finding*);
