// The property pages an object shows.
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"
#include "dshow/Structs.h"

namespace dshow {

class ISpecifyPropertyPages : public IUnknown {
public:
    static constexpr IID Iid() { return GuidOf("7D5A0017-B0C4-4F5E-9A1B-2C3D4E5F6071"); }

    virtual HRESULT GetPages(CAUUID* pages) = 0;
};

}  // namespace dshow
