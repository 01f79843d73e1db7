// The event queue of an asynchronous transform.
#pragma once

#include "mf/IMFMediaEvent.h"

namespace mf {

class IMFMediaEventGenerator : public IUnknown {
public:
    static constexpr IID Iid() { return detail::OwnGuid(4, 7); }

    // The oldest event. Flags 0 waits until one comes; MF_EVENT_FLAG_NO_WAIT answers MF_E_NO_EVENTS_AVAILABLE when
    // none waits.
    virtual HRESULT GetEvent(DWORD flags, IMFMediaEvent** event) = 0;
};

}  // namespace mf
