// A kernel-streaming pin's mediums.
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"
#include "dshow/Structs.h"

namespace dshow {

class IKsPin : public IUnknown {
public:
    static constexpr IID Iid() { return GuidOf("7D5A0015-B0C4-4F5E-9A1B-2C3D4E5F6071"); }

    virtual HRESULT KsQueryMediums(KSMULTIPLE_ITEM** mediums) = 0;
};

}  // namespace dshow
