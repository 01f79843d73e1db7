// The machine's microphones and speaker in the DirectShow stand-in, over a private PulseAudio server: a source is a
// microphone that records at the format set on its pin, ends its stream when the server removes it, and the audio
// renderer plays what it is given on the default speaker (the device self-test's playback).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "DShowTestSupport.h"
#include "RecordingSink.h"
#include "audio/AudioClient.h"
#include "audio/CaptureClient.h"
#include "audio/DeviceEnumerator.h"
#include "audio/SoundServer.h"
#include "audio/WideText.h"
#include "dshow/Guids.h"
#include "dshow/IAMStreamConfig.h"
#include "dshow/IPropertyBag.h"
#include "dshow/TestDevices.h"
#include "support/PulseAudioServer.h"

namespace dshow {
namespace {

using testing::Graph;
using testing::Monikers;
using testing::PinNamed;
using testing::RecordingSink;

constexpr char kSine[] = "vk_sine";
constexpr int kSineHz = 1000;

class ServerMicrophoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Ok()) << server_.Log();
        sineModule_ = server_.AddSineSource(kSine, kSineHz);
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

std::wstring ReadBag(IMoniker* moniker, const wchar_t* name) {
    ComPtr<IPropertyBag> bag;
    VARIANT value;
    if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IPropertyBag::Iid(), bag.PutVoid()))) {
        bag->Read(name, &value, nullptr);
    }
    return value.bstrVal;
}

// The first channel of 16-bit samples.
std::vector<float> FirstChannel(const std::vector<uint8_t>& bytes, int channels) {
    std::vector<float> samples;
    const auto* values = reinterpret_cast<const int16_t*>(bytes.data());
    for (size_t i = 0; i + channels <= bytes.size() / 2; i += channels) samples.push_back(values[i] / 32768.0f);
    return samples;
}

double Frequency(const std::vector<float>& samples, int rate) {
    int crossings = 0;
    size_t first = 0;
    size_t last = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (crossings++ == 0) first = i;
            last = i;
        }
    }
    return crossings < 2 ? 0 : (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
}

// The server's microphone bound, its pin set to 16-bit PCM of `channels` at `rate`.
struct MicrophoneGraph {
    Graph graph;
    ComPtr<IBaseFilter> microphone;
    ComPtr<IPin> pin;
    HRESULT configured = E_FAIL;

    MicrophoneGraph(int rate, int channels) {
        auto monikers = Monikers(CLSID_AudioInputDeviceCategory);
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
    EXPECT_EQ(ReadBag(monikers[1].Get(), L"DevicePath"), L"vk_sine");
    EXPECT_FALSE(ReadBag(monikers[1].Get(), L"FriendlyName").empty());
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
    EXPECT_NEAR(Frequency(FirstChannel(samples[1].data, 2), 44100), kSineHz, kSineHz * 0.02);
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
    for (int i = 0; i < 500 && !Monikers(CLSID_AudioInputDeviceCategory).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(Monikers(CLSID_AudioInputDeviceCategory).empty());
    EXPECT_EQ(streaming.graph.control->Stop(), S_OK);
    EXPECT_EQ(streaming.graph.control->Run(), VFW_E_NOT_FOUND);  // the source is gone
}

TEST_F(ServerMicrophoneTest, AudioRendererPlaysOnTheDefaultSpeaker) {
    ASSERT_GE(server_.AddNullSink("vk_speakers", "Speakers"), 0);
    ASSERT_TRUE(server_.Command({"set-default-sink", "vk_speakers"}));
    for (int i = 0; i < 500; ++i) {
        std::shared_ptr<audio::PulseConnection> connection = audio::SoundServer::Connection();
        const auto sink = connection ? connection->Default(audio::DataFlow::Render) : std::nullopt;
        if (sink && sink->id == "vk_speakers") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // What the speaker plays, through its loopback.
    std::shared_ptr<audio::DeviceEnumerator> enumerator;
    ASSERT_EQ(audio::DeviceEnumerator::Create(&enumerator), win::S_OK);
    std::shared_ptr<audio::MMDevice> speakers;
    ASSERT_EQ(enumerator->GetDevice(audio::WidenText("vk_speakers"), &speakers), win::S_OK);
    std::shared_ptr<audio::AudioClient> loopback;
    ASSERT_EQ(speakers->Activate(&loopback), win::S_OK);
    audio::WAVEFORMATEXTENSIBLE mix;
    ASSERT_EQ(loopback->GetMixFormat(&mix), win::S_OK);
    ASSERT_EQ(loopback->Initialize(audio::AUDCLNT_SHAREMODE_SHARED, audio::AUDCLNT_STREAMFLAGS_LOOPBACK, 10'000'000, 0,
                                   &mix.Format),
              win::S_OK);
    std::shared_ptr<audio::CaptureClient> capture;
    ASSERT_EQ(loopback->GetCaptureClient(&capture), win::S_OK);
    ASSERT_EQ(loopback->Start(), win::S_OK);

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

    std::vector<float> heard;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (heard.size() < 24000 && std::chrono::steady_clock::now() < deadline) {
        uint8_t* data = nullptr;
        uint32_t frames = 0;
        uint32_t flags = 0;
        if (capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr) != win::S_OK) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const auto* values = reinterpret_cast<const float*>(data);
        for (uint32_t frame = 0; frame < frames; ++frame) {
            const float value = values[size_t{frame} * mix.Format.nChannels];
            if (heard.empty() && std::fabs(value) < 0.01f) continue;
            heard.push_back(value);
        }
        capture->ReleaseBuffer(frames);
    }
    playing.graph.control->Stop();
    ASSERT_GE(heard.size(), 24000u);
    EXPECT_NEAR(Frequency(heard, static_cast<int>(mix.Format.nSamplesPerSec)), kSineHz, kSineHz * 0.02);
}

}  // namespace
}  // namespace dshow
