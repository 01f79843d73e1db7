// The machine's own camera and microphone, where it has them (label `device`, not run in CI): the camera is listed
// on both roads under one id and streams frames; the default microphone is listed on both roads and records sound.
// Each case is skipped on a machine without the device.
#include <gtest/gtest.h>

#include "DShowTestSupport.h"
#include "EndpointCapture.h"
#include "RecordingSink.h"
#include "ZegoFixture.h"
#include "audio/AudioEndpoints.h"
#include "base/TextConv.h"
#include "dshow/Guids.h"
#include "dshow/IAMStreamConfig.h"
#include "dshow/V4l2Cameras.h"
#include "win/MachineDevices.h"

namespace {

using MachineDeviceTest = zego_test::ZegoFixture;

// Takes over the list and frees it before returning, so the caller must not touch it afterwards.
// The ids are compared first because they are read out of the list's own entries. With a count of
// 0 no entry is read and the answer is false.
bool ListedOnVendorRoad(ZEGO::AV::DeviceInfo* list, int count, const std::string& id) {
    bool found = false;
    for (int i = 0; i < count; ++i) found = found || id == list[i].deviceId;
    ZEGO::LIVEROOM::FreeDeviceList(list);
    return found;
}

TEST_F(MachineDeviceTest, CameraIsListedOnBothRoadsAndStreamsFrames) {
    ASSERT_TRUE(win::MachineDevicesEnabled());
    const std::vector<dshow::MachineCamera> cameras = dshow::V4l2Cameras::Cameras();
    if (cameras.empty()) GTEST_SKIP() << "this machine has no camera";
    const dshow::MachineCamera& camera = cameras.front();
    int count = 0;
    EXPECT_TRUE(ListedOnVendorRoad(ZEGO::LIVEROOM::GetVideoDeviceList(count), count, camera.id));

    using namespace dshow;
    ComPtr<IBaseFilter> filter;
    // Looks for the moniker whose DevicePath equals the camera's id widened from UTF-8, which
    // shows that DirectShow lists the camera under the same id. Without a match the filter stays
    // null and the assertion after the loop stops the test.
    for (const ComPtr<IMoniker>& moniker : dshow::testing::Monikers(CLSID_VideoInputDeviceCategory)) {
        if (dshow::testing::ReadBag(moniker.Get(), L"DevicePath") != base::Utf8ToWide(camera.id)) continue;
        ASSERT_EQ(moniker->BindToObject(nullptr, nullptr, IBaseFilter::Iid(), filter.PutVoid()), S_OK);
    }
    ASSERT_TRUE(filter);
    ComPtr<IPin> pin = dshow::testing::PinNamed(filter.Get(), L"Capture");
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(pin.As(&config), S_OK);
    AM_MEDIA_TYPE* type = nullptr;
    ASSERT_EQ(config->GetFormat(&type), S_OK);
    // The format is copied before the block from GetFormat is released, because it is used again
    // for SetFormat and for the sink.
    MediaType first(*type);
    DeleteMediaType(type);
    // Setting the format the camera itself reported, and a sink that takes just that subtype,
    // leaves nothing to negotiate.
    ASSERT_EQ(config->SetFormat(&first.Mutable()), S_OK);
    auto sink = dshow::testing::RecordingSink::Make(dshow::testing::SubtypeIs(first.Get().subtype));
    dshow::testing::Graph graph;
    graph.graph->AddFilter(filter.Get(), L"Camera");
    graph.graph->AddFilter(sink->AsFilter(), L"Sink");
    // ConnectDirect puts no converter in between, so the samples come straight from the camera's
    // pin.
    ASSERT_EQ(graph.graph->ConnectDirect(pin.Get(), sink->Input(), nullptr), S_OK);
    ASSERT_EQ(graph.control->Run(), S_OK);
    EXPECT_TRUE(sink->WaitFor(10, 10'000));
    // The graph is stopped before the samples are read, so none arrive during the check.
    graph.control->Stop();
    for (const dshow::testing::ReceivedSample& sample : sink->Samples()) EXPECT_FALSE(sample.data.empty());
}

TEST_F(MachineDeviceTest, DefaultMicrophoneIsListedOnBothRoadsAndRecords) {
    const std::optional<audio::EndpointState> microphone =
        audio::AudioEndpoints::Default(audio::DataFlow::Capture, audio::Role::Communications);
    // Having a default endpoint is not enough: it must also be marked as the machine's own.
    if (!microphone || !microphone->machine) GTEST_SKIP() << "this machine has no sound server with a microphone";
    int count = 0;
    EXPECT_TRUE(ListedOnVendorRoad(ZEGO::LIVEROOM::GetAudioDeviceList(ZEGO::AV::kAudioDeviceInput, count), count,
                                   microphone->spec.id));

    audio_test::EndpointCapture capture;
    ASSERT_EQ(capture.Open(microphone->spec.id, false), win::S_OK);
    // Half a second counted in samples per channel: at 48000 per second that is 24000, and the
    // read must return exactly that many.
    const size_t halfSecond = capture.Format().nSamplesPerSec / 2;
    EXPECT_EQ(capture.Read(halfSecond, false).size(), halfSecond);
    capture.Client().Stop();
}

}  // namespace
