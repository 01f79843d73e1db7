// The sample transport of an input pin: allocator agreement and delivery.
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"
#include "dshow/Structs.h"

namespace dshow {

class IMediaSample;
class IMemAllocator;

class IMemInputPin : public IUnknown {
public:
    static constexpr IID Iid() { return GuidOf("7D5A0006-B0C4-4F5E-9A1B-2C3D4E5F6071"); }

    virtual HRESULT GetAllocator(IMemAllocator** allocator) = 0;
    virtual HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) = 0;
    virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) = 0;
    virtual HRESULT Receive(IMediaSample* sample) = 0;
    virtual HRESULT ReceiveMultiple(IMediaSample** samples, long count, long* processed) = 0;
    virtual HRESULT ReceiveCanBlock() = 0;
};

}  // namespace dshow
