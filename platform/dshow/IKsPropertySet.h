// Property sets of a pin or filter (the pin category among them).
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"

namespace dshow {

class IKsPropertySet : public IUnknown {
public:
    static constexpr IID Iid() { return GuidOf("7D5A0014-B0C4-4F5E-9A1B-2C3D4E5F6071"); }

    virtual HRESULT Set(const GUID& set, DWORD id, void* instance, DWORD instanceSize, void* data, DWORD dataSize) = 0;
    virtual HRESULT Get(const GUID& set, DWORD id, void* instance, DWORD instanceSize, void* data, DWORD dataSize,
                        DWORD* returned) = 0;
    virtual HRESULT QuerySupported(const GUID& set, DWORD id, DWORD* support) = 0;
};

}  // namespace dshow
