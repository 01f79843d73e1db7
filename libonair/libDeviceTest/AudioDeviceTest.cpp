// The microphone half of the device self-test.
#include "libDeviceTest/AudioDeviceTest.h"

#include "dshow/ComClasses.h"
#include "dshow/Guids.h"
#include "libDeviceTest/DeviceTestGraph.h"
#include "util/OnairLog.h"
#include "win/Com.h"

// Builds and runs a playback graph from one microphone to the audio renderer. Open first closes
// what an earlier call left, then finds the capture filter, creates the renderer, makes the graph,
// adds both filters and connects them. Each step needs the interfaces of the one before, and a
// failed step returns at once with the members made so far still held. Close, also called by the
// destructor, stops the graph before releasing it.
#define LOG_DEVICE "audio device FriendlyName='%s'"

namespace device_test {

namespace {

using win::FAILED;
using win::SUCCEEDED;

constexpr wchar_t kFriendlyName[] = L"FriendlyName";
constexpr wchar_t kRendererName[] = L"Audio Renderers";
constexpr wchar_t kCaptureFilterName[] = L"Audio Capture";

using dshow::ComPtr;

}  // namespace

AudioDeviceTest::AudioDeviceTest() : com_(win::CoInitialize(nullptr)) {}

AudioDeviceTest::~AudioDeviceTest() {
    // The interfaces must be released while COM is still initialised, so this precedes
    // CoUninitialize; the member destructors that run later find null pointers.
    Close();
    if (win::SUCCEEDED(com_)) {
        win::CoUninitialize();
    }
}

bool AudioDeviceTest::Open(const std::string& name) {
    Close();
    name_ = name;
    if (!FindMicrophone()) {
        return false;
    }
    if (FAILED(dshow::CoCreateInstance(dshow::CLSID_AudioRender, nullptr, dshow::CLSCTX_INPROC_SERVER,
                                       dshow::IBaseFilter::Iid(), renderer_.PutVoid()))) {
        return false;
    }
    if (!BuildGraph()) {
        return false;
    }
    // Both filters must be in the graph before RenderStream can connect them. The null argument
    // means no filter is placed between capture and renderer.
    if (FAILED(graph_->AddFilter(renderer_.Get(), kRendererName)) ||
        FAILED(graph_->AddFilter(capture_.Get(), kCaptureFilterName)) ||
        FAILED(builder_->RenderStream(&dshow::PIN_CATEGORY_CAPTURE, &dshow::MEDIATYPE_Audio, capture_.Get(), nullptr,
                                      renderer_.Get()))) {
        return false;
    }
    control_->Run();
    return true;
}

bool AudioDeviceTest::FindMicrophone() {
    WalkDevices(
        dshow::CLSID_AudioInputDeviceCategory, kFriendlyName,
        [&](dshow::IMoniker* moniker, const std::string& friendlyName) {
            ONAIR_LOGI(LOG_DEVICE, friendlyName.c_str());
            // Tests whether name_ starts with the device's friendly name: "Mic (2)" matches a
            // device "Mic", since its first three characters are equal, but "Mi" does not.
            if (name_.compare(0, friendlyName.size(), friendlyName) != 0) {
                return true;
            }
            // A successful bind lets the walk go on, so a later match replaces this one. A failed
            // bind ends the walk with capture_ null, and Open then returns false.
            capture_ = nullptr;
            return SUCCEEDED(moniker->BindToObject(nullptr, nullptr, dshow::IBaseFilter::Iid(), capture_.PutVoid()));
        });
    return static_cast<bool>(capture_);
}

bool AudioDeviceTest::BuildGraph() { return MakeCaptureGraph(builder_, graph_, control_); }

void AudioDeviceTest::Close() {
    if (control_) {
        control_->Stop();
    }
    builder_ = nullptr;
    control_ = nullptr;
    capture_ = nullptr;
    renderer_ = nullptr;
    graph_ = nullptr;
}

}  // namespace device_test
