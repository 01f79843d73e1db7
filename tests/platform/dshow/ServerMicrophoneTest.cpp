// The machine's microphones and speaker in the DirectShow stand-in, over a private PulseAudio server: a source is a
// microphone that records at the format set on its pin, ends its stream when the server removes it, and the audio
// renderer plays what it is given on the default speaker (the device self-test's playback).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "DShowTestSupport.h"
#include "EndpointCapture.h"
#include "RecordingSink.h"
#include "audio/SoundServer.h"
#include "dshow/Guids.h"
#include "dshow/IAMStreamConfig.h"
#include "dshow/IPropertyBag.h"
#include "dshow/TestDevices.h"
#include "support/PollUntil.h"
#include "support/PulseAudioServer.h"
#include "support/ToneFrequency.h"

namespace dshow {
namespace {

using testing::Graph;
using testing::Monikers;
using testing::PinNamed;
using testing::RecordingSink;

// Runs capture and playback graphs against a PulseAudio server of the test's own, whose sine
// source stands as the machine's microphone. The fixture starts the server, loads the source and
// points the sound code at that address. MicrophoneGraph then binds the one microphone and sets
// its pin's format, and a test connects the pin to a recording sink or to the audio renderer. The
// known 1000 Hz pitch is the measure: a wrong rate or channel layout on the way would shift what
// the sink or the speaker's loopback hears.
constexpr char kSine[] = "vk_sine";
constexpr int kSineHz = 1000;

class ServerMicrophoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Ok()) << server_.Log();
        sineModule_ = server_.AddSineSource(kSine, kSineHz);
        // The module index is kept because unloading that module is how a test later takes the
        // microphone away; a negative index means the load failed.
        ASSERT_GE(sineModule_, 0);
        test::ResetAll();
        audio::test::UseSoundServer(server_.Address());
    }
    void TearDown() override {
        test::ResetAll();
        audio::test::ResetSoundServer();
    }

    vktest::PulseAudioServer server_;
    int sineModule_ = -1;
};

// The first channel of 16-bit samples.
std::vector<float> FirstChannel(const std::vector<uint8_t>& bytes, int channels) {
    std::vector<float> samples;
    const auto* values = reinterpret_cast<const int16_t*>(bytes.data());
    // Steps over whole frames and drops an incomplete last one. With 2 channels, 88200 bytes are
    // 44100 values and give 22050 samples, taken from indexes 0, 2, 4 and so on.
    for (size_t i = 0; i + channels <= bytes.size() / 2; i += channels) samples.push_back(values[i] / 32768.0f);
    return samples;
}

// The server's microphone bound, its pin set to 16-bit PCM of `channels` at `rate`.
struct MicrophoneGraph {
    Graph graph;
    ComPtr<IBaseFilter> microphone;
    ComPtr<IPin> pin;
    HRESULT configured = E_FAIL;

    MicrophoneGraph(int rate, int channels) {
        auto monikers = Monikers(CLSID_AudioInputDeviceCategory);
        // Needs exactly one microphone in the category. Otherwise `configured` stays E_FAIL, so a
        // test must assert it before using the pin, which is then null.
        if (monikers.size() != 1) return;
        monikers[0]->BindToObject(nullptr, nullptr, IBaseFilter::Iid(), microphone.PutVoid());
        pin = PinNamed(microphone.Get(), L"Capture");
        ComPtr<IAMStreamConfig> config;
        pin.As(&config);
        MediaType type = MakeAudioType(16, false, rate, channels);
        configured = config->SetFormat(&type.Mutable());
        graph.graph->AddFilter(microphone.Get(), L"Microphone");
    }
};

TEST_F(ServerMicrophoneTest, SourceIsAMicrophoneRecordingAtThePinsFormat) {
    test::MicrophoneSpec synthetic;
    synthetic.name = L"Synthetic";
    test::AddMicrophone(synthetic);
    auto monikers = Monikers(CLSID_AudioInputDeviceCategory);
    ASSERT_EQ(monikers.size(), 2u);
    EXPECT_EQ(testing::ReadBag(monikers[1].Get(), L"DevicePath"), L"vk_sine");
    EXPECT_FALSE(testing::ReadBag(monikers[1].Get(), L"FriendlyName").empty());
    // Takes the synthetic microphone away again, since MicrophoneGraph gives up when two are
    // listed.
    test::ResetAll();

    MicrophoneGraph streaming(44100, 2);
    ASSERT_EQ(streaming.configured, S_OK);
    auto sink = RecordingSink::Make(testing::SubtypeIs(MEDIASUBTYPE_PCM));
    streaming.graph.graph->AddFilter(sink->AsFilter(), L"Sink");
    ASSERT_EQ(streaming.graph.graph->ConnectDirect(streaming.pin.Get(), sink->Input(), nullptr), S_OK);
    ASSERT_EQ(streaming.graph.control->Run(), S_OK);
    ASSERT_TRUE(sink->WaitFor(2));
    streaming.graph.control->Stop();
    const auto samples = sink->Samples();
    // Packets of the allocator's buffer (500 ms), each following the one before.
    EXPECT_EQ(samples[0].data.size(), 44100u * 4 / 2);
    EXPECT_EQ(samples[0].start, 0);
    EXPECT_EQ(samples[1].start, samples[0].stop);
    // The tolerance is 2 %, so 980 to 1020 Hz pass. Taking stereo data for mono or mistaking the
    // rate would land far outside.
    EXPECT_NEAR(vktest::ToneFrequency(FirstChannel(samples[1].data, 2), 44100), kSineHz, kSineHz * 0.02);
}

TEST_F(ServerMicrophoneTest, SourceTheServerRemovesEndsItsStream) {
    MicrophoneGraph streaming(48000, 1);
    ASSERT_EQ(streaming.configured, S_OK);
    auto sink = RecordingSink::Make(testing::SubtypeIs(MEDIASUBTYPE_PCM));
    streaming.graph.graph->AddFilter(sink->AsFilter(), L"Sink");
    ASSERT_EQ(streaming.graph.graph->ConnectDirect(streaming.pin.Get(), sink->Input(), nullptr), S_OK);
    ASSERT_EQ(streaming.graph.control->Run(), S_OK);
    ASSERT_TRUE(sink->WaitFor(1));
    ASSERT_TRUE(server_.UnloadModule(sineModule_));
    // The removal reaches the device list some time after the unload, so this polls for up to 5 s;
    // the expectation below then reports a timeout as a failure.
    vktest::PollUntil([] { return Monikers(CLSID_AudioInputDeviceCategory).empty(); }, 5'000);
    EXPECT_TRUE(Monikers(CLSID_AudioInputDeviceCategory).empty());
    EXPECT_EQ(streaming.graph.control->Stop(), S_OK);
    EXPECT_EQ(streaming.graph.control->Run(), VFW_E_NOT_FOUND);  // the source is gone
}

TEST_F(ServerMicrophoneTest, AudioRendererPlaysOnTheDefaultSpeaker) {
    ASSERT_GE(server_.AddNullSink("vk_speakers", "Speakers"), 0);
    ASSERT_TRUE(server_.Command({"set-default-sink", "vk_speakers"}));
    vktest::PollUntil(
        [] {
            std::shared_ptr<audio::PulseConnection> connection = audio::SoundServer::Connection();
            const auto sink = connection ? connection->Default(audio::DataFlow::Render) : std::nullopt;
            return sink && sink->id == "vk_speakers";
        },
        5'000);
    // What the speaker plays, through its loopback.
    audio_test::EndpointCapture loopback;
    // Opened before the graph runs, so the capture is already in place when the first sound is
    // played.
    ASSERT_EQ(loopback.Open("vk_speakers", true), win::S_OK);

    // A null sink brings a monitor source of its own. That `configured` is S_OK here also shows
    // the monitor is not listed as a second microphone.
    MicrophoneGraph playing(48000, 2);
    ASSERT_EQ(playing.configured, S_OK);
    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(
        CoCreateInstance(CLSID_AudioRender, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::Iid(), renderer.PutVoid()),
        S_OK);
    playing.graph.graph->AddFilter(renderer.Get(), L"Renderer");
    ASSERT_EQ(playing.graph.graph->ConnectDirect(
                  playing.pin.Get(), PinNamed(renderer.Get(), L"Audio Input pin (rendered)").Get(), nullptr),
              S_OK);
    ASSERT_EQ(playing.graph.control->Run(), S_OK);

    // Read while the graph still runs, because after Stop the renderer is given no more sound to
    // play.
    const std::vector<float> heard = loopback.Read(24000);
    playing.graph.control->Stop();
    ASSERT_EQ(heard.size(), 24000u);
    // Measured at the loopback's own rate, which the speaker decides and which need not be the
    // pin's 48000.
    EXPECT_NEAR(vktest::ToneFrequency(heard, loopback.Format().nSamplesPerSec), kSineHz, kSineHz * 0.02);
}

}  // namespace
}  // namespace dshow
