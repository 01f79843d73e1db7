// The capture graph builder.
#include "CaptureGraphBuilder.h"

#include <set>

#include "dshow/ComClasses.h"
#include "dshow/ConverterFilter.h"
#include "dshow/Guids.h"
#include "dshow/IAMStreamConfig.h"
#include "dshow/IBaseFilter.h"
#include "dshow/IEnumMediaTypes.h"
#include "dshow/IEnumPins.h"
#include "dshow/IKsPropertySet.h"
#include "dshow/IPin.h"
#include "dshow/PixelFormat.h"

namespace dshow {

namespace {

// Finds interfaces on filters and joins pins in a graph the caller supplies. SetFiltergraph must
// come before RenderStream, while FindInterface works from the filter alone. Helpers list pins and
// media types in enumeration order, and the first match wins, so a filter's own pin order decides
// what is chosen. RenderStream picks an output pin, leads it through the intermediate filter if
// there is one, finds or makes the renderer, and hands each link to ConnectPins, which tries a
// direct connection before a converter. Links and a renderer made by earlier steps stay in the
// graph when a later step fails.
constexpr wchar_t kConverterName[] = L"Color Space Converter";
constexpr wchar_t kDecompressorName[] = L"MJPEG Decompressor";
constexpr wchar_t kVideoRendererName[] = L"Video Renderer";
constexpr wchar_t kAudioRendererName[] = L"Default DirectSound Device";

std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter) {
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> list;
    if (FAILED(filter->EnumPins(list.Put()))) {
        return pins;
    }
    IPin* pin = nullptr;
    while (list->Next(1, &pin, nullptr) == S_OK) {
        // Next hands over a counted reference; Adopt takes it without adding another, so the pin
        // is released with the vector.
        pins.push_back(ComPtr<IPin>::Adopt(pin));
    }
    return pins;
}

PIN_DIRECTION DirectionOf(IPin* pin) {
    // The call's result is not checked, so a pin that leaves the value unset counts as an input.
    PIN_DIRECTION direction = PINDIR_INPUT;
    pin->QueryDirection(&direction);
    return direction;
}

bool IsConnected(IPin* pin) {
    ComPtr<IPin> peer;
    return SUCCEEDED(pin->ConnectedTo(peer.Put())) && peer;
}

// A pin without IKsPropertySet, or one that does not answer the category property, matches no
// category at all.
bool HasCategory(IPin* pin, const GUID& category) {
    ComPtr<IKsPropertySet> properties;
    if (FAILED(pin->QueryInterface(IKsPropertySet::Iid(), properties.PutVoid()))) {
        return false;
    }
    GUID value{};
    DWORD returned = 0;
    return SUCCEEDED(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &value, sizeof(value),
                                     &returned)) &&
           value == category;
}

// The media types a pin offers, in order.
std::vector<MediaType> TypesOf(IPin* pin) {
    std::vector<MediaType> types;
    ComPtr<IEnumMediaTypes> list;
    if (FAILED(pin->EnumMediaTypes(list.Put()))) {
        return types;
    }
    AM_MEDIA_TYPE* type = nullptr;
    while (list->Next(1, &type, nullptr) == S_OK) {
        types.emplace_back(*type);
        // The list has its own MediaType by now, so the enumerated structure, which belongs to the
        // caller of Next, is freed here.
        DeleteMediaType(type);
    }
    return types;
}

bool OffersMajorType(IPin* pin, const GUID* type) {
    if (type == nullptr) {
        return true;
    }
    const std::vector<MediaType> types = TypesOf(pin);
    // Only the first offered type decides: a pin listing video and then audio counts as video and
    // does not match audio. A pin that offers nothing matches only a null type.
    return !types.empty() && types.front().Get().majortype == *type;
}

// The filter's first unconnected pin of a direction.
ComPtr<IPin> FreePin(IBaseFilter* filter, PIN_DIRECTION direction) {
    for (const ComPtr<IPin>& pin : PinsOf(filter)) {
        if (DirectionOf(pin.Get()) == direction && !IsConnected(pin.Get())) {
            return pin;
        }
    }
    return nullptr;
}

// The filter's first unconnected output pin of the category (any when null) offering the major type (any when null).
ComPtr<IPin> FreeOutput(IBaseFilter* filter, const GUID* category, const GUID* type) {
    for (const ComPtr<IPin>& pin : PinsOf(filter)) {
        if (DirectionOf(pin.Get()) == PINDIR_OUTPUT && !IsConnected(pin.Get()) &&
            (category == nullptr || HasCategory(pin.Get(), *category)) && OffersMajorType(pin.Get(), type)) {
            return pin;
        }
    }
    return nullptr;
}

// The filter that owns a pin.
ComPtr<IBaseFilter> OwnerOf(IPin* pin) {
    PIN_INFO info;
    if (FAILED(pin->QueryPinInfo(&info))) {
        return nullptr;
    }
    // QueryPinInfo returns the filter with a reference added; adopting it keeps that reference
    // from leaking.
    return ComPtr<IBaseFilter>::Adopt(info.pFilter);
}

// The first filter upstream of `filter` that answers `iid`, searched through connected input pins.
HRESULT FindUpstream(IBaseFilter* filter, const IID& iid, void** out, std::set<IBaseFilter*>& seen) {
    // The search goes depth first. Where A feeds B and B feeds C, a search from C asks B, then A,
    // and only then turns to C's next input pin.
    for (const ComPtr<IPin>& pin : PinsOf(filter)) {
        if (DirectionOf(pin.Get()) != PINDIR_INPUT) {
            continue;
        }
        ComPtr<IPin> peer;
        if (FAILED(pin->ConnectedTo(peer.Put())) || !peer) {
            continue;
        }
        ComPtr<IBaseFilter> upstream = OwnerOf(peer.Get());
        // The set is shared by the whole recursion, so a filter reached by two routes is asked
        // once and a loop in the graph ends.
        if (!upstream || !seen.insert(upstream.Get()).second) {
            continue;
        }
        if (SUCCEEDED(upstream->QueryInterface(iid, out))) {
            return S_OK;
        }
        if (SUCCEEDED(FindUpstream(upstream.Get(), iid, out, seen))) {
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}

}  // namespace

HRESULT CaptureGraphBuilder::SetFiltergraph(IGraphBuilder* graph) {
    if (graph == nullptr) {
        return E_POINTER;
    }
    // The graph can be set only once; a second call fails even with the same graph.
    if (graph_) {
        return E_UNEXPECTED;
    }
    graph_ = ComPtr<IGraphBuilder>(graph);
    return S_OK;
}

HRESULT CaptureGraphBuilder::GetFiltergraph(IGraphBuilder** graph) {
    if (graph == nullptr) {
        return E_POINTER;
    }
    graph_.CopyTo(graph);
    return graph_ ? S_OK : E_UNEXPECTED;
}

HRESULT CaptureGraphBuilder::FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, const IID& iid,
                                           void** out) {
    if (filter == nullptr || out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    // Seeded with the starting filter, so a route leading back to it does not ask it again.
    std::set<IBaseFilter*> seen{filter};
    if (category != nullptr && *category == LOOK_UPSTREAM_ONLY) {
        return FindUpstream(filter, iid, out, seen);
    }
    if (category != nullptr && *category != LOOK_DOWNSTREAM_ONLY) {
        for (const ComPtr<IPin>& pin : PinsOf(filter)) {
            // The interface is queried last, once category and type fit. A fitting pin without the
            // interface does not end the search; later pins are still tried, and then the filter
            // itself, but nothing upstream.
            if (DirectionOf(pin.Get()) == PINDIR_OUTPUT && HasCategory(pin.Get(), *category) &&
                OffersMajorType(pin.Get(), type) && SUCCEEDED(pin->QueryInterface(iid, out))) {
                return S_OK;
            }
        }
        return SUCCEEDED(filter->QueryInterface(iid, out)) ? S_OK : E_NOINTERFACE;
    }
    // With no category the major type is not looked at: the filter is asked first, then its pins
    // in both directions.
    if (SUCCEEDED(filter->QueryInterface(iid, out))) {
        return S_OK;
    }
    for (const ComPtr<IPin>& pin : PinsOf(filter)) {
        if (SUCCEEDED(pin->QueryInterface(iid, out))) {
            return S_OK;
        }
    }
    return FindUpstream(filter, iid, out, seen);
}

HRESULT CaptureGraphBuilder::RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                          IBaseFilter* intermediate, IBaseFilter* sink) {
    if (source == nullptr) {
        return E_POINTER;
    }
    if (!graph_) {
        return E_UNEXPECTED;
    }
    HRESULT success = S_OK;
    ComPtr<IPin> out;
    // A source that is itself a pin is used as given, and category and type are then ignored. Only
    // a filter has its pins searched.
    if (FAILED(source->QueryInterface(IPin::Iid(), out.PutVoid()))) {
        ComPtr<IBaseFilter> filter;
        if (FAILED(source->QueryInterface(IBaseFilter::Iid(), filter.PutVoid()))) {
            return E_NOINTERFACE;
        }
        out = FreeOutput(filter.Get(), category, type);
        if (!out && category != nullptr && *category == PIN_CATEGORY_PREVIEW) {
            // A camera with only a capture pin lands here when asked for a preview. If no capture
            // pin is free either, the check below still answers VFW_E_NOT_FOUND, so the changed
            // success code is not seen.
            out = FreeOutput(filter.Get(), &PIN_CATEGORY_CAPTURE, type);
            success = VFW_S_NOPREVIEWPIN;
        }
    }
    if (!out) {
        return VFW_E_NOT_FOUND;
    }
    if (intermediate != nullptr) {
        ComPtr<IPin> in = FreePin(intermediate, PINDIR_INPUT);
        if (!in) {
            return VFW_E_NOT_FOUND;
        }
        const HRESULT hr = ConnectPins(out.Get(), in.Get());
        if (FAILED(hr)) {
            return hr;
        }
        // Looked up only after the input is connected, because a filter may have no usable output
        // types until its input has a format.
        out = FreePin(intermediate, PINDIR_OUTPUT);
        if (!out) {
            return VFW_E_NOT_FOUND;
        }
    }
    // Wraps the caller's sink; null leaves this empty, and a default renderer is then made for
    // whatever pin now ends the chain, which is the intermediate's output if there is one.
    ComPtr<IBaseFilter> renderer(sink);
    if (!renderer) {
        const HRESULT hr = AddDefaultRenderer(out.Get(), renderer);
        if (FAILED(hr)) {
            return hr;
        }
    }
    ComPtr<IPin> in = FreePin(renderer.Get(), PINDIR_INPUT);
    if (!in) {
        return VFW_E_NOT_FOUND;
    }
    const HRESULT hr = ConnectPins(out.Get(), in.Get());
    // Replaces the link's own success code, so that VFW_S_NOPREVIEWPIN reaches the caller.
    return FAILED(hr) ? hr : success;
}

HRESULT CaptureGraphBuilder::ConnectPins(IPin* out, IPin* in) {
    if (SUCCEEDED(graph_->ConnectDirect(out, in, nullptr))) {
        return S_OK;
    }
    // Any direct failure leads here, whatever its cause, and its code is dropped: the caller sees
    // the converter attempt's result.
    return ConnectThroughConverter(out, in);
}

HRESULT CaptureGraphBuilder::AddDefaultRenderer(IPin* out, ComPtr<IBaseFilter>& renderer) {
    // The first type the pin offers settles the choice. A pin that starts with neither video nor
    // audio is refused before anything is created.
    const bool video = OffersMajorType(out, &MEDIATYPE_Video);
    if (!video && !OffersMajorType(out, &MEDIATYPE_Audio)) {
        return VFW_E_CANNOT_RENDER;
    }
    const HRESULT made = CoCreateInstance(video ? CLSID_VideoRenderer : CLSID_DSoundRender, nullptr,
                                          CLSCTX_INPROC_SERVER, IBaseFilter::Iid(), renderer.PutVoid());
    if (FAILED(made)) {
        return VFW_E_CANNOT_RENDER;
    }
    // A failed creation becomes VFW_E_CANNOT_RENDER, but a failure to add the renderer keeps the
    // graph's own code.
    const HRESULT added = graph_->AddFilter(renderer.Get(), video ? kVideoRendererName : kAudioRendererName);
    return FAILED(added) ? added : S_OK;
}

HRESULT CaptureGraphBuilder::ConnectThroughConverter(IPin* out, IPin* in) {
    // The type the source pin will connect with: the format set on it, else each type it offers.
    std::vector<MediaType> candidates;
    ComPtr<IAMStreamConfig> config;
    AM_MEDIA_TYPE* current = nullptr;
    if (SUCCEEDED(out->QueryInterface(IAMStreamConfig::Iid(), config.PutVoid())) &&
        SUCCEEDED(config->GetFormat(&current)) && current != nullptr) {
        // A format reported by the pin is the sole candidate, so the other types it could offer
        // are not tried, even if this one fails.
        candidates.emplace_back(*current);
        DeleteMediaType(current);
    } else {
        candidates = TypesOf(out);
    }
    for (const MediaType& candidate : candidates) {
        // Types that are not video, or whose subtype has no known pixel format, are passed over;
        // an audio pin therefore always ends in VFW_E_CANNOT_CONNECT.
        const std::optional<PixelFormat> format = PixelFormatOfSubtype(candidate.Get().subtype);
        if (candidate.Get().majortype != MEDIATYPE_Video || !format) {
            continue;
        }
        auto converter = MakeCom<ConverterFilter>();
        const wchar_t* name = *format == PixelFormat::MJPG ? kDecompressorName : kConverterName;
        // The converter joins the graph before its pins are connected, since the graph makes both
        // links. Each candidate gets a new converter.
        if (FAILED(graph_->AddFilter(converter->AsFilter(), name))) {
            continue;
        }
        // The first link is held to the candidate type, while the second passes null and leaves
        // the converter's output and the target pin to agree on one. For an MJPG candidate the
        // source delivers MJPG and the target receives what the decompressor can produce.
        if (SUCCEEDED(graph_->ConnectDirect(out, converter->Input(), &candidate.Get())) &&
            SUCCEEDED(graph_->ConnectDirect(converter->Output(), in, nullptr))) {
            return S_OK;
        }
        // Reached when either link failed. The converter is taken out so that failed attempts do
        // not pile up in the graph and the next candidate starts anew from the source pin.
        graph_->RemoveFilter(converter->AsFilter());
    }
    return VFW_E_CANNOT_CONNECT;
}

}  // namespace dshow
