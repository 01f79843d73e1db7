// The sample grabber's face: the media type its input admits, whether it keeps a copy of each sample, and that copy.
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"
#include "dshow/Structs.h"

namespace dshow {

class ISampleGrabber : public IUnknown {
public:
    static constexpr IID Iid() { return GuidOf("7D5A0032-B0C4-4F5E-9A1B-2C3D4E5F6071"); }

    // Only types matching `type` connect: its major type, and its subtype and format type unless GUID_NULL.
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) = 0;
    // The type of the input connection: VFW_E_NOT_CONNECTED while unconnected.
    virtual HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT SetBufferSamples(BOOL buffer) = 0;
    // The last buffered sample: with a null `buffer` its size in `size`, else a copy of at most `*size` bytes
    // (E_OUTOFMEMORY when it is larger); VFW_E_WRONG_STATE when nothing was buffered.
    virtual HRESULT GetCurrentBuffer(long* size, long* buffer) = 0;
};

}  // namespace dshow
