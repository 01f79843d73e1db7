// The codec properties of an encoder transform (CODECAPI_* keys).
#pragma once

#include "mf/Guids.h"
#include "mf/MfBase.h"

namespace mf {

class ICodecAPI : public IUnknown {
public:
    static constexpr IID Iid() { return detail::OwnGuid(4, 8); }

    virtual HRESULT SetValue(const GUID* api, VARIANT* value) = 0;
};

}  // namespace mf
