// The COM object bases of the platform stand-ins (win/ComObject.h) under the dshow namespace.
//
// Threads: as win/ComObject.h.
#pragma once

#include "dshow/DShowBase.h"
#include "win/ComObject.h"

namespace dshow {

using win::ComObject;
using win::ComPart;
using win::MakeCom;

}  // namespace dshow
