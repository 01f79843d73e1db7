// A filter: its pins, its name and the graph it joined.
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"
#include "dshow/IMediaFilter.h"

namespace dshow {

class IEnumPins;
class IFilterGraph;
class IPin;

class IBaseFilter : public IMediaFilter {
public:
    static constexpr IID Iid() { return GuidOf("7D5A0004-B0C4-4F5E-9A1B-2C3D4E5F6071"); }

    virtual HRESULT EnumPins(IEnumPins** pins) = 0;
    virtual HRESULT FindPin(LPCWSTR id, IPin** pin) = 0;
    virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
    virtual HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) = 0;
    virtual HRESULT QueryVendorInfo(LPWSTR* info) = 0;
};

}  // namespace dshow
