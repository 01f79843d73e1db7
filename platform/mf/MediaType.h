// A media type, and a plain attribute store (MFCreateAttributes).
//
// Threads: any thread.
#pragma once

#include "mf/AttributeStore.h"
#include "mf/IMFMediaType.h"
#include "win/ComObject.h"

namespace mf {

class MediaType : public win::ComObject<AttributesImpl<IMFMediaType>> {
public:
    HRESULT GetMajorType(GUID* major) override { return GetGUID(MF_MT_MAJOR_TYPE, major); }

protected:
    void* InterfaceFor(const IID& iid) override;
};

class Attributes : public win::ComObject<AttributesImpl<IMFAttributes>> {};

}  // namespace mf
