// Runs and stops a whole graph.
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"

namespace dshow {

class IMediaControl : public IUnknown {
public:
    static constexpr IID Iid() { return GuidOf("7D5A0010-B0C4-4F5E-9A1B-2C3D4E5F6071"); }

    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(long timeoutMs, OAFilterState* state) = 0;
};

}  // namespace dshow
