// Helpers of the DirectShow stand-in's tests.
#include "DShowTestSupport.h"

#include "dshow/Guids.h"
#include "dshow/ICreateDevEnum.h"
#include "dshow/IEnumFilters.h"
#include "dshow/IEnumMoniker.h"

namespace dshow::testing {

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
        ComPtr<IEnumFilters> filters;
        graph->EnumFilters(filters.Put());
        IBaseFilter* filter = nullptr;
        if (filters->Next(1, &filter, nullptr) != S_OK) {
            break;
        }
        graph->RemoveFilter(filter);
        filter->Release();
    }
}

std::vector<ComPtr<IMoniker>> Monikers(const GUID& category) {
    std::vector<ComPtr<IMoniker>> list;
    ComPtr<ICreateDevEnum> devices;
    CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, ICreateDevEnum::Iid(), devices.PutVoid());
    ComPtr<IEnumMoniker> monikers;
    if (devices->CreateClassEnumerator(category, monikers.Put(), 0) != S_OK) {
        return list;
    }
    IMoniker* moniker = nullptr;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
        list.push_back(ComPtr<IMoniker>::Adopt(moniker));
    }
    return list;
}

ComPtr<IBaseFilter> BindDevice(const GUID& category, size_t index) {
    std::vector<ComPtr<IMoniker>> monikers = Monikers(category);
    ComPtr<IBaseFilter> filter;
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

}  // namespace dshow::testing
