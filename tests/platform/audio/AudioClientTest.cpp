// The audio client stand-in: endpoint lists and defaults, the mix format, shared-mode initialisation rules, packets
// paced by the clock layer, loopback of what a render endpoint plays, and invalidation after an unplug.
#include <gtest/gtest.h>

#include <memory>

#include "audio/AudioClient.h"
#include "audio/AudioEndpoints.h"
#include "audio/CaptureClient.h"
#include "audio/DeviceEnumerator.h"
#include "audio/RenderClient.h"
#include "audio/WideText.h"
#include "support/PollUntil.h"
#include "win/Clock.h"

namespace {

using audio::DataFlow;
using audio::Role;

// Drives the audio client through fake endpoints, from activation to packets. The fixture
// registers the endpoints, and a test turns an id into a client with Activate, takes its format
// with Mix, then calls Initialize, fetches the capture or render client, sets the event and
// starts. The timed tests install a manual clock before they start a client, so packets come due
// only when the test advances it. The endpoint set is reached through free functions and outlives
// a fixture, so it is reset before and after each test.
class AudioClientTest : public ::testing::Test {
protected:
    // "gone" is added and then unplugged, which leaves an endpoint that is known by id but not
    // active. The enumeration test depends on this when it counts one capture endpoint out of two.
    void SetUp() override {
        audio::test::Reset();
        audio::test::AddEndpoint({"mic", "Microphone", DataFlow::Capture, ""});
        audio::test::AddEndpoint({"spk", "Speakers", DataFlow::Render, ""});
        audio::test::AddEndpoint({"gone", "Old Headset", DataFlow::Capture, ""});
        audio::test::Unplug("gone");
        ASSERT_TRUE(win::SUCCEEDED(audio::DeviceEnumerator::Create(&enumerator_)));
    }
    void TearDown() override { audio::test::Reset(); }

    // Failures are recorded with EXPECT because the ASSERT macros return void and cannot be used
    // in a function with a result.
    std::shared_ptr<audio::AudioClient> Activate(const std::string& id) {
        std::shared_ptr<audio::MMDevice> device;
        EXPECT_TRUE(win::SUCCEEDED(enumerator_->GetDevice(audio::WidenText(id), &device)));
        std::shared_ptr<audio::AudioClient> client;
        EXPECT_TRUE(win::SUCCEEDED(device->Activate(&client)));
        return client;
    }

    // Hands back a copy of the base format only, so the channel mask of an extensible mix does not
    // reach the caller.
    static audio::WAVEFORMATEX Mix(audio::AudioClient& client) {
        audio::WAVEFORMATEXTENSIBLE mix;
        EXPECT_EQ(client.GetMixFormat(&mix), win::S_OK);
        return mix.Format;
    }

    std::shared_ptr<audio::DeviceEnumerator> enumerator_;
};

TEST_F(AudioClientTest, EnumeratesActiveEndpointsAndDefaultsPerRole) {
    std::shared_ptr<audio::EndpointCollection> captures;
    ASSERT_EQ(enumerator_->EnumAudioEndpoints(DataFlow::Capture, audio::DEVICE_STATE_ACTIVE, &captures), win::S_OK);
    uint32_t count = 0;
    captures->GetCount(&count);
    ASSERT_EQ(count, 1u);  // the unplugged one is not active
    std::shared_ptr<audio::MMDevice> device;
    // With one item the valid index is 0, so 1 is the first index past the end.
    EXPECT_EQ(captures->Item(1, &device), win::E_INVALIDARG);

    // Registering an endpoint does not make it a default; the same query succeeds once SetDefault
    // has named "spk".
    EXPECT_EQ(enumerator_->GetDefaultAudioEndpoint(DataFlow::Render, Role::Console, &device), audio::E_NOTFOUND);
    audio::test::SetDefault(DataFlow::Render, Role::Console, "spk");
    ASSERT_EQ(enumerator_->GetDefaultAudioEndpoint(DataFlow::Render, Role::Console, &device), win::S_OK);
    std::wstring id;
    device->GetId(&id);
    EXPECT_EQ(audio::NarrowText(id), "spk");
    // Defaults are kept per flow and role: the one set for render and console does not answer for
    // capture and communications.
    EXPECT_EQ(enumerator_->GetDefaultAudioEndpoint(DataFlow::Capture, Role::Communications, &device),
              audio::E_NOTFOUND);

    // An unplugged endpoint is found by id but cannot be activated.
    ASSERT_EQ(enumerator_->GetDevice(L"gone", &device), win::S_OK);
    std::shared_ptr<audio::AudioClient> client;
    EXPECT_EQ(device->Activate(&client), audio::AUDCLNT_E_DEVICE_INVALIDATED);
}

TEST_F(AudioClientTest, MixFormatIsFloatPlainOrExtensible) {
    // Set before activation, so that the client created next reports one channel at 44,100 Hz.
    audio::test::SetMixFormat("mic", {1, 44100, false, 0});
    auto mic = Activate("mic");
    audio::WAVEFORMATEXTENSIBLE mix;
    ASSERT_EQ(mic->GetMixFormat(&mix), win::S_OK);
    EXPECT_EQ(mix.Format.wFormatTag, audio::WAVE_FORMAT_IEEE_FLOAT);
    EXPECT_EQ(mix.Format.nChannels, 1);
    EXPECT_EQ(mix.Format.nSamplesPerSec, 44100u);
    EXPECT_EQ(mix.Format.cbSize, 0);
    // The speakers keep the format they were registered with, which comes out as the extensible
    // kind.
    auto spk = Activate("spk");
    ASSERT_EQ(spk->GetMixFormat(&mix), win::S_OK);
    EXPECT_EQ(mix.Format.wFormatTag, audio::WAVE_FORMAT_EXTENSIBLE);
    // Bits 0 and 1 are front left and front right, so this is stereo.
    EXPECT_EQ(mix.dwChannelMask, 0x3u);
    // Two channels of 4-byte float samples make 8 bytes a frame.
    EXPECT_EQ(mix.Format.nBlockAlign, 8);
}

TEST_F(AudioClientTest, InitializeFollowsTheSharedModeRules) {
    auto mic = Activate("mic");
    const audio::WAVEFORMATEX format = Mix(*mic);
    std::shared_ptr<audio::CaptureClient> capture;
    // The service can be fetched only after Initialize, so the same call made too early gets its
    // own error code.
    EXPECT_EQ(mic->GetCaptureClient(&capture), audio::AUDCLNT_E_NOT_INITIALIZED);
    // Loopback belongs to render endpoints. The refusal leaves the client uninitialised, which is
    // why the next Initialize succeeds.
    EXPECT_EQ(
        mic->Initialize(audio::AUDCLNT_SHAREMODE_SHARED, audio::AUDCLNT_STREAMFLAGS_LOOPBACK, 50'000'000, 0, &format),
        audio::AUDCLNT_E_WRONG_ENDPOINT_TYPE);
    // The duration is in units of 100 ns, so 50,000,000 is 5 s.
    ASSERT_EQ(mic->Initialize(audio::AUDCLNT_SHAREMODE_SHARED, 0, 50'000'000, 0, &format), win::S_OK);
    EXPECT_EQ(mic->Initialize(audio::AUDCLNT_SHAREMODE_SHARED, 0, 50'000'000, 0, &format),
              audio::AUDCLNT_E_ALREADY_INITIALIZED);
    uint32_t frames = 0;
    ASSERT_EQ(mic->GetBufferSize(&frames), win::S_OK);
    EXPECT_EQ(frames, 240'000u);  // 5 s at 48 kHz
    // Initialize was called without the event callback flag, so an event handle is refused here.
    EXPECT_EQ(mic->SetEventHandle(win::CreateEvent(false, false)), audio::AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED);
    std::shared_ptr<audio::RenderClient> render;
    EXPECT_EQ(mic->GetRenderClient(&render), audio::AUDCLNT_E_WRONG_ENDPOINT_TYPE);

    auto spk = Activate("spk");
    ASSERT_EQ(spk->Initialize(audio::AUDCLNT_SHAREMODE_SHARED, 0, 50'000'000, 0, &format), win::S_OK);
    EXPECT_EQ(spk->GetCaptureClient(&capture), audio::AUDCLNT_E_WRONG_ENDPOINT_TYPE);
    ASSERT_EQ(spk->GetRenderClient(&render), win::S_OK);
    uint8_t* data = nullptr;
    // Asks for the whole buffer at once, 5 s of 48,000 frames, which fits because nothing has been
    // written yet.
    ASSERT_EQ(render->GetBuffer(240'000, &data), win::S_OK);
    render->ReleaseBuffer(240'000, 0);
    // Frames count as rendered on release, even though this client is never started.
    EXPECT_EQ(audio::test::RenderedFrames("spk"), 240'000u);
    // Both clients, the microphone's and the speakers', are still held here.
    EXPECT_EQ(audio::test::OpenClients(), 2);
}

TEST_F(AudioClientTest, CapturePacketsOf10MsComeWithTheClockAndSignalTheEvent) {
    win::ScopedManualClock clock;
    auto mic = Activate("mic");
    const audio::WAVEFORMATEX format = Mix(*mic);
    ASSERT_EQ(mic->Initialize(audio::AUDCLNT_SHAREMODE_SHARED, audio::AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 50'000'000, 0,
                              &format),
              win::S_OK);
    std::shared_ptr<audio::CaptureClient> capture;
    ASSERT_EQ(mic->GetCaptureClient(&capture), win::S_OK);
    // A client set up for event callbacks does not start without a handle. The failed start does
    // no harm: the same client starts once the event is set.
    EXPECT_EQ(mic->Start(), audio::AUDCLNT_E_EVENTHANDLE_NOT_SET);
    auto event = win::CreateEvent(false, false);
    ASSERT_EQ(mic->SetEventHandle(event), win::S_OK);
    ASSERT_EQ(mic->Start(), win::S_OK);
    // Waits until the device thread is blocked on the manual clock, so that the advance below
    // finds it waiting for its first period.
    ASSERT_TRUE(clock->WaitForBlocked(1));
    // Starts at 1 so that the expected 0 proves the call wrote to it.
    uint32_t size = 1;
    ASSERT_EQ(capture->GetNextPacketSize(&size), win::S_OK);
    EXPECT_EQ(size, 0u);
    clock->Advance(10);
    ASSERT_EQ(win::WaitForSingleObject(event, win::INFINITE), win::WAIT_OBJECT_0);
    ASSERT_EQ(capture->GetNextPacketSize(&size), win::S_OK);
    // 10 ms at 48,000 Hz is 480 frames.
    EXPECT_EQ(size, 480u);
    uint8_t* data = nullptr;
    uint32_t frames = 0;
    // Flags and position start at 9 because both are expected to become 0.
    uint32_t flags = 9;
    uint64_t position = 9;
    uint64_t qpc = 0;
    ASSERT_EQ(capture->GetBuffer(&data, &frames, &flags, &position, &qpc), win::S_OK);
    EXPECT_EQ(frames, 480u);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(position, 0u);
    // The timestamp is in 100 ns units, 10,000 to the millisecond. It can be compared exactly
    // because the manual clock has not moved since the packet was made.
    EXPECT_EQ(qpc, win::NowMs() * 10'000);
    EXPECT_NE(data, nullptr);
    // A packet must be released before the next GetBuffer; a second call in between is refused and
    // the first packet stays held.
    EXPECT_EQ(capture->GetBuffer(&data, &frames, &flags, &position, &qpc), audio::AUDCLNT_E_OUT_OF_ORDER);
    ASSERT_EQ(capture->ReleaseBuffer(frames), win::S_OK);
    // An empty buffer is a success code, not a failure, so readers must compare the code itself
    // instead of testing for failure.
    ASSERT_EQ(capture->GetBuffer(&data, &frames, &flags, &position, &qpc), audio::AUDCLNT_S_BUFFER_EMPTY);

    // After an unplug the event must still fire, or a reader waiting on it without a timeout would
    // never get to see the error code.
    audio::test::Unplug("mic");
    clock->Advance(10);
    ASSERT_EQ(win::WaitForSingleObject(event, win::INFINITE), win::WAIT_OBJECT_0);  // the reader finds out
    EXPECT_EQ(capture->GetNextPacketSize(&size), audio::AUDCLNT_E_DEVICE_INVALIDATED);
    EXPECT_EQ(mic->GetBufferSize(&frames), audio::AUDCLNT_E_DEVICE_INVALIDATED);
    mic->Stop();
}

// The endpoint records on its own clock: a thread that a busy machine wakes late owes every period that came due
// meanwhile, and its next period stays on the 10 ms grid.
TEST_F(AudioClientTest, AThreadWokenLateMakesEveryPacketDueAndKeepsTheGrid) {
    win::ScopedManualClock clock;
    auto mic = Activate("mic");
    const audio::WAVEFORMATEX format = Mix(*mic);
    ASSERT_EQ(mic->Initialize(audio::AUDCLNT_SHAREMODE_SHARED, audio::AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 50'000'000, 0,
                              &format),
              win::S_OK);
    std::shared_ptr<audio::CaptureClient> capture;
    ASSERT_EQ(mic->GetCaptureClient(&capture), win::S_OK);
    auto event = win::CreateEvent(false, false);
    ASSERT_EQ(mic->SetEventHandle(event), win::S_OK);
    ASSERT_EQ(mic->Start(), win::S_OK);
    ASSERT_TRUE(clock->WaitForBlocked(1));
    // Woken for its first period (10 ms), the thread is held until 25 ms.
    audio::test::HoldDeviceThreads(true);
    clock->Advance(10);
    // The hold is polled in real time, as the manual clock does not drive it. Time may move on
    // only once the thread is held; otherwise it could handle the 10 ms period normally and never
    // be late.
    ASSERT_TRUE(vktest::PollUntil([] { return audio::test::HeldThreads() == 1; }, 10000));
    clock->Advance(15);
    audio::test::HoldDeviceThreads(false);
    // One wait is enough for both packets, so a reader must drain the client until it is empty
    // instead of taking one packet per signal.
    ASSERT_EQ(win::WaitForSingleObject(event, win::INFINITE), win::WAIT_OBJECT_0);
    uint8_t* data = nullptr;
    uint32_t frames = 0;
    uint32_t flags = 0;
    uint64_t position = 9;
    uint64_t qpc = 0;
    // The periods of 10 and 20 ms.
    for (uint64_t expected : {0u, 480u}) {
        // Positions count frames from the start: the first packet is at 0 and the second at 480.
        ASSERT_EQ(capture->GetBuffer(&data, &frames, &flags, &position, &qpc), win::S_OK);
        EXPECT_EQ(frames, 480u);
        EXPECT_EQ(position, expected);
        ASSERT_EQ(capture->ReleaseBuffer(frames), win::S_OK);
    }
    // At 25 ms the third period is not due yet.
    EXPECT_EQ(capture->GetBuffer(&data, &frames, &flags, &position, &qpc), audio::AUDCLNT_S_BUFFER_EMPTY);
    // The next at 30 ms, not 10 ms after the late wake-up.
    ASSERT_TRUE(clock->WaitForBlocked(1));
    // Moves from 25 to 30 ms. Had the period been counted from the late wake-up, it would fall at
    // 35 ms and the wait below would not end.
    clock->Advance(5);
    ASSERT_EQ(win::WaitForSingleObject(event, win::INFINITE), win::WAIT_OBJECT_0);
    ASSERT_EQ(capture->GetBuffer(&data, &frames, &flags, &position, &qpc), win::S_OK);
    // Two packets of 480 frames came before this one.
    EXPECT_EQ(position, 960u);
    ASSERT_EQ(capture->ReleaseBuffer(frames), win::S_OK);
    mic->Stop();
}

TEST_F(AudioClientTest, LoopbackCarriesOnlyWhatTheRenderEndpointPlays) {
    win::ScopedManualClock clock;
    auto spk = Activate("spk");
    const audio::WAVEFORMATEX format = Mix(*spk);
    // The loopback flag is what lets a render endpoint give a capture client.
    ASSERT_EQ(spk->Initialize(audio::AUDCLNT_SHAREMODE_SHARED,
                              audio::AUDCLNT_STREAMFLAGS_EVENTCALLBACK | audio::AUDCLNT_STREAMFLAGS_LOOPBACK,
                              50'000'000, 0, &format),
              win::S_OK);
    auto event = win::CreateEvent(false, false);
    ASSERT_EQ(spk->SetEventHandle(event), win::S_OK);
    std::shared_ptr<audio::CaptureClient> capture;
    ASSERT_EQ(spk->GetCaptureClient(&capture), win::S_OK);
    ASSERT_EQ(spk->Start(), win::S_OK);
    ASSERT_TRUE(clock->WaitForBlocked(1));
    clock->Advance(10);
    // The thread is back in its wait, so it has finished the 10 ms period, and the checks for no
    // packet and no signal below do not run too early.
    ASSERT_TRUE(clock->WaitForBlocked(1));
    uint32_t size = 1;
    capture->GetNextPacketSize(&size);
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(event->IsSignalled());

    // Playing silence differs from playing nothing: it produces packets, marked with the silent
    // flag.
    audio::test::Play("spk", audio::Playing::Silence);
    clock->Advance(10);
    ASSERT_EQ(win::WaitForSingleObject(event, win::INFINITE), win::WAIT_OBJECT_0);
    uint8_t* data = nullptr;
    uint32_t frames = 0;
    uint32_t flags = 0;
    // Position and timestamp are optional, so a reader that needs neither passes null.
    ASSERT_EQ(capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr), win::S_OK);
    EXPECT_EQ(flags, audio::AUDCLNT_BUFFERFLAGS_SILENT);
    capture->ReleaseBuffer(frames);
    spk->Stop();
}

}  // namespace
