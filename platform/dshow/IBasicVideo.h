// A video renderer's picture: the native size of the video it takes.
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"

namespace dshow {

class IBasicVideo : public IUnknown {
public:
    static constexpr IID Iid() { return GuidOf("7D5A0034-B0C4-4F5E-9A1B-2C3D4E5F6071"); }

    // VFW_E_NOT_CONNECTED while the renderer's input is unconnected.
    virtual HRESULT GetVideoSize(long* width, long* height) = 0;
};

}  // namespace dshow
