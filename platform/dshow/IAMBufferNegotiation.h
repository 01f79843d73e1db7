// Lets an application suggest the buffers a capture pin allocates.
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"
#include "dshow/Structs.h"

namespace dshow {

class IAMBufferNegotiation : public IUnknown {
public:
    static constexpr IID Iid() { return GuidOf("7D5A0013-B0C4-4F5E-9A1B-2C3D4E5F6071"); }

    virtual HRESULT SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* properties) = 0;
    virtual HRESULT GetAllocatorProperties(ALLOCATOR_PROPERTIES* properties) = 0;
};

}  // namespace dshow
