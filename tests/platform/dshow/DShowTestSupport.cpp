// Helpers of the DirectShow stand-in's tests.
#include "DShowTestSupport.h"

#include "dshow/Guids.h"
#include "dshow/ICreateDevEnum.h"
#include "dshow/IEnumFilters.h"
#include "dshow/IEnumMoniker.h"
#include "dshow/IPropertyBag.h"
#include "dshow/TestDevices.h"

namespace dshow::testing {

// Sets up and takes down a filter graph for a test and wraps the DirectShow enumerations that
// tests need. A device is reached by listing the monikers of its category and binding the one at a
// position. The enumerators hand out raw pointers that carry a reference, so each loop here either
// adopts the pointer or releases it.
Graph::Graph() {
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::Iid(), graph.PutVoid());
    graph.As(&control);
}

Graph::~Graph() {
    if (!graph) {
        return;
    }
    control->Stop();
    // Removing the filters disconnects them, so no pin keeps another alive.
    for (;;) {
        // A new enumerator each round, because removing a filter changes the list an earlier one
        // was walking; the loop ends when not even a first filter is found.
        ComPtr<IEnumFilters> filters;
        graph->EnumFilters(filters.Put());
        IBaseFilter* filter = nullptr;
        if (filters->Next(1, &filter, nullptr) != S_OK) {
            break;
        }
        graph->RemoveFilter(filter);
        // Released only after RemoveFilter, so the filter stays alive during that call.
        filter->Release();
    }
}

std::vector<ComPtr<IMoniker>> Monikers(const GUID& category) {
    std::vector<ComPtr<IMoniker>> list;
    ComPtr<ICreateDevEnum> devices;
    CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, ICreateDevEnum::Iid(), devices.PutVoid());
    ComPtr<IEnumMoniker> monikers;
    // Compared with S_OK because S_FALSE, the answer for an empty category, also counts as
    // success.
    if (devices->CreateClassEnumerator(category, monikers.Put(), 0) != S_OK) {
        return list;
    }
    IMoniker* moniker = nullptr;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
        list.push_back(ComPtr<IMoniker>::Adopt(moniker));
    }
    return list;
}

std::wstring ReadBag(IMoniker* moniker, const wchar_t* name) {
    ComPtr<IPropertyBag> bag;
    VARIANT value;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IPropertyBag::Iid(), bag.PutVoid())) ||
        FAILED(bag->Read(name, &value, nullptr))) {
        return std::wstring();
    }
    return value.bstrVal;
}

ComPtr<IBaseFilter> BindDevice(const GUID& category, size_t index) {
    std::vector<ComPtr<IMoniker>> monikers = Monikers(category);
    ComPtr<IBaseFilter> filter;
    // An index past the end gives an empty pointer. This also covers a caller that passes size() -
    // 1 for an empty list, which wraps to the largest size_t.
    if (index < monikers.size()) {
        monikers[index]->BindToObject(nullptr, nullptr, IBaseFilter::Iid(), filter.PutVoid());
    }
    return filter;
}

ComPtr<IPin> PinNamed(IBaseFilter* filter, const wchar_t* name) {
    ComPtr<IPin> pin;
    filter->FindPin(name, pin.Put());
    return pin;
}

ComPtr<IBaseFilter> AddCameraFilter(IGraphBuilder* graph, PixelFormat format, int width, int height,
                                    const wchar_t* name) {
    test::CameraSpec spec;
    spec.name = L"Camera";
    spec.types = {test::VideoTypeSpec{format, width, height}};
    test::AddCamera(spec);
    // Relies on the new camera being last in its category: with one camera there before, the list
    // has 2 entries and index 1 is bound.
    ComPtr<IBaseFilter> camera =
        BindDevice(CLSID_VideoInputDeviceCategory, Monikers(CLSID_VideoInputDeviceCategory).size() - 1);
    graph->AddFilter(camera.Get(), name);
    return camera;
}

std::vector<std::wstring> FilterNames(IGraphBuilder* graph) {
    std::vector<std::wstring> names;
    ComPtr<IEnumFilters> filters;
    graph->EnumFilters(filters.Put());
    IBaseFilter* filter = nullptr;
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        FILTER_INFO info;
        filter->QueryFilterInfo(&info);
        names.emplace_back(info.achName);
        // QueryFilterInfo adds a reference to the graph it reports; kept, it would hold the graph
        // alive for good.
        if (info.pGraph != nullptr) {
            info.pGraph->Release();
        }
        filter->Release();
    }
    return names;
}

}  // namespace dshow::testing
