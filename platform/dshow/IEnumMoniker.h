// An enumerator over the devices of a category.
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"

namespace dshow {

class IMoniker;

class IEnumMoniker : public IUnknown {
public:
    static constexpr IID Iid() { return GuidOf("7D5A000A-B0C4-4F5E-9A1B-2C3D4E5F6071"); }

    virtual HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMoniker** copy) = 0;
};

}  // namespace dshow
