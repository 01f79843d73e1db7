// What kind of filter this is: 1 renderer, 2 source.
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"

namespace dshow {

class IAMFilterMiscFlags : public IUnknown {
public:
    static constexpr IID Iid() { return GuidOf("7D5A000B-B0C4-4F5E-9A1B-2C3D4E5F6071"); }

    virtual ULONG GetMiscFlags() = 0;
};

}  // namespace dshow
