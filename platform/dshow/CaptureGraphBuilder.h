// The capture graph builder (class CLSID_CaptureGraphBuilder2) over a filter graph.
//
// FindInterface: with a pin category (and a major type), the interface of the filter's output pin of that category,
// else of the filter itself; with LOOK_UPSTREAM_ONLY, the first filter upstream of the given one (not that one)
// that has the interface, through its connected input pins; with no category, the filter, its pins, then upstream.
// Filters are never added by the search.
//
// RenderStream: from the source's unconnected output pin of the category and major type (or the pin given as source)
// through the intermediate filter, when given (its first free input, then its first free output), to the sink's
// first free input pin. Each link is made directly when the two pins agree, else through one converter filter
// (dshow/ConverterFilter.h) added to the graph as "Color Space Converter" (or "MJPEG Decompressor" for MJPG);
// VFW_E_CANNOT_CONNECT when no way exists. Without a sink, the default renderer of the stream's major type (the
// video renderer, or the DirectSound audio renderer) is made and added to the graph first; VFW_E_CANNOT_RENDER when
// it cannot be made. A preview request on a filter without a preview pin renders its capture pin and answers
// VFW_S_NOPREVIEWPIN (the system puts a Smart Tee in between; the stand-in has none).
//
// Threads: one thread at a time.
#pragma once

#include "dshow/ComObject.h"
#include "dshow/IBaseFilter.h"
#include "dshow/ICaptureGraphBuilder2.h"
#include "dshow/IGraphBuilder.h"

namespace dshow {

class CaptureGraphBuilder : public ComObject<ICaptureGraphBuilder2> {
public:
    HRESULT SetFiltergraph(IGraphBuilder* graph) override;
    HRESULT GetFiltergraph(IGraphBuilder** graph) override;
    HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, const IID& iid,
                          void** out) override;
    HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* intermediate,
                         IBaseFilter* sink) override;

private:
    HRESULT ConnectPins(IPin* out, IPin* in);
    HRESULT ConnectThroughConverter(IPin* out, IPin* in);
    HRESULT AddDefaultRenderer(IPin* out, ComPtr<IBaseFilter>& renderer);

    ComPtr<IGraphBuilder> graph_;
};

}  // namespace dshow
