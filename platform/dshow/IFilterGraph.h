// A filter graph: its filters and direct connections between their pins.
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"
#include "dshow/Structs.h"

namespace dshow {

class IBaseFilter;
class IEnumFilters;
class IPin;

class IFilterGraph : public IUnknown {
public:
    static constexpr IID Iid() { return GuidOf("7D5A000E-B0C4-4F5E-9A1B-2C3D4E5F6071"); }

    virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
    virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
    virtual HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT Disconnect(IPin* pin) = 0;
};

}  // namespace dshow
