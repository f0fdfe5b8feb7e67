#pragma once

// Objects created by their class identifier (CLSID). A class is registered
// in the registry store under
//   HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{GUID}\InprocServer32
// (or the same key under HKEY_CURRENT_USER when the machine has none), whose
// default value is the path of the shared library that makes its objects.
// That library exports ZentrikCreateInstance.

#include "com.h"  // beside this header: the SDK needs no include path of its own

#define ZENTRIK_EXPORT extern "C" __attribute__((visibility("default")))

// No class of this identifier is registered.
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
// The library is registered for the identifier but cannot make its objects.
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);

// The export of an in-process server: a new object of class `clsid` asked
// for interface `iid`, with one reference for the caller, in *out and S_OK;
// or a failure with *out nullptr (CLASS_E_CLASSNOTAVAILABLE for a class the
// library does not make, E_NOINTERFACE for an interface the object lacks).
ZENTRIK_EXPORT HRESULT ZentrikCreateInstance(const GUID& clsid, const GUID& iid, void** out);
using ZentrikCreateInstance_fn = HRESULT(const GUID&, const GUID&, void**);
inline constexpr char ZentrikCreateInstance_name[] = "ZentrikCreateInstance";
