// One device of a category: its property bag and its filter.
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"

namespace dshow {

class IMoniker : public IUnknown {
public:
    static constexpr IID Iid() { return GuidOf("7D5A0019-B0C4-4F5E-9A1B-2C3D4E5F6071"); }

    virtual HRESULT BindToObject(void* bindContext, IMoniker* left, const IID& iid, void** out) = 0;
    virtual HRESULT BindToStorage(void* bindContext, IMoniker* left, const IID& iid, void** out) = 0;
};

}  // namespace dshow
