// Builds capture graphs: finds interfaces on and around a filter and renders a stream.
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"

namespace dshow {

class IBaseFilter;
class IGraphBuilder;

class ICaptureGraphBuilder2 : public IUnknown {
public:
    static constexpr IID Iid() { return GuidOf("7D5A0011-B0C4-4F5E-9A1B-2C3D4E5F6071"); }

    virtual HRESULT SetFiltergraph(IGraphBuilder* graph) = 0;
    virtual HRESULT GetFiltergraph(IGraphBuilder** graph) = 0;
    virtual HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, const IID& iid,
                                  void** out) = 0;
    virtual HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* intermediate,
                                 IBaseFilter* sink) = 0;
};

}  // namespace dshow
