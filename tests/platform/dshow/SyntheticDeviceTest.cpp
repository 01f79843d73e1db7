// The synthetic devices of the DirectShow stand-in: listing, binding, stream configuration and streaming.
#include <gtest/gtest.h>

#include <cstring>

#include "DShowTestSupport.h"
#include "RecordingSink.h"
#include "dshow/Guids.h"
#include "dshow/IAMBufferNegotiation.h"
#include "dshow/IAMStreamConfig.h"
#include "dshow/IKsPropertySet.h"
#include "dshow/IPropertyBag.h"
#include "dshow/PixelFormat.h"
#include "dshow/TestDevices.h"
#include "dshow/TestPattern.h"
#include "win/Clock.h"

namespace dshow {
namespace {

using testing::BindDevice;
using testing::Graph;
using testing::Monikers;
using testing::PinNamed;
using testing::RecordingSink;
using testing::SubtypeIs;

// Drives scripted cameras and microphones through the DirectShow interfaces an application would
// use: enumerate monikers, read their property bags, bind a filter, configure its capture pin and
// stream into a recording sink. A test fills in a spec, adds the device and keeps the returned
// handle if it wants to unplug it, script its samples or count deliveries. The streaming tests put
// a manual clock in place before building the graph, so frames fall due when the test advances the
// time. The devices are state shared by the whole process, which is why they are reset both before
// and after a test.
class SyntheticDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { test::ResetAll(); }
    void TearDown() override { test::ResetAll(); }
};

std::wstring ReadBag(IMoniker* moniker, const wchar_t* name, HRESULT* result = nullptr) {
    ComPtr<IPropertyBag> bag;
    HRESULT hr = moniker->BindToStorage(nullptr, nullptr, IPropertyBag::Iid(), bag.PutVoid());
    VARIANT value;
    // A failed bind skips the read, so `hr` holds the error of whichever step failed first and a
    // caller cannot tell the two apart.
    if (SUCCEEDED(hr)) {
        hr = bag->Read(name, &value, nullptr);
    }
    if (result != nullptr) {
        *result = hr;
    }
    return value.bstrVal;
}

// Gives the camera a single video type and leaves the other fields at their defaults. Tests alter
// the returned spec before they add it.
test::CameraSpec Camera(PixelFormat format, int width, int height) {
    test::CameraSpec spec;
    spec.name = L"Test Camera";
    spec.path = L"\\\\?\\usb#test-camera";
    spec.types = {test::VideoTypeSpec{format, width, height}};
    return spec;
}

test::MicrophoneSpec Microphone(const wchar_t* name, const wchar_t* path) {
    test::MicrophoneSpec spec;
    spec.name = name;
    spec.path = path;
    return spec;
}

TEST_F(SyntheticDeviceTest, EnumeratorListsPluggedDevicesOfACategoryInOrder) {
    EXPECT_TRUE(Monikers(CLSID_VideoInputDeviceCategory).empty());
    test::CameraSpec first = Camera(PixelFormat::YUY2, 640, 480);
    first.name = L"First";
    test::CameraSpec second = first;
    second.name = L"Second";
    // Without a path the property is missing from the bag, so reading DevicePath below has to fail
    // while the camera itself stays listed.
    second.path.reset();
    test::AddCamera(first);
    auto unplugged = test::AddCamera(second);
    test::AddMicrophone(Microphone(L"Mic", L"mic-path"));

    auto cameras = Monikers(CLSID_VideoInputDeviceCategory);
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(ReadBag(cameras[0].Get(), L"FriendlyName"), L"First");
    EXPECT_EQ(ReadBag(cameras[0].Get(), L"DevicePath"), L"\\\\?\\usb#test-camera");
    HRESULT noPath = S_OK;
    ReadBag(cameras[1].Get(), L"DevicePath", &noPath);
    EXPECT_EQ(noPath, E_FAIL);
    EXPECT_EQ(Monikers(CLSID_AudioInputDeviceCategory).size(), 1u);

    // A new listing loses the camera at once. The moniker in `cameras[1]` was taken earlier and
    // still exists, but binding it must now fail.
    unplugged->Unplug();
    EXPECT_EQ(Monikers(CLSID_VideoInputDeviceCategory).size(), 1u);
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(cameras[1]->BindToObject(nullptr, nullptr, IBaseFilter::Iid(), filter.PutVoid()), E_FAIL);
}

TEST_F(SyntheticDeviceTest, UnreadableAndUnbindableDevicesFailTheirBinds) {
    test::CameraSpec noBag = Camera(PixelFormat::YUY2, 640, 480);
    noBag.readableBag = false;
    // Each spec is copied from the one before and has that one's fault mended, so every camera
    // here fails in exactly one way: no bag, no name, or no filter.
    test::CameraSpec noName = noBag;
    noName.readableBag = true;
    noName.readableName = false;
    test::CameraSpec noFilter = noName;
    noFilter.readableName = true;
    noFilter.bindable = false;
    test::AddCamera(noBag);
    test::AddCamera(noName);
    test::AddCamera(noFilter);
    auto cameras = Monikers(CLSID_VideoInputDeviceCategory);
    HRESULT hr = S_OK;
    ReadBag(cameras[0].Get(), L"FriendlyName", &hr);
    EXPECT_EQ(hr, E_FAIL);
    ReadBag(cameras[1].Get(), L"FriendlyName", &hr);
    EXPECT_EQ(hr, E_FAIL);
    // Index 2 is the third camera. Its bag and name can be read; just the filter is refused, which
    // BindDevice reports as a null pointer.
    EXPECT_FALSE(BindDevice(CLSID_VideoInputDeviceCategory, 2));
}

TEST_F(SyntheticDeviceTest, CapturePinDescribesItsTypesAndCapabilities) {
    test::CameraSpec spec = Camera(PixelFormat::NV12, 1280, 720);
    // The type becomes a range: widths from 640 to 1920 in steps of 8, around the default of 1280.
    spec.types[0].minWidth = 640;
    spec.types[0].maxWidth = 1920;
    spec.types[0].widthStep = 8;
    spec.types.push_back(test::VideoTypeSpec{PixelFormat::MJPG, 1920, 1080});
    // This type is still 1920x1080, but its capability record reports sizes of 0, as the check of
    // record 1 below expects.
    spec.types.back().zeroSizeCaps = true;
    test::AddCamera(spec);
    ComPtr<IBaseFilter> camera = BindDevice(CLSID_VideoInputDeviceCategory);
    ComPtr<IPin> pin = PinNamed(camera.Get(), L"Capture");
    ASSERT_TRUE(pin);

    ComPtr<IKsPropertySet> properties;
    ASSERT_EQ(pin.As(&properties), S_OK);
    GUID category{};
    DWORD returned = 0;
    ASSERT_EQ(
        properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof(category), &returned),
        S_OK);
    EXPECT_EQ(category, PIN_CATEGORY_CAPTURE);

    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(pin.As(&config), S_OK);
    int count = 0;
    int size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(count, 2);
    // The size tells a caller which structure the records use, and so how large a buffer
    // GetStreamCaps needs.
    EXPECT_EQ(size, static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
    VIDEO_STREAM_CONFIG_CAPS caps;
    AM_MEDIA_TYPE* type = nullptr;
    ASSERT_EQ(config->GetStreamCaps(0, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    EXPECT_EQ(type->subtype, MEDIASUBTYPE_NV12);
    EXPECT_EQ(type->cbFormat, sizeof(VIDEOINFOHEADER));
    EXPECT_EQ(caps.MinOutputSize.cx, 640);
    EXPECT_EQ(caps.MaxOutputSize.cx, 1920);
    EXPECT_EQ(caps.OutputGranularityX, 8);
    // GetStreamCaps hands over an allocated media type that the caller must free, here before the
    // pointer is used for the next record.
    DeleteMediaType(type);
    ASSERT_EQ(config->GetStreamCaps(1, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    EXPECT_EQ(caps.MinOutputSize.cx, 0);
    DeleteMediaType(type);
    // Two types have the indexes 0 and 1. The first index past the end answers S_FALSE, which is a
    // success code, so a loop that tests with SUCCEEDED would not stop here.
    EXPECT_EQ(config->GetStreamCaps(2, &type, reinterpret_cast<BYTE*>(&caps)), S_FALSE);

    // A size inside the range on the step is taken; one off the step is refused.
    MediaType wanted = MakeVideoType(PixelFormat::NV12, 648, 720, 333333);
    // 648 is 640 plus one step of 8, while the 650 tried next is 10 above the minimum and lies
    // between two steps.
    EXPECT_EQ(config->SetFormat(&wanted.Mutable()), S_OK);
    MediaType offStep = MakeVideoType(PixelFormat::NV12, 650, 720, 333333);
    EXPECT_EQ(config->SetFormat(&offStep.Mutable()), VFW_E_INVALIDMEDIATYPE);
    // The refused call must leave the earlier format standing, so the width read back is 648.
    ASSERT_EQ(config->GetFormat(&type), S_OK);
    EXPECT_EQ(BitmapHeaderOfType(*type)->biWidth, 648);
    DeleteMediaType(type);
}

TEST_F(SyntheticDeviceTest, PinsWithoutRecordsOrFormatsAnswerNotImplemented) {
    test::CameraSpec spec = Camera(PixelFormat::YUY2, 640, 480);
    spec.capsImplemented = false;
    spec.getFormatImplemented = false;
    spec.pinPropertySet = false;
    test::AddCamera(spec);
    ComPtr<IPin> pin = PinNamed(BindDevice(CLSID_VideoInputDeviceCategory).Get(), L"Capture");
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(pin.As(&config), S_OK);
    int count = 0;
    int size = 0;
    EXPECT_EQ(config->GetNumberOfCapabilities(&count, &size), E_NOTIMPL);
    AM_MEDIA_TYPE* type = nullptr;
    EXPECT_EQ(config->GetFormat(&type), E_NOTIMPL);
    ComPtr<IKsPropertySet> properties;
    // With the property set switched off, the pin does not offer the interface at all, unlike the
    // two calls above, which exist but answer E_NOTIMPL.
    EXPECT_EQ(pin.As(&properties), E_NOINTERFACE);
}

// A camera connected straight to a recording sink in a graph, streaming on the manual clock.
struct StreamingGraph {
    Graph graph;
    ComPtr<IBaseFilter> camera;
    ComPtr<RecordingSink> sink;

    // Both filters go into the graph before they are connected, since a filter graph connects pins
    // of filters it holds. The category and pin name are parameters, so the microphone test uses
    // this too, with its device in `camera`.
    StreamingGraph(const GUID& category, const wchar_t* pin, const GUID& subtype) {
        camera = BindDevice(category);
        sink = RecordingSink::Make(SubtypeIs(subtype));
        graph.graph->AddFilter(camera.Get(), L"Device");
        graph.graph->AddFilter(sink->AsFilter(), L"Sink");
        connected = graph.graph->ConnectDirect(PinNamed(camera.Get(), pin).Get(), sink->Input(), nullptr);
    }
    // Holds the result of ConnectDirect, for the test to assert before it runs the graph.
    HRESULT connected = E_FAIL;
};

TEST_F(SyntheticDeviceTest, CameraStreamsNumberedBarsPacedByTheClock) {
    // Declared before the graph, so it is destroyed after it: the stream is torn down while the
    // manual clock is still in place.
    win::ScopedManualClock clock;
    auto device = test::AddCamera(Camera(PixelFormat::NV12, 1280, 720));
    StreamingGraph streaming(CLSID_VideoInputDeviceCategory, L"Capture", MEDIASUBTYPE_NV12);
    ASSERT_EQ(streaming.connected, S_OK);
    ASSERT_EQ(streaming.graph.control->Run(), S_OK);
    // Frame 0 is due at time 0 and comes without moving the clock. Waiting for it makes sure the
    // stream is under way before time jumps.
    ASSERT_TRUE(streaming.sink->WaitFor(1));
    clock->Advance(100);  // due at 0, 33, 66 and 99 ms
    ASSERT_TRUE(streaming.sink->WaitFor(4));
    streaming.graph.control->Stop();
    const size_t delivered = streaming.sink->Count();
    // About 30 more frames would fall due in this second if the stream were still alive.
    clock->Advance(1000);
    EXPECT_EQ(streaming.sink->Count(), delivered);  // Stop returned: nothing more arrives
    EXPECT_EQ(device->Delivered(test::Stream::kVideo), delivered);

    const auto samples = streaming.sink->Samples();
    ASSERT_EQ(samples.size(), 4u);
    const size_t luma = 1280 * 720;
    for (size_t n = 0; n < samples.size(); ++n) {
        const auto& frame = samples[n].data;
        // NV12 has one luma byte per pixel and half as many chroma bytes: 921600 + 460800 =
        // 1382400.
        ASSERT_EQ(frame.size(), luma * 3 / 2);
        EXPECT_EQ(TestPattern::FrameNumber(frame.data()), n);
        EXPECT_EQ(samples[n].timeResult, S_OK);
        // Times count units of 100 ns, so 333333 is one frame at 30 fps. Frame 3 runs from 999999
        // to 1333332, and each frame starts where the last one stopped.
        EXPECT_EQ(samples[n].start, static_cast<REFERENCE_TIME>(n) * 333333);
        EXPECT_EQ(samples[n].stop, static_cast<REFERENCE_TIME>(n + 1) * 333333);
        // Row 2: white bar, black bar in the luma plane; neutral chroma for white in the interleaved plane.
        EXPECT_EQ(frame[2 * 1280 + 10], 235);
        EXPECT_EQ(frame[2 * 1280 + 1270], 16);
        // The chroma plane begins right after the luma. Bytes 10 and 11 of its first row are the U
        // and V shared by pixels 10 and 11, which lie in the white bar.
        EXPECT_EQ(frame[luma + 10], 128);
        EXPECT_EQ(frame[luma + 11], 128);
    }
}

TEST_F(SyntheticDeviceTest, ScriptedRunFailureStartsNothing) {
    win::ScopedManualClock clock;
    auto device = test::AddCamera(Camera(PixelFormat::YUY2, 320, 240));
    device->ScriptRunResult(kDeviceInUse);
    StreamingGraph streaming(CLSID_VideoInputDeviceCategory, L"Capture", MEDIASUBTYPE_YUY2);
    ASSERT_EQ(streaming.connected, S_OK);
    EXPECT_EQ(streaming.graph.control->Run(), kDeviceInUse);
    // Starts at a value that is no filter state, so a GetState that wrote nothing could not pass
    // for State_Stopped, which is 0.
    OAFilterState state = -1;
    streaming.graph.control->GetState(0, &state);
    EXPECT_EQ(state, State_Stopped);
    clock->Advance(1000);
    EXPECT_EQ(device->Delivered(test::Stream::kVideo), 0u);
}

TEST_F(SyntheticDeviceTest, UnpluggedCameraStopsDelivering) {
    win::ScopedManualClock clock;
    auto device = test::AddCamera(Camera(PixelFormat::YUY2, 320, 240));
    StreamingGraph streaming(CLSID_VideoInputDeviceCategory, L"Capture", MEDIASUBTYPE_YUY2);
    ASSERT_EQ(streaming.graph.control->Run(), S_OK);
    ASSERT_TRUE(streaming.sink->WaitFor(1));
    // Frame 0 has arrived and the next is not yet due. The second that follows would bring about
    // 30 frames, and none may reach the sink.
    device->Unplug();
    clock->Advance(1000);
    streaming.graph.control->Stop();
    EXPECT_EQ(streaming.sink->Count(), 1u);
}

TEST_F(SyntheticDeviceTest, ScriptedSamplesLoseTimesOrData) {
    win::ScopedManualClock clock;
    auto device = test::AddCamera(Camera(PixelFormat::YUY2, 320, 240));
    // Quirks are used up one per sample in this order, and later samples are normal again. They
    // are scripted before the graph runs so that the first one meets frame 0.
    device->ScriptSamples(test::Stream::kVideo,
                          {test::SampleQuirk::kNoTime, test::SampleQuirk::kStartOnly, test::SampleQuirk::kEmpty});
    StreamingGraph streaming(CLSID_VideoInputDeviceCategory, L"Capture", MEDIASUBTYPE_YUY2);
    ASSERT_EQ(streaming.graph.control->Run(), S_OK);
    clock->Advance(100);
    ASSERT_TRUE(streaming.sink->WaitFor(4));
    const auto samples = streaming.sink->Samples();
    EXPECT_EQ(samples[0].timeResult, VFW_E_SAMPLE_TIME_NOT_SET);
    // A success code: the start time is valid and just the stop time is missing, hence the check
    // of the start on the next line.
    EXPECT_EQ(samples[1].timeResult, VFW_S_NO_STOP_TIME);
    EXPECT_EQ(samples[1].start, 333333);
    EXPECT_TRUE(samples[2].data.empty());
    EXPECT_EQ(samples[3].timeResult, S_OK);
    // The fourth sample is past the script and complete again: YUY2 takes 2 bytes per pixel, so
    // 153600 bytes.
    EXPECT_EQ(samples[3].data.size(), 320u * 240 * 2);
}

TEST_F(SyntheticDeviceTest, FormatChangeIsAnnouncedAndCarriedByTheNextSample) {
    win::ScopedManualClock clock;
    auto device = test::AddCamera(Camera(PixelFormat::YUY2, 640, 480));
    StreamingGraph streaming(CLSID_VideoInputDeviceCategory, L"Capture", MEDIASUBTYPE_YUY2);
    ASSERT_EQ(streaming.graph.control->Run(), S_OK);
    ASSERT_TRUE(streaming.sink->WaitFor(1));
    device->ChangeFormat(test::VideoTypeSpec{PixelFormat::YUY2, 320, 240});
    // Passes the 33 ms mark but not the one at 66 ms, so exactly one more frame falls due, the
    // first in the new size.
    clock->Advance(40);
    ASSERT_TRUE(streaming.sink->WaitFor(2));
    const auto samples = streaming.sink->Samples();
    // The sample that changes the format carries the new type; one that keeps the format carries
    // none.
    EXPECT_FALSE(samples[0].newType);
    ASSERT_TRUE(samples[1].newType);
    EXPECT_EQ(BitmapHeaderOfType(samples[1].newType->Get())->biWidth, 320);
    EXPECT_EQ(samples[1].data.size(), 320u * 240 * 2);
}

TEST_F(SyntheticDeviceTest, H264AccessUnitsSpanThreeSamplesTimedOnce) {
    win::ScopedManualClock clock;
    test::AddCamera(Camera(PixelFormat::H264, 320, 240));
    StreamingGraph streaming(CLSID_VideoInputDeviceCategory, L"Capture", MEDIASUBTYPE_H264);
    ASSERT_EQ(streaming.graph.control->Run(), S_OK);
    clock->Advance(40);
    // Units fall due at 0 and 33 ms within the 40 ms, and each comes as three samples, which makes
    // 6.
    ASSERT_TRUE(streaming.sink->WaitFor(6));
    const auto samples = streaming.sink->Samples();
    EXPECT_EQ(samples[0].timeResult, S_OK);
    EXPECT_EQ(samples[1].timeResult, VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(samples[2].timeResult, VFW_E_SAMPLE_TIME_NOT_SET);
    // Sample 3 opens the second unit and so has a time again, one frame interval after the first.
    EXPECT_EQ(samples[3].start, 333333);
    // Annex B: the unit starts with a start code.
    ASSERT_GE(samples[0].data.size(), 4u);
    EXPECT_EQ(samples[0].data[0], 0);
    EXPECT_EQ(samples[0].data[1], 0);
}

TEST_F(SyntheticDeviceTest, MicrophoneDeliversToneInPacketsOfTheSuggestedBuffer) {
    win::ScopedManualClock clock;
    test::MicrophoneSpec spec = Microphone(L"Tone", L"tone-path");
    spec.pin.types[0].minSampleRate = 8000;
    spec.pin.types[0].maxSampleRate = 48000;
    auto device = test::AddMicrophone(spec);
    StreamingGraph streaming(CLSID_AudioInputDeviceCategory, L"Capture", MEDIASUBTYPE_PCM);
    // Suggestions are taken before connecting: disconnect and connect again with one.
    streaming.graph.graph->Disconnect(streaming.sink->Input());
    ComPtr<IPin> pin = PinNamed(streaming.camera.Get(), L"Capture");
    // Disconnect breaks one end of a connection, so it is called for the sink's pin and for the
    // device's pin.
    streaming.graph.graph->Disconnect(pin.Get());
    ComPtr<IAMBufferNegotiation> negotiation;
    ASSERT_EQ(pin.As(&negotiation), S_OK);
    // -1 leaves a value to the allocator. 1920 bytes are 480 frames of 4 bytes (two 16-bit
    // channels), which is 10 ms at 48000 Hz.
    const ALLOCATOR_PROPERTIES tenMs{-1, 1920, -1, -1};
    ASSERT_EQ(negotiation->SuggestAllocatorProperties(&tenMs), S_OK);
    ASSERT_EQ(streaming.graph.graph->ConnectDirect(pin.Get(), streaming.sink->Input(), nullptr), S_OK);
    EXPECT_EQ(device->SuggestedAudioBuffer()->cbBuffer, 1920);

    ASSERT_EQ(streaming.graph.control->Run(), S_OK);
    // Packets of 10 ms are due at 0, 10 and 20 ms, so 25 ms brings three; the third starts at
    // 200000 units of 100 ns.
    clock->Advance(25);
    ASSERT_TRUE(streaming.sink->WaitFor(3));
    const auto samples = streaming.sink->Samples();
    EXPECT_EQ(samples[0].data.size(), 1920u);
    EXPECT_EQ(samples[2].start, 200000);
    int16_t first[4];
    // Byte 40 is the start of frame 10. Looking past the beginning avoids the point where a sine
    // may be zero, and the four values are left and right of two frames.
    std::memcpy(first, samples[0].data.data() + 40, sizeof(first));
    EXPECT_NE(first[0], 0);         // a tone, not silence
    EXPECT_EQ(first[0], first[1]);  // the same on both channels
}

}  // namespace
}  // namespace dshow
