#pragma once

#include <string>

#include "include/zentrik/class_factory.h"

// Creates an object by its class identifier, as the suite's components are
// made: the registry store names the library of class `clsid` (default value
// of HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{GUID}\InprocServer32, or of
// the same key under HKEY_CURRENT_USER when the machine has no such key);
// the library is loaded and its ZentrikCreateInstance asked for interface
// `iid`. Libraries loaded here stay loaded for the life of the process, so
// an object never outlives its code.
//
// Returns S_OK with one reference for the caller in *out, or a failure
// with *out nullptr: REGDB_E_CLASSNOTREG when no library is registered,
// 0x8007007E when it does not load, 0x8007007F when it lacks the export,
// else what ZentrikCreateInstance answered. The detail of a failed load
// goes to the diagnostics log.
//
//   zentrik::com_ptr<IPdfEngineDocument> engine;
//   HRESULT hr = create_com_object(CLSID_PdfEngine, IID_IPdfEngineDocument,
//                                  reinterpret_cast<void**>(engine.put()));
HRESULT create_com_object(const CLSID& clsid, const IID& iid, void** out);

// The registry form of a GUID: "{A1281AA1-856A-43CA-9C1D-4CCA3454C789}".
std::u16string guid_text(const GUID& guid);
