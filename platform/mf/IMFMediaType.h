// A media type: an attribute store describing a stream's format (MF_MT_* keys).
#pragma once

#include "mf/IMFAttributes.h"

namespace mf {

class IMFMediaType : public IMFAttributes {
public:
    static constexpr IID Iid() { return detail::OwnGuid(4, 2); }

    // The MF_MT_MAJOR_TYPE value.
    virtual HRESULT GetMajorType(GUID* major) = 0;
};

}  // namespace mf
