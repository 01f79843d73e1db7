// A capture pin's formats: the current one, the capability list and setting one.
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"
#include "dshow/Structs.h"

namespace dshow {

class IAMStreamConfig : public IUnknown {
public:
    static constexpr IID Iid() { return GuidOf("7D5A0012-B0C4-4F5E-9A1B-2C3D4E5F6071"); }

    virtual HRESULT SetFormat(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT GetFormat(AM_MEDIA_TYPE** type) = 0;
    virtual HRESULT GetNumberOfCapabilities(int* count, int* size) = 0;
    virtual HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) = 0;
};

}  // namespace dshow
