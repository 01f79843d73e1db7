// Graph utilities of the DirectShow library.
#include "GraphUtil.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "DShowLog.h"
#include "dshow/ComClasses.h"
#include "dshow/Guids.h"
#include "dshow/IAMStreamConfig.h"
#include "dshow/IEnumFilters.h"
#include "dshow/IEnumMediaTypes.h"
#include "dshow/IEnumPins.h"
#include "dshow/IKsPin.h"
#include "dshow/IKsPropertySet.h"
#include "dshow/MediaType.h"

namespace DShow {

using namespace dshow;

namespace {

// Gives the rest of the library its basic graph operations: creating the graph objects, finding
// pins, reading their properties, connecting filters and handling media types. The pin searches
// and connections run through ForEachPin, which passes pins to a visitor until it declines; the
// type lookups run through FirstEnumeratedType. No state is kept between calls. Pins and filters
// are held in ComPtr, while media types filled for a caller must be freed by that caller with
// FreeMediaType.
constexpr wchar_t kCreateGraphFailed[] = L"Failed to create IGraphBuilder";
constexpr wchar_t kCreateBuilderFailed[] = L"Failed to create ICaptureGraphBuilder2";
constexpr wchar_t kSetGraphFailed[] = L"Failed to set filter graph";
constexpr wchar_t kCreateControlFailed[] = L"Failed to create IMediaControl";
constexpr wchar_t kLoadedFilters[] = L"Loaded filters:";
constexpr wchar_t kFilterLine[] = L"\t%ls";
constexpr wchar_t kNoTypeEnum[] = L"Failed to get pin media type enum";
constexpr wchar_t kNoType[] = L"Failed to get pin media type";

// Calls `visit` with each pin of the filter until it answers false.
template <class Visit>
void ForEachPin(IBaseFilter* filter, Visit visit) {
    // A null filter or a failed enumeration visits no pin, so the searches built on this answer
    // false without an error of their own.
    ComPtr<IEnumPins> pins;
    if (filter == nullptr || FAILED(filter->EnumPins(pins.Put())) || !pins) {
        return;
    }
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        // Takes over the reference Next handed out, so the pin is released even when the visitor
        // ends the walk early. A visitor that keeps the pin copies the ComPtr.
        auto owned = ComPtr<IPin>::Adopt(pin);
        if (!visit(owned)) {
            return;
        }
    }
}

PIN_DIRECTION DirectionOf(IPin* pin) {
    // Stands as the answer when the query fails, so such a pin counts as an input.
    PIN_DIRECTION direction = PINDIR_INPUT;
    pin->QueryDirection(&direction);
    return direction;
}

// The first enumerated type for which `wanted` holds, copied into `type`; S_FALSE when none, a failure code when
// the enumeration cannot be had.
template <class Wanted>
HRESULT FirstEnumeratedType(IPin* pin, AM_MEDIA_TYPE& type, Wanted wanted) {
    ComPtr<IEnumMediaTypes> types;
    const HRESULT hr = pin->EnumMediaTypes(types.Put());
    if (FAILED(hr) || !types) {
        // Success without an enumerator becomes E_FAIL, which keeps S_FALSE free to mean that no
        // type matched.
        return FAILED(hr) ? hr : E_FAIL;
    }
    AM_MEDIA_TYPE* candidate = nullptr;
    while (types->Next(1, &candidate, nullptr) == S_OK) {
        const bool found = wanted(*candidate);
        if (found) {
            // The copy must come before the delete below, which frees the candidate together with
            // its format block.
            CopyMediaType(&type, candidate);
        }
        DeleteMediaType(candidate);
        if (found) {
            return S_OK;
        }
    }
    return S_FALSE;
}

}  // namespace

// Builds everything in local pointers and hands them over at the end, so a failure at any step
// leaves the caller's three pointers untouched.
bool CreateGraphObjects(ComPtr<IGraphBuilder>& graph, ComPtr<ICaptureGraphBuilder2>& builder,
                        ComPtr<IMediaControl>& control) {
    ComPtr<IGraphBuilder> newGraph;
    HRESULT hr =
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::Iid(), newGraph.PutVoid());
    if (FAILED(hr)) {
        logErrorHR(kCreateGraphFailed, hr);
        return false;
    }
    ComPtr<ICaptureGraphBuilder2> newBuilder;
    hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, ICaptureGraphBuilder2::Iid(),
                          newBuilder.PutVoid());
    if (FAILED(hr)) {
        logErrorHR(kCreateBuilderFailed, hr);
        return false;
    }
    // The capture builder must be told to work on this graph; otherwise it would not share the one
    // returned here.
    hr = newBuilder->SetFiltergraph(newGraph.Get());
    if (FAILED(hr)) {
        logErrorHR(kSetGraphFailed, hr);
        return false;
    }
    ComPtr<IMediaControl> newControl;
    // The media control is another interface of the same graph object, not a separate object.
    hr = newGraph.As(&newControl);
    if (FAILED(hr)) {
        logErrorHR(kCreateControlFailed, hr);
        return false;
    }
    graph = std::move(newGraph);
    builder = std::move(newBuilder);
    control = std::move(newControl);
    return true;
}

// The first pin that passes all three tests wins. A pin without a property set passes the category
// test, so for it the major type and direction alone decide.
bool FindFilterPin(IBaseFilter* filter, const GUID& majorType, const GUID& category, PIN_DIRECTION direction,
                   ComPtr<IPin>& pin) {
    bool found = false;
    ForEachPin(filter, [&](const ComPtr<IPin>& candidate) {
        if (PinOffersMajorType(candidate.Get(), majorType) && DirectionOf(candidate.Get()) == direction &&
            PinCategoryIs(candidate.Get(), category)) {
            pin = candidate;
            found = true;
        }
        return !found;
    });
    return found;
}

bool FindPinByName(IBaseFilter* filter, PIN_DIRECTION direction, const wchar_t* name, ComPtr<IPin>& pin) {
    bool found = false;
    ForEachPin(filter, [&](const ComPtr<IPin>& candidate) {
        if (DirectionOf(candidate.Get()) == direction && PinNameIs(candidate.Get(), name)) {
            pin = candidate;
            found = true;
        }
        return !found;
    });
    return found;
}

// Compares against the one medium ReadPinMedium picks per pin; a pin with no specific medium never
// matches.
bool FindPinByMedium(IBaseFilter* filter, const REGPINMEDIUM& medium, ComPtr<IPin>& pin) {
    bool found = false;
    ForEachPin(filter, [&](const ComPtr<IPin>& candidate) {
        REGPINMEDIUM own;
        if (ReadPinMedium(candidate.Get(), own) && MediumsEqual(own, medium)) {
            pin = candidate;
            found = true;
        }
        return !found;
    });
    return found;
}

// Asks the stream capabilities first, and any one of them with the major type is enough. If none
// matches or the pin has no IAMStreamConfig, the first type the pin enumerates decides; later
// enumerated types are not looked at.
bool PinOffersMajorType(IPin* pin, const GUID& majorType) {
    ComPtr<IAMStreamConfig> config;
    int count = 0;
    int size = 0;
    if (SUCCEEDED(pin->QueryInterface(IAMStreamConfig::Iid(), config.PutVoid())) &&
        SUCCEEDED(config->GetNumberOfCapabilities(&count, &size))) {
        // GetStreamCaps writes its capability structure here. A negative size counts as 0 and the
        // buffer has at least 256 bytes: a reported 128 gives 256, a reported 400 gives 400.
        std::vector<BYTE> caps(std::max<size_t>(static_cast<size_t>(std::max(size, 0)), 256));
        for (int i = 0; i < count; ++i) {
            AM_MEDIA_TYPE* type = nullptr;
            if (config->GetStreamCaps(i, &type, caps.data()) != S_OK || type == nullptr) {
                // One unreadable capability is skipped and the rest are still tried.
                continue;
            }
            const bool offers = type->majortype == majorType;
            DeleteMediaType(type);
            if (offers) {
                return true;
            }
        }
    }
    AM_MEDIA_TYPE first;
    if (FirstEnumeratedType(pin, first, [](const AM_MEDIA_TYPE&) { return true; }) != S_OK) {
        return false;
    }
    const bool offers = first.majortype == majorType;
    FreeMediaType(first);
    return offers;
}

// Answers E_NOINTERFACE for a pin without a property set, which PinCategoryIs tells apart from a
// failed read.
HRESULT ReadPinCategory(IPin* pin, GUID& category) {
    ComPtr<IKsPropertySet> properties;
    if (FAILED(pin->QueryInterface(IKsPropertySet::Iid(), properties.PutVoid()))) {
        return E_NOINTERFACE;
    }
    DWORD returned = 0;
    return properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof(GUID), &returned);
}

bool PinCategoryIs(IPin* pin, const GUID& category) {
    if (pin == nullptr) {
        return false;
    }
    GUID own{};
    const HRESULT hr = ReadPinCategory(pin, own);
    if (hr == E_NOINTERFACE) {
        // A pin that cannot state its category is accepted for any category; a pin whose read
        // fails otherwise is turned down.
        return true;
    }
    return SUCCEEDED(hr) && own == category;
}

bool PinNameIs(IPin* pin, const wchar_t* name) {
    if (pin == nullptr) {
        return false;
    }
    if (name == nullptr) {
        return true;
    }
    PIN_INFO info;
    if (FAILED(pin->QueryPinInfo(&info))) {
        return false;
    }
    if (info.pFilter != nullptr) {
        // QueryPinInfo adds a reference to the owning filter; without this release the filter
        // would outlive its graph.
        info.pFilter->Release();
    }
    return std::wcscmp(info.achName, name) == 0;
}

bool IsPinConnected(IPin* pin) {
    ComPtr<IPin> peer;
    return SUCCEEDED(pin->ConnectedTo(peer.Put())) && peer;
}

// Compares the class id and both numbers behind it byte by byte; the structure has no padding that
// could differ.
bool MediumsEqual(const REGPINMEDIUM& a, const REGPINMEDIUM& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// Picks the pin's first medium that is neither null nor the standard one, since those two do not
// tell which filters belong together. On a false answer the medium is all zero.
bool ReadPinMedium(IPin* pin, REGPINMEDIUM& medium) {
    medium = REGPINMEDIUM{};
    ComPtr<IKsPin> ksPin;
    if (FAILED(pin->QueryInterface(IKsPin::Iid(), ksPin.PutVoid()))) {
        return false;
    }
    KSMULTIPLE_ITEM* items = nullptr;
    if (FAILED(ksPin->KsQueryMediums(&items)) || items == nullptr) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const BYTE*>(items);
    // Limits the stated count to what the block can hold. With 8 bytes of header and 24 per
    // medium, a size of 56 has room for (56 - 8) / 24 = 2, so a count of 5 is cut to 2.
    const size_t room = (items->Size - sizeof(KSMULTIPLE_ITEM)) / sizeof(REGPINMEDIUM);
    const size_t count = std::min<size_t>(items->Count, room);
    bool found = false;
    for (size_t i = 0; i < count && !found; ++i) {
        REGPINMEDIUM candidate;
        std::memcpy(&candidate, bytes + sizeof(KSMULTIPLE_ITEM) + i * sizeof(REGPINMEDIUM), sizeof(candidate));
        if (candidate.clsMedium != GUID_NULL && candidate.clsMedium != KSMEDIUMSETID_Standard) {
            medium = candidate;
            found = true;
        }
    }
    // The pin allocated this block for the caller; the chosen medium has been copied out by now.
    CoTaskMemFree(items);
    return found;
}

// Expects an output pin and offers it to the filter's free inputs in turn until one accepts.
// ConnectDirect inserts no converters between them, and the null type leaves the format to the two
// pins.
bool ConnectPinToFilter(IGraphBuilder* graph, IPin* pin, IBaseFilter* to) {
    bool connected = false;
    ForEachPin(to, [&](const ComPtr<IPin>& input) {
        if (DirectionOf(input.Get()) == PINDIR_INPUT && !IsPinConnected(input.Get()) &&
            graph->ConnectDirect(pin, input.Get(), nullptr) == S_OK) {
            connected = true;
        }
        return !connected;
    });
    return connected;
}

bool ConnectFiltersDirect(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to) {
    bool any = false;
    ForEachPin(from, [&](const ComPtr<IPin>& output) {
        if (DirectionOf(output.Get()) == PINDIR_OUTPUT && !IsPinConnected(output.Get()) &&
            ConnectPinToFilter(graph, output.Get(), to)) {
            any = true;
        }
        // Goes on after a success so that further outputs, such as audio beside video, are
        // connected too. The answer is therefore true with one link made, even if other outputs
        // stayed free.
        return true;
    });
    return any;
}

void LogGraphFilters(IGraphBuilder* graph) {
    logDebug(kLoadedFilters);
    ComPtr<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(filters.Put())) || !filters) {
        return;
    }
    IBaseFilter* filter = nullptr;
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        auto owned = ComPtr<IBaseFilter>::Adopt(filter);
        FILTER_INFO info;
        if (SUCCEEDED(owned->QueryFilterInfo(&info))) {
            logDebug(kFilterLine, info.achName);
            if (info.pGraph != nullptr) {
                // QueryFilterInfo adds a reference to the graph, which has to be given back per
                // filter.
                info.pGraph->Release();
            }
        }
    }
}

bool FirstVideoInfoType(IPin* pin, AM_MEDIA_TYPE& type) {
    return FirstEnumeratedType(pin, type, [](const AM_MEDIA_TYPE& candidate) {
               return candidate.formattype == FORMAT_VideoInfo;
           }) == S_OK;
}

// Tells a failed enumeration from an empty one by the helper's result, and logs a different
// warning for each. The caller frees the type after a true answer.
bool FirstPinMediaType(IPin* pin, AM_MEDIA_TYPE& type) {
    const HRESULT hr = FirstEnumeratedType(pin, type, [](const AM_MEDIA_TYPE&) { return true; });
    if (FAILED(hr)) {
        logWarning(kNoTypeEnum);
        return false;
    }
    if (hr != S_OK) {
        logWarning(kNoType);
        return false;
    }
    return true;
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* destination, const AM_MEDIA_TYPE* source) {
    if (destination == nullptr || source == nullptr) {
        return E_POINTER;
    }
    return CopyMediaTypeFields(*destination, *source);
}

void FreeMediaType(AM_MEDIA_TYPE& type) { FreeMediaTypeFields(type); }

std::wstring HResultText(HRESULT hr) { return win::SystemMessageText(hr); }

void RemoveAllFilters(IGraphBuilder* graph) {
    if (graph == nullptr) {
        return;
    }
    for (;;) {
        // Removing a filter puts an existing enumerator out of step with the graph, so each round
        // makes a new one and takes its first filter until none is left.
        ComPtr<IEnumFilters> filters;
        if (FAILED(graph->EnumFilters(filters.Put())) || !filters) {
            return;
        }
        IBaseFilter* filter = nullptr;
        if (filters->Next(1, &filter, nullptr) != S_OK || filter == nullptr) {
            return;
        }
        auto owned = ComPtr<IBaseFilter>::Adopt(filter);
        if (FAILED(graph->RemoveFilter(owned.Get()))) {
            // Going on would fetch the same first filter again and loop without end.
            return;
        }
    }
}

}  // namespace DShow
