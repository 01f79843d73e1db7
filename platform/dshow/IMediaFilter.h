// The state control of a filter: stop, pause, run, and its clock.
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"
#include "dshow/IPersist.h"
#include "dshow/IReferenceClock.h"
#include "dshow/Structs.h"

namespace dshow {

class IMediaFilter : public IPersist {
public:
    static constexpr IID Iid() { return GuidOf("7D5A0003-B0C4-4F5E-9A1B-2C3D4E5F6071"); }

    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Run(REFERENCE_TIME start) = 0;
    virtual HRESULT GetState(DWORD timeoutMs, FILTER_STATE* state) = 0;
    virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
    virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;
};

}  // namespace dshow
