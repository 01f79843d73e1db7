// An enumerator over a pin's media types; each handed-out type is a task-allocator copy.
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"
#include "dshow/Structs.h"

namespace dshow {

class IEnumMediaTypes : public IUnknown {
public:
    static constexpr IID Iid() { return GuidOf("7D5A0008-B0C4-4F5E-9A1B-2C3D4E5F6071"); }

    virtual HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMediaTypes** copy) = 0;
};

}  // namespace dshow
