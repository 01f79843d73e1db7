// One event of an asynchronous transform: its type and the status it carries.
#pragma once

#include "mf/Guids.h"
#include "mf/MfBase.h"

namespace mf {

class IMFMediaEvent : public IUnknown {
public:
    static constexpr IID Iid() { return detail::OwnGuid(4, 6); }

    virtual HRESULT GetType(MediaEventType* type) = 0;
    virtual HRESULT GetStatus(HRESULT* status) = 0;
};

}  // namespace mf
