// The MPEG-2 demultiplexer's output-pin creation.
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"
#include "dshow/IPin.h"

namespace dshow {

class IMpeg2Demultiplexer : public IUnknown {
public:
    static constexpr IID Iid() { return GuidOf("7D5A0030-B0C4-4F5E-9A1B-2C3D4E5F6071"); }

    virtual HRESULT CreateOutputPin(AM_MEDIA_TYPE* type, LPCWSTR name, IPin** pin) = 0;
    virtual HRESULT SetOutputPinMediaType(LPCWSTR name, AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT DeleteOutputPin(LPCWSTR name) = 0;
};

}  // namespace dshow
