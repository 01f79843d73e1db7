// One event of an asynchronous transform.
//
// Threads: any thread (immutable).
#pragma once

#include "mf/IMFMediaEvent.h"
#include "win/ComObject.h"

namespace mf {

class MediaEvent : public win::ComObject<IMFMediaEvent> {
public:
    MediaEvent(MediaEventType type, HRESULT status) : type_(type), status_(status) {}

    HRESULT GetType(MediaEventType* type) override;
    HRESULT GetStatus(HRESULT* status) override;

private:
    MediaEventType type_;
    HRESULT status_;
};

}  // namespace mf
