// An object that names its class.
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"

namespace dshow {

class IPersist : public IUnknown {
public:
    static constexpr IID Iid() { return GuidOf("7D5A0001-B0C4-4F5E-9A1B-2C3D4E5F6071"); }

    virtual HRESULT GetClassID(CLSID* classId) = 0;
};

}  // namespace dshow
