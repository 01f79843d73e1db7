// The microphone and speaker handle over real libobs audio outputs and the speech-quality kit (label media): synthetic
// tone devices in real time, the mix's deliveries and blocks, the microphone path, volume, mute, loopback and the
// render queue.
#include <gtest/gtest.h>
#include <util/platform.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "avmanager/AVDevice.h"
#include "avmanager/avhandle/AVHandle.h"
#include "avmanager/avhandle/tAudioHandle.h"
#include "common/CoreContext.h"
#include "common/ObsAudioMix.h"
#include "common/ToneSource.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"
#include "libonair/avmanager/SyntheticKinds.h"
#include "player/PlayerControls.h"
#include "speechkit/SpeechKitControls.h"

using avmanager::AVHandleCallback;
using avmanager::RawAudioBlock;
using avmanager::tAudioHandle;
using obs_func::ToneSource;
using onair_test::LogCapture;
using onair_test::ScratchProfile;
using speechkit::SpeechKitControls;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Polls in real time every 2 ms. The predicate is tried before the deadline is looked at, so a
// condition that already holds succeeds even with a timeout of 0. On timeout it returns false,
// leaving the caller to choose between ASSERT and EXPECT.
template <class Pred>
bool Eventually(Pred pred, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The audio blocks a handle callback saw.
struct Blocks {
    std::mutex mutex;
    std::vector<RawAudioBlock> blocks;
    // Matches the handle callback's signature; self is the Blocks passed at registration. The lock
    // is needed because deliveries go on while the test reads.
    static void Record(void* record, void* extra, void* self) {
        auto* b = static_cast<Blocks*>(self);
        std::lock_guard<std::mutex> lock(b->mutex);
        RawAudioBlock block = *static_cast<RawAudioBlock*>(record);
        // Only the header values are kept, so no test can follow a sample pointer after its
        // callback has returned.
        block.data = nullptr;
        (void)extra;
        b->blocks.push_back(block);
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return blocks.size();
    }
    // Needs at least one recorded block, since back() on an empty vector is undefined; the tests
    // wait on Count() first.
    RawAudioBlock Last() {
        std::lock_guard<std::mutex> lock(mutex);
        return blocks.back();
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex);
        blocks.clear();
    }
};

// What a consumer connected to an audio output received: blocks and whether the last ones were all silent.
struct Consumer {
    // Atomic because libobs calls OnAudio on its audio thread while the test polls.
    std::atomic<int> blocks{0};
    std::atomic<int> silent{0};
    std::atomic<int> loud{0};
    static void OnAudio(void* param, size_t mixIdx, struct audio_data* data) {
        (void)mixIdx;
        auto* self = static_cast<Consumer*>(param);
        // Looks at the first channel only. The cast to float holds because the test connects with
        // a planar float conversion.
        const auto* samples = reinterpret_cast<const float*>(data->data[0]);
        float peak = 0;
        for (uint32_t i = 0; i < data->frames; ++i) peak = std::max(peak, std::fabs(samples[i]));
        // Raised before the silent or loud count, so blocks can briefly be one ahead of their sum.
        self->blocks++;
        // Silence means that every sample is exactly zero; one non-zero sample makes the block
        // loud.
        if (peak == 0.0f) {
            self->silent++;
        } else {
            self->loud++;
        }
    }
};

// Correlates the samples with a cosine and a sine at steps of 100 Hz below half the rate and
// returns the step with the greatest power. At 16000 it tries 100 to 7900. Empty or silent input
// gives 100, because the first step beats the starting power of -1 and later zeros do not beat
// zero.
double PeakFrequency(const std::vector<int16_t>& samples, uint32_t rate) {
    double best = 0;
    double bestPower = -1;
    for (double f = 100; f < rate / 2.0; f += 100) {
        double re = 0;
        double im = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            re += samples[i] * std::cos(2 * kPi * f * double(i) / rate);
            im += samples[i] * std::sin(2 * kPi * f * double(i) / rate);
        }
        if (re * re + im * im > bestPower) {
            bestPower = re * re + im * im;
            best = f;
        }
    }
    return best;
}

// Runs the handles on synthetic tone devices, with the speech kit passing audio through and the
// player's sink counting bytes. Tests open kinds 1 (microphone) and 2 (speaker) through Open, and
// TearDown closes whatever is left.
class AudioHandleMediaTest : public onair_test::GlobalCoreTest {
protected:
    void SetUp() override {
        GlobalCoreTest::SetUp();
        // The controls are process-wide singletons, so settings left by an earlier test have to go
        // first.
        SpeechKitControls::Instance().Reset();
        SpeechKitControls::Instance().SetPassThrough(true);
        playersdk::PlayerControls::Instance().Reset();
        playersdk::PlayerControls::Instance().SetAudioSink([this](const playersdk::Samples& block) {
            std::unique_lock<std::mutex> lock(sinkMutex_);
            played_ += block.size;
            // While holdSink_ is set this blocks the thread that plays. The wait gives up the
            // mutex, so Played() still works, and the 10 s limit keeps a test that never releases
            // the sink from hanging for good.
            sinkChanged_.wait_for(lock, std::chrono::seconds(10), [this] { return !holdSink_; });
        });
        ToneSource::SetTone(ToneSource::Tone{1000, 0.5, 480});
        config_set_uint(profile_, "Audio", "SampleRate", 48000);
        config_set_string(profile_, "Audio", "ChannelSetup", "Stereo");
    }
    void TearDown() override {
        // A thread still waiting in the sink is let go before the handles are closed.
        ReleaseSink();
        for (int kind : {1, 2}) Close(kind);
        SpeechKitControls::Instance().Reset();
        playersdk::PlayerControls::Instance().Reset();
        ToneSource::SetTone(ToneSource::Tone{});
        GlobalCoreTest::TearDown();
    }

    // Creates the device, then adds it to the handle table, where its handle is looked up by kind.
    // If adding fails the device is destroyed again, so null means that nothing stays open. On
    // success mic_ or speaker_ keeps the device until Close.
    std::shared_ptr<tAudioHandle> Open(int kind) {
        avmanager::AVDeviceEntry params;
        params.kind = kind;
        params.identifier = kind == 1 ? "mic-1" : "speaker-1";
        auto device = devices_.createDevice(params, profile_);
        if (device == nullptr) return nullptr;
        if (!handles_.addDevice(device.get())) {
            devices_.destroyDevice(device.get());
            return nullptr;
        }
        (kind == 1 ? mic_ : speaker_) = std::move(device);
        return std::dynamic_pointer_cast<tAudioHandle>(handles_.getHandle(kind));
    }
    // Takes the handle out before destroying the device it was added with. The final reset makes a
    // second Close of the same kind do nothing, so TearDown may follow a test that closed its own.
    void Close(int kind) {
        std::unique_ptr<avmanager::AVDeviceEntry>& device = kind == 1 ? mic_ : speaker_;
        if (device == nullptr) return;
        handles_.removeDevice(kind);
        devices_.destroyDevice(device.get());
        device.reset();
    }
    void ReleaseSink() {
        // The flag changes under the mutex so that a waiter cannot miss the change between
        // checking it and going to sleep.
        std::lock_guard<std::mutex> lock(sinkMutex_);
        holdSink_ = false;
        sinkChanged_.notify_all();
    }
    size_t Played() {
        std::lock_guard<std::mutex> lock(sinkMutex_);
        return played_;
    }

    onair_test::SyntheticKinds kinds_;
    ScratchProfile profile_;
    avmanager::AVDevice devices_;
    avmanager::AVHandle handles_;
    std::unique_ptr<avmanager::AVDeviceEntry> mic_;
    std::unique_ptr<avmanager::AVDeviceEntry> speaker_;
    std::mutex sinkMutex_;
    std::condition_variable sinkChanged_;
    bool holdSink_ = false;
    size_t played_ = 0;
};

TEST_F(AudioHandleMediaTest, TheSpeakerAloneOpensTheOutputAndBlocksCarryTheKindsThatTookPart) {
    auto speaker = Open(2);
    ASSERT_NE(speaker, nullptr);
    ASSERT_NE(speaker->audioOutput(), nullptr);
    const std::optional<avmanager::HandleAudioInfo> info = speaker->getAudioInfo();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->sampleRate, 48000u);
    Blocks blocks;
    ASSERT_TRUE(handles_.addDeviceCallback(AVHandleCallback{2, 1, &Blocks::Record, &blocks}));
    ASSERT_TRUE(Eventually([&] { return blocks.Count() >= 3; }));
    RawAudioBlock block = blocks.Last();
    // The mix runs at 48000 but the callback gets 44100, so the block length shrinks too: 1024 *
    // 44100 / 48000 is 940 in whole numbers, and 932 to 948 frames pass.
    EXPECT_EQ(block.sampleRate, 44100);
    EXPECT_EQ(block.channels, 2);
    EXPECT_EQ(block.format, 3);
    // Two channels of 4 bytes each make 8 bytes a frame.
    EXPECT_EQ(block.size, block.frames * 8);
    EXPECT_NEAR(block.frames, 1024 * 44100 / 48000, 8);
    // A bit mask: 1 for the microphone, 2 for the speaker, hence 3 once both are open.
    EXPECT_EQ(block.sourceKinds, 2);

    audio_t* shared = speaker->audioOutput();
    auto mic = Open(1);
    ASSERT_NE(mic, nullptr);
    EXPECT_EQ(mic->audioOutput(), shared) << "one shared output, kept open for the microphone";
    blocks.Clear();
    // Waiting for two blocks leaves room for one that was already under way when the microphone
    // joined.
    ASSERT_TRUE(Eventually([&] { return blocks.Count() >= 2; }));
    EXPECT_EQ(blocks.Last().sourceKinds, 3);

    LogCapture log;
    // The microphone still uses the shared output, so closing the speaker must not close it; the
    // line comes once, with the last handle.
    Close(2);
    EXPECT_FALSE(log.Contains("close audio output."));
    EXPECT_NE(mic->audioOutput(), nullptr);
    Close(1);
    EXPECT_EQ(log.Count("close audio output."), 1u);
    // The test's own pointer keeps the handle object alive after Close, so it can still be asked.
    EXPECT_EQ(mic->audioOutput(), nullptr);
}

TEST_F(AudioHandleMediaTest, AContextHoldingAMediaSourceDeliversNothingThroughTheMix) {
    obs_func::CoreContext context(profile_);
    obs_func::CoreData* core = context.startup("en-US", nullptr);
    ASSERT_NE(core, nullptr);
    obs_func::obs_source_t* mic = context.createSource("waveaudio_input_capture", "audio", nullptr, nullptr);
    EXPECT_EQ(tAudioHandle::DeliveryKinds(core), 1);
    obs_func::obs_source_t* speaker = context.createSource("wasapi_output_capture", "audio", nullptr, nullptr);
    EXPECT_EQ(tAudioHandle::DeliveryKinds(core), 3);
    obs_func::obs_source_t* media = context.createSource("ffmpeg_source", "media", nullptr, nullptr);
    // A media source replaces the other bits instead of joining them: the mask is 4, not 1 + 2 + 4
    // = 7.
    EXPECT_EQ(tAudioHandle::DeliveryKinds(core), 4);
    context.releaseSource(media);
    context.releaseSource(speaker);
    context.releaseSource(mic);
    context.shutdown();
}

TEST_F(AudioHandleMediaTest, TheMicrophonePathHandsOnA1kHzToneAt16kHzMono) {
    auto mic = Open(1);
    ASSERT_NE(mic, nullptr);
    obs_func::obs_source_t* source = mic_->source->obsSource();
    ASSERT_TRUE(Eventually([&] {
        // The source's queue is still being filled, so it is read under the source's own mutex
        // here and below.
        std::lock_guard<std::mutex> lock(source->audio_buf_mutex);
        return source->audio_input.size() >= 20;
    }));
    std::vector<int16_t> samples;
    {
        std::lock_guard<std::mutex> lock(source->audio_buf_mutex);
        for (const auto& block : source->audio_input) {
            EXPECT_EQ(block.samples_per_sec, 16000u);
            EXPECT_EQ(block.speakers, SPEAKERS_MONO);
            EXPECT_EQ(block.format, AUDIO_FORMAT_16BIT);
            // 1024 bytes are 512 samples of 16 bits, or 32 ms at 16 kHz.
            EXPECT_LE(block.planes[0].size(), 1024u);
            const auto* s = reinterpret_cast<const int16_t*>(block.planes[0].data());
            samples.insert(samples.end(), s, s + block.planes[0].size() / 2);
        }
    }
    ASSERT_GE(samples.size(), 1600u);
    // Capped at 0.2 s, which bounds the work of PeakFrequency and holds whole cycles of each 100
    // Hz step when all 3200 samples are there.
    samples.resize(3200 < samples.size() ? 3200 : samples.size());
    EXPECT_NEAR(PeakFrequency(samples, 16000), 1000, 100);
}

TEST_F(AudioHandleMediaTest, AFailingKitStepGivesItsLineAndNoHandle) {
    for (int step : {1, 2}) {
        SpeechKitControls::Instance().FailNextStep(step);
        // A fresh capture for each step, so the second pass cannot match lines of the first.
        LogCapture log;
        EXPECT_EQ(Open(1), nullptr) << step;
        EXPECT_TRUE(log.Contains("open cpve sqe fail. #" + std::to_string(step))) << step;
        EXPECT_EQ(handles_.getHandle(1), nullptr);
        EXPECT_TRUE(log.Contains("close audio output.")) << "the failed handle is undone";
    }
}

TEST_F(AudioHandleMediaTest, MuteThenUnmuteRestoresTheLastVolume) {
    auto mic = Open(1);
    ASSERT_NE(mic, nullptr);
    obs_func::obs_source_t* source = mic_->source->obsSource();
    EXPECT_EQ(mic->getMicVolume(), 100);
    ASSERT_TRUE(mic->setMicVolume(60));
    EXPECT_EQ(mic->getMicVolume(), 60);
    // 60 percent is 0.6, and 0.6 cubed is 0.216.
    EXPECT_NEAR(obs_func::obs_source_get_volume(source), 0.216f, 0.001f) << "cubic law";
    ASSERT_TRUE(mic->muteMic(true));
    EXPECT_EQ(mic->getMicVolume(), 0);
    EXPECT_EQ(obs_func::obs_source_get_volume(source), 0.0f);
    ASSERT_TRUE(mic->muteMic(false));
    // The source's own volume was 0 while muted, so the 60 has to be remembered apart from it.
    EXPECT_EQ(mic->getMicVolume(), 60);
}

TEST_F(AudioHandleMediaTest, MicrophoneRequestsWhileClosedAnswerFalseWithoutALine) {
    tAudioHandle closed;
    LogCapture log;
    EXPECT_FALSE(closed.loopbackMic(true));
    EXPECT_FALSE(closed.setMicVolume(50));
    EXPECT_FALSE(closed.muteMic(true));
    EXPECT_EQ(closed.getMicVolume(), 0);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(AudioHandleMediaTest, LoopbackQueuesProcessedBlocksToTheRendererAndOffQueuesNone) {
    auto mic = Open(1);
    ASSERT_NE(mic, nullptr);
    // Real time for the microphone's blocks to come through; with loopback on they would reach the
    // renderer.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(mic->renderThreadRunning()) << "loopback off: nothing queued";
    EXPECT_EQ(Played(), 0u);
    LogCapture log;
    ASSERT_TRUE(mic->loopbackMic(true));
    // 4800 bytes are 2400 samples of 16 bits, 50 ms at 48 kHz mono.
    ASSERT_TRUE(Eventually([&] { return Played() >= 960 * 5; })) << "the renderer plays the processed audio";
    EXPECT_TRUE(log.Contains("Cpve init audio render success!"));
    EXPECT_TRUE(log.Contains("loopback mic. loop:1"));
    const auto calls = playersdk::PlayerControls::Instance().RendererCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "AudioInit(1,48000,1)");
}

TEST_F(AudioHandleMediaTest, TheRenderQueueKeepsAtMostOneSecond) {
    auto mic = Open(1);
    ASSERT_NE(mic, nullptr);
    {
        std::lock_guard<std::mutex> lock(sinkMutex_);
        // Set before the first block is sent, so the render thread is caught on that very block.
        holdSink_ = true;
    }
    // 320 bytes are 160 samples, 10 ms at 16 kHz mono. A second is therefore 100 blocks, and the
    // 150 sent below overrun it.
    std::vector<uint8_t> block(320, 1);
    ASSERT_EQ(mic->renderAudio(16000, 1, block.data(), block.size()), 0);
    // The first block must have left the queue for the sink; from then on nothing drains the queue
    // and its length can be checked exactly.
    ASSERT_TRUE(Eventually([&] { return Played() > 0; })) << "the render thread holds in the sink";
    for (int i = 0; i < 150; ++i) mic->renderAudio(16000, 1, block.data(), block.size());
    EXPECT_EQ(mic->queuedBlocks(), tAudioHandle::kMaxQueuedBlocks);
    ReleaseSink();
}

TEST_F(AudioHandleMediaTest, WhileTheDropFlagIsSetTheOutputsBlocksCarrySilence) {
    auto mic = Open(1);
    ASSERT_NE(mic, nullptr);
    Consumer consumer;
    audio_t* output = mic->audioOutput();
    struct audio_convert_info convert = {};
    convert.samples_per_sec = 48000;
    convert.format = AUDIO_FORMAT_FLOAT_PLANAR;
    convert.speakers = SPEAKERS_STEREO;
    ASSERT_TRUE(audio_output_connect(output, 0, &convert, &Consumer::OnAudio, &consumer));
    ASSERT_TRUE(Eventually([&] { return consumer.loud.load() >= 3; })) << "the tone reaches the output";
    audio_output_set_drop_frame(output, 4, true);
    const int before = consumer.blocks.load();
    // Ten more blocks flush those mixed before the flag was set, so the counts taken next start
    // from silence.
    ASSERT_TRUE(Eventually([&] { return consumer.blocks.load() >= before + 10; })) << "blocks keep coming";
    const int silentBefore = consumer.silent.load();
    const int loudBefore = consumer.loud.load();
    ASSERT_TRUE(Eventually([&] { return consumer.silent.load() >= silentBefore + 5; }));
    EXPECT_LE(consumer.loud.load(), loudBefore + 2) << "at most the blocks already under way carry sound";
    audio_output_set_drop_frame(output, 4, false);
    // Up to two late loud blocks were allowed above, so a third proves that sound came back after
    // the flag was cleared.
    EXPECT_TRUE(Eventually([&] { return consumer.loud.load() >= loudBefore + 3; }));
    // The output holds a pointer to the local consumer, so it is disconnected before the test
    // returns.
    audio_output_disconnect(output, 0, &Consumer::OnAudio, &consumer);
}

}  // namespace
