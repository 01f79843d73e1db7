// The system device enumerator: the devices of a category.
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"

namespace dshow {

class IEnumMoniker;

class ICreateDevEnum : public IUnknown {
public:
    static constexpr IID Iid() { return GuidOf("7D5A0018-B0C4-4F5E-9A1B-2C3D4E5F6071"); }

    virtual HRESULT CreateClassEnumerator(const CLSID& category, IEnumMoniker** devices, DWORD flags) = 0;
};

}  // namespace dshow
