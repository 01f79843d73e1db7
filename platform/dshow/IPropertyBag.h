// A device's named text values ("FriendlyName", "DevicePath").
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"
#include "dshow/Structs.h"

namespace dshow {

class IPropertyBag : public IUnknown {
public:
    static constexpr IID Iid() { return GuidOf("7D5A001A-B0C4-4F5E-9A1B-2C3D4E5F6071"); }

    virtual HRESULT Read(LPCWSTR name, VARIANT* value, void* errorLog) = 0;
};

}  // namespace dshow
