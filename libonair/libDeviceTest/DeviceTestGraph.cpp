// The graph helpers of the device self-test.
#include "libDeviceTest/DeviceTestGraph.h"

#include "base/TextConv.h"
#include "dshow/ComClasses.h"
#include "dshow/Guids.h"
#include "dshow/ICreateDevEnum.h"
#include "dshow/IEnumMoniker.h"
#include "dshow/IPropertyBag.h"

namespace device_test {

namespace {

using win::FAILED;
using win::SUCCEEDED;

// Enumerates the devices of a category for a visitor and creates the COM objects of a capture
// graph. WalkDevices reads one property of each device, shortens its UTF-8 text to the limit and
// hands it over with the moniker, until the visitor answers false or the devices run out.
// MakeCaptureGraph fills its caller's pointers step by step. Both need COM initialised on the
// calling thread.
constexpr size_t kTextLimit = 1023;

// The first `kTextLimit` bytes of a UTF-8 text, never ending inside a character.
std::string Limited(std::string text) {
    if (text.size() <= kTextLimit) {
        return text;
    }
    size_t end = kTextLimit;
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to a lead byte. With
    // a three-byte character at offsets 1022 to 1024, end goes from 1023 to 1022 and the whole
    // character is dropped.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
    return text;
}

}  // namespace

void WalkDevices(const dshow::GUID& category, const wchar_t* property, const DeviceVisitor& visit) {
    dshow::ComPtr<dshow::ICreateDevEnum> devices;
    if (FAILED(dshow::CoCreateInstance(dshow::CLSID_SystemDeviceEnum, nullptr, dshow::CLSCTX_INPROC_SERVER,
                                       dshow::ICreateDevEnum::Iid(), devices.PutVoid()))) {
        return;
    }
    dshow::ComPtr<dshow::IEnumMoniker> monikers;
    // An empty category answers S_FALSE, which counts as a success code, so the test is for S_OK
    // itself.
    if (devices->CreateClassEnumerator(category, monikers.Put(), 0) != dshow::S_OK || !monikers) {
        return;
    }
    dshow::IMoniker* raw = nullptr;
    while (monikers->Next(1, &raw, nullptr) == dshow::S_OK) {
        // Next hands over one reference per moniker; the smart pointer takes it, so it is released
        // on the `continue` paths too.
        auto moniker = dshow::ComPtr<dshow::IMoniker>::Adopt(raw);
        dshow::ComPtr<dshow::IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, dshow::IPropertyBag::Iid(), bag.PutVoid()))) {
            continue;
        }
        dshow::VARIANT value;
        if (FAILED(bag->Read(property, &value, nullptr))) {
            continue;
        }
        // The value is read as a string without a look at its type, so callers must name a string
        // property.
        if (!visit(moniker.Get(), Limited(base::WideToUtf8(value.bstrVal)))) {
            return;
        }
    }
}

bool MakeCaptureGraph(dshow::ComPtr<dshow::ICaptureGraphBuilder2>& builder, dshow::ComPtr<dshow::IGraphBuilder>& graph,
                      dshow::ComPtr<dshow::IMediaControl>& control) {
    // The && chain stops at the first failure and leaves the pointers already filled as they are.
    // SetFiltergraph ties the builder to this graph, so that filters the caller adds to the graph
    // are those the builder connects.
    return SUCCEEDED(dshow::CoCreateInstance(dshow::CLSID_CaptureGraphBuilder2, nullptr, dshow::CLSCTX_INPROC_SERVER,
                                             dshow::ICaptureGraphBuilder2::Iid(), builder.PutVoid())) &&
           SUCCEEDED(dshow::CoCreateInstance(dshow::CLSID_FilterGraph, nullptr, dshow::CLSCTX_INPROC_SERVER,
                                             dshow::IGraphBuilder::Iid(), graph.PutVoid())) &&
           SUCCEEDED(builder->SetFiltergraph(graph.Get())) &&
           SUCCEEDED(graph->QueryInterface(dshow::IMediaControl::Iid(), control.PutVoid()));
}

}  // namespace device_test
