// An activation object of the transform enumeration: the listed transform's attributes (flags, class id).
#pragma once

#include "mf/IMFAttributes.h"

namespace mf {

class IMFActivate : public IMFAttributes {
public:
    static constexpr IID Iid() { return detail::OwnGuid(4, 5); }

    // Makes the listed transform, as CoCreateInstance of its class id does.
    virtual HRESULT ActivateObject(const IID& iid, void** out) = 0;
};

}  // namespace mf
