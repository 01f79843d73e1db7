// CoCreateInstance of the DirectShow stand-in and its class table: the filter graph, the capture graph builder, the
// system device enumerator, the standard memory allocator, the DirectSound and waveOut audio renderers, the MPEG-2
// demultiplexer, the sample grabber and the default video renderer. Tests put
// further classes in (the Elgato capture filter) or take classes out (dshow/TestDevices.h).
//
// Not provided: aggregation (CLASS_E_NOAGGREGATION), out-of-process servers, class factories as objects.
//
// Threads: every function is safe from any thread; a class is made on the calling thread.
#pragma once

#include <functional>

#include "dshow/DShowBase.h"

namespace dshow {

// Makes an object of class `clsid` and answers its interface `iid` in `out`: REGDB_E_CLASSNOTREG for a class not in
// the table, E_NOINTERFACE when the object lacks the interface.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid, void** out);

// The table's standard classes, as at start.
void RestoreClasses();

}  // namespace dshow
