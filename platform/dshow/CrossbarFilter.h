// The filter of a synthetic crossbar: an analog input and a video output pin whose medium matches a camera's analog
// input, so the two are found together by medium and connected directly. It answers IAMCrossbar (one output, one
// input, always routed) and shows a crossbar property page.
//
// Threads: as FilterBase.
#pragma once

#include <memory>

#include "dshow/FilterBase.h"
#include "dshow/IAMCrossbar.h"
#include "dshow/TestDevices.h"

namespace dshow {

class CrossbarFilter : public FilterBase, public IAMCrossbar {
public:
    static ComPtr<IBaseFilter> Make(const test::CrossbarSpec& spec);

    CrossbarFilter();

    // IUnknown of both faces: the filter's.
    HRESULT QueryInterface(const IID& iid, void** out) override { return FilterBase::QueryInterface(iid, out); }
    ULONG AddRef() override { return FilterBase::AddRef(); }
    ULONG Release() override { return FilterBase::Release(); }

    HRESULT get_PinCounts(long* outputs, long* inputs) override;
    HRESULT Route(long output, long input) override;
    HRESULT get_IsRoutedTo(long output, long* input) override;

protected:
    void* ExtraInterface(const IID& iid) override;
};

}  // namespace dshow
