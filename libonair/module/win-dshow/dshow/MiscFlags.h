// The objects that answer IAMFilterMiscFlags for the library's filters: MiscFlagsHandler (1, the capture filter is
// a renderer) and SourceMiscFlags (2, the output filter is a source).
//
// Threads: any thread.
#pragma once

#include "dshow/ComObject.h"
#include "dshow/IAMFilterMiscFlags.h"

namespace DShow {

template <dshow::ULONG kFlags>
class MiscFlags : public dshow::ComObject<dshow::IAMFilterMiscFlags> {
public:
    dshow::ULONG GetMiscFlags() override { return kFlags; }
};

using MiscFlagsHandler = MiscFlags<1>;
using SourceMiscFlags = MiscFlags<2>;

}  // namespace DShow
