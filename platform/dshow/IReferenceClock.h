// A reference clock a filter may be given (never provided by the layer).
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"

namespace dshow {

class IReferenceClock : public IUnknown {
public:
    static constexpr IID Iid() { return GuidOf("7D5A0002-B0C4-4F5E-9A1B-2C3D4E5F6071"); }

    virtual HRESULT GetTime(REFERENCE_TIME* time) = 0;
};

}  // namespace dshow
