// A crossbar's routing of inputs to outputs.
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"

namespace dshow {

class IAMCrossbar : public IUnknown {
public:
    static constexpr IID Iid() { return GuidOf("7D5A0016-B0C4-4F5E-9A1B-2C3D4E5F6071"); }

    virtual HRESULT get_PinCounts(long* outputs, long* inputs) = 0;
    virtual HRESULT Route(long output, long input) = 0;
    virtual HRESULT get_IsRoutedTo(long output, long* input) = 0;
};

}  // namespace dshow
