// The machine's endpoints over a private PulseAudio server: listing and defaults, capture of a sine source in the
// mix format and through waveIn in another format, playback read back through a sink's monitor, endpoints removed
// with their modules, volume and mute, and a missing server.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <thread>

#include "EndpointCapture.h"
#include "WaveInNotifyThread.h"
#include "audio/AudioClient.h"
#include "audio/AudioEndpoints.h"
#include "audio/CaptureClient.h"
#include "audio/DeviceEnumerator.h"
#include "audio/DirectSound.h"
#include "audio/RenderClient.h"
#include "audio/SoundServer.h"
#include "audio/WaveIn.h"
#include "audio/WideText.h"
#include "support/PollUntil.h"
#include "support/PulseAudioServer.h"
#include "support/TempDir.h"
#include "support/ToneFrequency.h"
#include "win/Clock.h"
#include "win/MachineDevices.h"

namespace {

using audio::DataFlow;
using audio_test::EndpointCapture;

// Runs the audio layer against a real PulseAudio server started for each test. The fixture loads a
// sine source and a null sink, then points the audio layer at the server's address; tests reach
// both by their PulseAudio names, which serve as endpoint ids. Sound is checked by its measured
// frequency, not sample by sample. Server notices arrive on another thread, so changes made on the
// server's side are waited for with Eventually or a condition variable. The last test runs without
// the fixture because it needs an address where no server listens.
constexpr char kSine[] = "vk_sine";
constexpr char kSpeakers[] = "vk_speakers";
// Not ASCII, so the friendly name check also covers the conversion to wide text and back.
constexpr char kSpeakersName[] = "测试扬声器";
constexpr int kSineHz = 1000;

class SoundServerTest : public ::testing::Test {
protected:
    // The source and sink are loaded before the audio layer is pointed at the server, so they are
    // already there when it connects.
    void SetUp() override {
        ASSERT_TRUE(server_.Ok()) << server_.Log();
        sineModule_ = server_.AddSineSource(kSine, kSineHz);
        ASSERT_GE(sineModule_, 0);
        ASSERT_GE(server_.AddNullSink(kSpeakers, kSpeakersName), 0);
        audio::test::Reset();
        audio::test::UseSoundServer(server_.Address());
    }
    // Runs before the server member is destroyed, so the audio layer lets go of the server while
    // it still exists.
    void TearDown() override {
        audio::test::ResetSoundServer();
        audio::test::Reset();
    }

    vktest::PulseAudioServer server_;
    // Module index of the sine source, kept so that a test can unload it; -1 until it is loaded.
    int sineModule_ = -1;
};

// Null when the enumerator or the lookup fails, which lets a test assert that an endpoint no
// longer exists.
std::shared_ptr<audio::MMDevice> Device(const std::string& id) {
    std::shared_ptr<audio::DeviceEnumerator> enumerator;
    std::shared_ptr<audio::MMDevice> device;
    if (win::FAILED(audio::DeviceEnumerator::Create(&enumerator))) return nullptr;
    if (win::FAILED(enumerator->GetDevice(audio::WidenText(id), &device))) return nullptr;
    return device;
}

// Waits (real time, at most 10 s) until `done` holds: the server's notices come on its own thread.
template <class Done>
bool Eventually(Done done) {
    return vktest::PollUntil(done, 10'000);
}

std::vector<std::string> Ids(const std::vector<audio::EndpointState>& endpoints) {
    std::vector<std::string> ids;
    for (const audio::EndpointState& e : endpoints) ids.push_back(e.spec.id);
    return ids;
}

TEST_F(SoundServerTest, SourcesAndSinksAreEndpointsBesideTheSyntheticOnes) {
    audio::test::AddEndpoint({"synthetic-mic", "Synthetic", DataFlow::Capture, "Synthetic"});
    // The order matters: synthetic endpoints come first, then those of the server.
    EXPECT_EQ(Ids(audio::AudioEndpoints::Active(DataFlow::Capture)),
              (std::vector<std::string>{"synthetic-mic", kSine}));
    const std::vector<audio::EndpointState> sinks = audio::AudioEndpoints::Active(DataFlow::Render);
    ASSERT_EQ(Ids(sinks), std::vector<std::string>{kSpeakers});
    EXPECT_EQ(sinks[0].spec.name, kSpeakersName);
    // PulseAudio gives every sink a monitor source named after it; this is where the loopback of a
    // sink is recorded.
    EXPECT_EQ(sinks[0].monitor, std::string(kSpeakers) + ".monitor");
    EXPECT_TRUE(sinks[0].machine);

    const std::optional<audio::EndpointState> sine = audio::AudioEndpoints::Find(kSine);
    ASSERT_TRUE(sine);
    EXPECT_EQ(sine->mix.channels, 1);
    EXPECT_EQ(sine->mix.sampleRate, 48000u);
    // 0x4 is front centre, the usual speaker position for mono.
    EXPECT_EQ(sine->mix.channelMask, 0x4u);
    std::shared_ptr<audio::MMDevice> device = Device(kSpeakers);
    ASSERT_TRUE(device);
    std::shared_ptr<audio::PropertyStore> store;
    ASSERT_EQ(device->OpenPropertyStore(audio::STGM_READ, &store), win::S_OK);
    std::wstring name;
    store->GetValue(audio::PKEY_Device_FriendlyName, &name);
    EXPECT_EQ(audio::NarrowText(name), kSpeakersName);

    // Each source is a waveIn device too, after the synthetic ones.
    ASSERT_EQ(audio::waveInGetNumDevs(), 2u);

    // The server's defaults, followed as they change; a synthetic default wins.
    ASSERT_GE(server_.AddNullSink("vk_other", "Other"), 0);
    ASSERT_TRUE(server_.Command({"set-default-sink", "vk_other"}));
    // The command returns before the notice has reached the audio layer, so the new default is
    // polled for.
    EXPECT_TRUE(Eventually([] {
        const std::optional<audio::EndpointState> sink =
            audio::AudioEndpoints::Default(DataFlow::Render, audio::Role::Console);
        return sink && sink->spec.id == "vk_other";
    }));
    ASSERT_TRUE(server_.Command({"set-default-source", kSine}));
    EXPECT_TRUE(Eventually([] {
        const std::optional<audio::EndpointState> source =
            audio::AudioEndpoints::Default(DataFlow::Capture, audio::Role::Communications);
        return source && source->spec.id == kSine;
    }));
    // Takes effect at once because it is set in the process, not through the server, so no waiting
    // is needed.
    audio::test::SetDefault(DataFlow::Capture, audio::Role::Communications, "synthetic-mic");
    EXPECT_EQ(audio::AudioEndpoints::Default(DataFlow::Capture, audio::Role::Communications)->spec.id, "synthetic-mic");
}

TEST_F(SoundServerTest, CaptureClientRecordsTheSineInTheMixFormat) {
    EndpointCapture sine;
    ASSERT_EQ(sine.Open(kSine, false), win::S_OK);
    EXPECT_EQ(sine.Format().nChannels, 1);
    EXPECT_EQ(sine.Format().nSamplesPerSec, 48000u);
    // Half a second at 48,000 Hz.
    const std::vector<float> samples = sine.Read(24000);
    ASSERT_EQ(samples.size(), 24000u);
    // The 2% tolerance allows 980 to 1,020 Hz.
    EXPECT_NEAR(vktest::ToneFrequency(samples, 48000), kSineHz, kSineHz * 0.02);
    EXPECT_EQ(sine.Client().Stop(), win::S_OK);
}

TEST_F(SoundServerTest, WaveInRecordsTheSineResampledToTheAskedFormat) {
    // Declared first, so it is destroyed last and its thread outlives the device that posts to it.
    audio_test::NotifyThread notified;
    audio::WAVEFORMATEX format;
    format.wFormatTag = audio::WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    // Two channels of 2 bytes each; the byte rate below is this times the sample rate.
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 44100 * 4;
    ASSERT_EQ(audio::waveInGetNumDevs(), 1u);
    audio::WAVEINCAPSW caps;
    ASSERT_EQ(audio::waveInGetDevCapsW(0, &caps, sizeof(caps)), audio::MMSYSERR_NOERROR);
    // The product name field holds 32 characters with its terminator, so only 31 of the name
    // remain.
    EXPECT_EQ(audio::NarrowText(caps.szPname), audio::AudioEndpoints::Find(kSine)->spec.name.substr(0, 31));
    audio::HWAVEIN wave = nullptr;
    ASSERT_EQ(audio::waveInOpen(&wave, 0, &format, notified.Id(), 0, audio::CALLBACK_THREAD), audio::MMSYSERR_NOERROR);
    // 88,200 bytes in all, so 44,100 for each header; at 176,400 bytes a second one buffer takes
    // 250 ms to fill.
    std::vector<char> memory(2 * 44100 * 4 / 4);  // two buffers of 125 ms
    audio::WAVEHDR headers[2];
    for (int i = 0; i < 2; ++i) {
        headers[i].lpData = memory.data() + i * memory.size() / 2;
        headers[i].dwBufferLength = static_cast<uint32_t>(memory.size() / 2);
        ASSERT_EQ(audio::waveInPrepareHeader(wave, &headers[i], sizeof(audio::WAVEHDR)), audio::MMSYSERR_NOERROR);
        ASSERT_EQ(audio::waveInAddBuffer(wave, &headers[i], sizeof(audio::WAVEHDR)), audio::MMSYSERR_NOERROR);
    }
    ASSERT_EQ(audio::waveInStart(wave), audio::MMSYSERR_NOERROR);
    const std::vector<win::MSG> got = notified.WaitFor(3, 10'000);  // open, then both buffers full
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(headers[1].dwBytesRecorded, headers[1].dwBufferLength);
    std::vector<float> left;
    const auto* values = reinterpret_cast<const int16_t*>(headers[1].lpData);
    // A frame is 4 bytes, so a full buffer holds 11,025 of them. Every second value is the left
    // channel, and dividing by 32768 brings it into the range from -1 to 1.
    for (uint32_t frame = 0; frame < headers[1].dwBytesRecorded / 4; ++frame)
        left.push_back(values[frame * 2] / 32768.0f);
    EXPECT_NEAR(vktest::ToneFrequency(left, 44100), kSineHz, kSineHz * 0.02);
    // Reset comes before unprepare and close, as both refuse while a buffer is still queued.
    ASSERT_EQ(audio::waveInReset(wave), audio::MMSYSERR_NOERROR);
    for (audio::WAVEHDR& h : headers) audio::waveInUnprepareHeader(wave, &h, sizeof(audio::WAVEHDR));
    EXPECT_EQ(audio::waveInClose(wave), audio::MMSYSERR_NOERROR);
}

TEST_F(SoundServerTest, WhatARenderClientPlaysComesBackThroughTheLoopback) {
    EndpointCapture loopback;
    // Opened before anything plays, so the start of the tone is not missed.
    ASSERT_EQ(loopback.Open(kSpeakers, true), win::S_OK);

    std::shared_ptr<audio::AudioClient> client;
    ASSERT_EQ(Device(kSpeakers)->Activate(&client), win::S_OK);
    audio::WAVEFORMATEXTENSIBLE mix;
    ASSERT_EQ(client->GetMixFormat(&mix), win::S_OK);
    ASSERT_EQ(client->Initialize(audio::AUDCLNT_SHAREMODE_SHARED, 0, 10'000'000, 0, &mix.Format), win::S_OK);
    std::shared_ptr<audio::RenderClient> render;
    ASSERT_EQ(client->GetRenderClient(&render), win::S_OK);
    const uint32_t rate = mix.Format.nSamplesPerSec;
    const uint32_t channels = mix.Format.nChannels;
    const uint32_t chunk = rate / 10;
    constexpr double kToneHz = 500;
    // Fills the buffer in ten chunks of 100 ms before the start. At 48,000 Hz that is ten times
    // 4,800 frames, exactly the 1 s asked for, so no chunk has to wait for room.
    for (uint32_t written = 0; written < rate; written += chunk) {
        uint8_t* data = nullptr;
        ASSERT_EQ(render->GetBuffer(chunk, &data), win::S_OK);
        auto* values = reinterpret_cast<float*>(data);
        for (uint32_t frame = 0; frame < chunk; ++frame) {
            // Counting from the first chunk keeps the phase continuous; restarting at each chunk
            // could add jumps that disturb the frequency measurement.
            const auto value =
                static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * kToneHz * (written + frame) / rate));
            for (uint32_t channel = 0; channel < channels; ++channel) values[frame * channels + channel] = value;
        }
        ASSERT_EQ(render->ReleaseBuffer(chunk, 0), win::S_OK);
    }
    ASSERT_EQ(client->Start(), win::S_OK);
    // Read skips the quiet before the tone by default, and half a second is well within the second
    // that was written.
    const std::vector<float> heard = loopback.Read(rate / 2);
    ASSERT_EQ(heard.size(), rate / 2);
    EXPECT_NEAR(vktest::ToneFrequency(heard, rate), kToneHz, kToneHz * 0.02);
}

TEST_F(SoundServerTest, UnloadedModuleIsARemovedEndpointAndItsStreamEnds) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, bool>> heard;
    // The callback runs on another thread and uses the locals above by reference, so they are
    // guarded by the mutex and must stay alive until Unwatch.
    const uint64_t watch = audio::AudioEndpoints::Watch([&](const audio::EndpointState& endpoint, bool added) {
        std::lock_guard lock(mutex);
        heard.emplace_back(endpoint.spec.id, added);
        changed.notify_all();
    });
    EndpointCapture sine;
    ASSERT_EQ(sine.Open(kSine, false), win::S_OK);
    // Proves that the stream delivers sound before its source is taken away.
    ASSERT_FALSE(sine.Read(480).empty());

    ASSERT_TRUE(server_.UnloadModule(sineModule_));
    {
        std::unique_lock lock(mutex);
        // The predicate also covers a notice that came before the wait began, and wake-ups without
        // one.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return !heard.empty(); }));
        EXPECT_EQ(heard[0], std::make_pair(std::string(kSine), false));
    }
    EXPECT_EQ(Ids(audio::AudioEndpoints::Active(DataFlow::Capture)), std::vector<std::string>{});
    win::HRESULT error = win::S_OK;
    // Asks for 480,000 frames, 10 s, far more than the 1 s buffer can hold, so Read has to get
    // past any sound still buffered and meet the error.
    sine.Read(48000 * 10, true, &error);
    EXPECT_EQ(error, audio::AUDCLNT_E_DEVICE_INVALIDATED);
    // The endpoint is gone altogether, unlike an unplugged synthetic one, which can still be found
    // by id.
    EXPECT_FALSE(Device(kSine));

    ASSERT_GE(server_.AddSineSource("vk_sine2", 440), 0);
    {
        std::unique_lock lock(mutex);
        // Exactly two notices in all: the removal, then this addition.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return heard.size() == 2; }));
        EXPECT_EQ(heard[1], std::make_pair(std::string("vk_sine2"), true));
    }
    audio::AudioEndpoints::Unwatch(watch);
}

TEST_F(SoundServerTest, VolumeAndMuteOfMachineEndpointsGoToTheServer) {
    EXPECT_TRUE(audio::AudioEndpoints::SetVolume(kSpeakers, 40));
    EXPECT_TRUE(audio::AudioEndpoints::SetMute(kSine, true));
    // Read back without waiting, because a change made through the audio layer shows in its own
    // state at once.
    EXPECT_EQ(audio::AudioEndpoints::Find(kSpeakers)->volume, 40);
    EXPECT_TRUE(audio::AudioEndpoints::Find(kSine)->muted);
    // An id that names no endpoint is answered with false.
    EXPECT_FALSE(audio::AudioEndpoints::SetVolume("no-such-sink", 40));
    // What the server itself reports, once its notice has come.
    ASSERT_TRUE(server_.Command({"set-sink-volume", kSpeakers, "75%"}));
    EXPECT_TRUE(Eventually([] { return audio::AudioEndpoints::Find(kSpeakers)->volume == 75; }));
}

TEST(SoundServerMissingTest, NoServerListsNoMachineEndpointAndSaysSoOnce) {
    win::ScopedManualClock clock;
    std::vector<std::string> lines;
    std::mutex mutex;
    // Lines may come from another thread, hence the lock. The previous sink is kept so that it can
    // be put back at the end.
    win::DeviceLogSink previous = win::SetDeviceLogSink([&](win::DeviceLogLevel, const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    });
    vktest::TempDir dir("vknopulse");
    // The socket path lies in a fresh temporary directory where nothing listens, so connecting
    // fails.
    audio::test::UseSoundServer("unix:" + dir.File("none"));
    EXPECT_TRUE(audio::AudioEndpoints::Active(DataFlow::Capture).empty());
    clock->Advance(3000);  // the next attempt is due
    EXPECT_TRUE(audio::AudioEndpoints::Active(DataFlow::Render).empty());
    EXPECT_FALSE(audio::AudioEndpoints::Default(DataFlow::Render, audio::Role::Console));
    win::DWORD config = 0;
    std::shared_ptr<audio::DirectSound> sound;
    // DirectSound can still be created without any endpoint, and its speaker setup then falls back
    // to stereo.
    ASSERT_EQ(audio::DirectSound::Create(nullptr, &sound), win::S_OK);
    EXPECT_EQ(sound->GetSpeakerConfig(&config), win::S_OK);
    EXPECT_EQ(config, audio::DSSPEAKER_STEREO);
    {
        std::lock_guard lock(mutex);
        // Still one line after the second attempt: the failure is reported once, not at every
        // retry.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("no sound server"), std::string::npos);
    }
    // Done before the sink is restored, while the lines and mutex that the sink refers to still
    // exist.
    audio::test::ResetSoundServer();
    win::SetDeviceLogSink(std::move(previous));
}

}  // namespace
