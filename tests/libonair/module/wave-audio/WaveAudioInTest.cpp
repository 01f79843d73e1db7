// The waveIn microphone source: device choice by endpoint name, the records it signals, short buffers, failures and
// the bounded stop, over the audio stand-in (its device
// fills a buffer every 10 ms of real time here, and a stop waits for the buffers it has queued).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "audio/AudioEndpoints.h"
#include "audio/WaveIn.h"
#include "common/LibraryThreads.h"
#include "common/ObsSource.h"
#include "libonair/LogCapture.h"
#include "module/wave-audio/AudioCapture.h"
#include "module/wave-audio/WaveAudioIn.h"
#include "win/Clock.h"

namespace {

using wave_audio::CAudioCapture;
using wave_audio::WaveAudioIn;

// The ids double as the "device_id" setting. SetUp adds kMicA first and kMicB second, which is why
// the tests expect device index 0 for the one and 1 for the other.
constexpr char kMicA[] = "{0.0.1.00000000}.{mic-a}";
constexpr char kMicB[] = "{0.0.1.00000000}.{mic-b}";

// Holds the scalar fields of one delivered audio block, without its samples, so a test can check
// them after the callback has returned.
struct Record {
    uint32_t frames;
    int speakers;
    int format;
    uint32_t rate;
    uint64_t timestamp;
};

// The test thread drives the source through its info row, while OnAudio appends to records_ during
// capture. mutex_ guards records_, and cv_ wakes Drive after an append. Tests that use
// CAudioCapture directly leave records_ empty.
class WaveAudioInTest : public ::testing::Test {
protected:
    void SetUp() override {
        audio::test::Reset();
        audio::test::AddEndpoint(
            {kMicA, "Microphone (USB Audio Device)", audio::DataFlow::Capture, "USB Audio Device"});
        audio::test::AddEndpoint({kMicB, "Headset (Wireless Headset)", audio::DataFlow::Capture, "Wireless Headset"});
        // The callback gets the fixture as its parameter. TearDown must pass the same function and
        // parameter to take it off again before the fixture is destroyed.
        obs_func::obs_source_add_audio_capture_callback(&source_, OnAudio, this);
    }
    void TearDown() override {
        obs_func::obs_source_remove_audio_capture_callback(&source_, OnAudio, this);
        audio::test::Reset();
    }

    static void OnAudio(void* param, obs_func::obs_source_t*, const struct obs_source_audio* audio, bool) {
        auto* self = static_cast<WaveAudioInTest*>(param);
        // Held through the append and the notify, so a reader in Records sees the vector either
        // before or after a push, not while it reallocates.
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->records_.push_back(
            {audio->frames, audio->speakers, audio->format, audio->samples_per_sec, audio->timestamp});
        self->cv_.notify_all();
    }

    size_t Records() {
        // Takes mutex_ itself, and std::mutex is not recursive, so a caller must not already hold
        // it.
        std::lock_guard<std::mutex> lock(mutex_);
        return records_.size();
    }

    // Waits (real time, bounded) until `done` holds: the device fills one buffer every 10 ms.
    template <class Done>
    bool Drive(Done done) {
        std::unique_lock<std::mutex> lock(mutex_);
        // wait_for calls the predicate with the lock held, but done usually goes through Records,
        // which locks the same mutex. The lock is therefore released around done and taken again
        // before returning, as wait_for requires.
        return cv_.wait_for(lock, std::chrono::seconds(5), [&] {
            lock.unlock();
            const bool result = done();
            lock.lock();
            return result;
        });
    }

    // The count is a total since the fixture was made, not a number of further records: after
    // DriveRecords(1), DriveRecords(3) waits for at most two more.
    bool DriveRecords(size_t count) {
        return Drive([&] { return Records() >= count; });
    }

    // Stops as the owner does; the device keeps returning buffers meanwhile.
    template <class Stop>
    bool DriveStop(Stop stop) {
        // The stop runs on the calling thread and the result is true once it returns. What the
        // stop achieved is checked by the callers, through the open count and the log.
        stop();
        return true;
    }

    static obs_data_t* Settings(const char* deviceId) {
        obs_data_t* settings = obs_data_create();
        // A null id leaves the key unset, so that a later update with a real id counts as a
        // change. The caller releases the returned settings.
        if (deviceId != nullptr) obs_data_set_string(settings, "device_id", deviceId);
        return settings;
    }

    // Creates the source through its info row, as the engine would, and gives the settings
    // reference back straight after. The returned pointer goes to Update and finally to Destroy.
    void* Create(const char* deviceId) {
        obs_data_t* settings = Settings(deviceId);
        void* data = WaveAudioIn::Info().create(settings, &source_);
        obs_data_release(settings);
        return data;
    }

    void Update(void* data, const char* deviceId) {
        obs_data_t* settings = Settings(deviceId);
        WaveAudioIn::Info().update(data, settings);
        obs_data_release(settings);
    }

    void Destroy(void* data) {
        ASSERT_TRUE(DriveStop([&] { WaveAudioIn::Info().destroy(data); }));
    }

    // Members are destroyed in reverse order of declaration, so the log capture outlives the
    // source and the synchronisation objects below it.
    onair_test::LogCapture log_;
    obs_func::obs_source source_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Record> records_;
};

TEST_F(WaveAudioInTest, RegistersAsTheEngineExpects) {
    const obs_func::obs_source_info info = WaveAudioIn::Info();
    EXPECT_STREQ(info.id, "waveaudio_input_capture");
    EXPECT_EQ(info.output_flags, 642u);
    // The name and the properties are asked for with null data, so both must answer without an
    // instance.
    EXPECT_STREQ(info.get_name(nullptr), "AudioInput");
    EXPECT_EQ(info.get_properties(nullptr), nullptr);
}

TEST_F(WaveAudioInTest, ChangedDeviceIdCapturesRecordsOf480StereoFrames) {
    // Created without a device id, so the update to kMicA is a change and opens the device.
    void* data = Create(nullptr);
    ASSERT_NE(data, nullptr);
    Update(data, kMicA);
    EXPECT_EQ(audio::test::OpenWaveInCount(), 1);
    EXPECT_EQ(audio::test::LastOpenIndex(), 0);
    ASSERT_TRUE(DriveRecords(3));
    {
        // The device is still running here and OnAudio may append at the same time, so the loop
        // over the vector needs the lock.
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Record& r : records_) {
            // 480 frames of 2 channels with 4 bytes per sample make 3840 bytes, the buffer size in
            // the expected log lines further down. At 48000 Hz that is 10 ms of sound, one device
            // period.
            EXPECT_EQ(r.frames, 480u);
            EXPECT_EQ(r.speakers, SPEAKERS_STEREO);
            EXPECT_EQ(r.format, AUDIO_FORMAT_32BIT);
            EXPECT_EQ(r.rate, 48000u);
            EXPECT_GT(r.timestamp, 0u);
        }
    }
    EXPECT_TRUE(log_.Contains("waveInProc,msg = 958."));  // MM_WIM_OPEN
    Destroy(data);
    EXPECT_EQ(audio::test::OpenWaveInCount(), 0);
    EXPECT_TRUE(log_.Contains("<CAudioCapture::Stop>,Wait buffer end,remain buffer count = 0."));
    EXPECT_TRUE(log_.Contains("<CAudioCapture::Stop> end."));
}

TEST_F(WaveAudioInTest, UnchangedDeviceIdNeitherStartsNorStops) {
    // The id given at creation is remembered but opens nothing. The first update repeats it and so
    // changes nothing; the update to kMicB is the first that opens a device.
    void* data = Create(kMicA);
    Update(data, kMicA);
    EXPECT_EQ(audio::test::OpenWaveInCount(), 0);
    Update(data, kMicB);
    EXPECT_EQ(audio::test::OpenWaveInCount(), 1);
    EXPECT_EQ(audio::test::LastOpenIndex(), 1);
    // Counted after the switch to kMicB, so stop lines written up to then do not count against the
    // repeated update.
    const size_t stops = log_.Count("<CAudioCapture::Stop> start.");
    Update(data, kMicB);
    EXPECT_EQ(log_.Count("<CAudioCapture::Stop> start."), stops);
    Destroy(data);
}

TEST_F(WaveAudioInTest, UnknownEndpointKeepsTheRunningCapture) {
    void* data = Create(nullptr);
    Update(data, kMicA);
    ASSERT_TRUE(DriveRecords(1));
    Update(data, "{0.0.1.00000000}.{gone}");
    EXPECT_EQ(audio::test::OpenWaveInCount(), 1);
    ASSERT_TRUE(DriveRecords(3));
    // Still the same selection: choosing it again changes nothing.
    const size_t stops = log_.Count("<CAudioCapture::Stop> start.");
    // Had the unknown id replaced the remembered one, kMicA would now look like a change and a
    // restart would log another stop.
    Update(data, kMicA);
    EXPECT_EQ(log_.Count("<CAudioCapture::Stop> start."), stops);
    Destroy(data);
}

TEST_F(WaveAudioInTest, ChoosesTheFirstDeviceWhoseProductNameLiesInTheFriendlyName) {
    struct Case {
        const char* friendlyName;
        int wantIndex;  // -1: no device opened
    } cases[] = {
        {"Microphone (USB Audio Device)", 1},  // "USB Audio" at 1 before "USB Audio Device" at 2
        {"Headset Microphone (A Very Long Wireless Headset Name)", 3},  // product name cut to 31 characters
        {"Line In (Something Else)", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.friendlyName);
        // Drops the two endpoints of SetUp, so the four capture devices added below get the
        // indexes 0 to 3.
        audio::test::Reset();
        audio::test::AddEndpoint({"other", "Stereo Mix", audio::DataFlow::Capture, "Stereo Mix"});
        audio::test::AddEndpoint({"short", "Mic", audio::DataFlow::Capture, "USB Audio"});
        audio::test::AddEndpoint({"long", "Mic 2", audio::DataFlow::Capture, "USB Audio Device"});
        // This name has 33 characters. Cut to 31 it ends in "Headset Na", which still lies within
        // the second case's friendly name, so index 3 matches.
        audio::test::AddEndpoint({"headset", "Mic 3", audio::DataFlow::Capture, "A Very Long Wireless Headset Name"});
        // A render endpoint, so it supplies the friendly name to look up without joining the
        // capture devices that are searched.
        audio::test::AddEndpoint({"chosen", c.friendlyName, audio::DataFlow::Render, ""});
        void* data = Create(nullptr);
        // Read before the update because a case without a match must leave the last opened index
        // as it was.
        const int before = audio::test::LastOpenIndex();
        Update(data, "chosen");
        EXPECT_EQ(audio::test::OpenWaveInCount(), c.wantIndex < 0 ? 0 : 1);
        EXPECT_EQ(audio::test::LastOpenIndex(), c.wantIndex >= 0 ? c.wantIndex : before);
        Destroy(data);
    }
}

TEST_F(WaveAudioInTest, CaptureGoesOnAfterMoreShortBuffersThanItHas) {
    void* data = Create(nullptr);
    // Set before the update opens the device, so the first 40 buffers come back with 1000 bytes
    // instead of 3840.
    audio::test::ShortBuffers(40, 1000);
    Update(data, kMicA);
    // Five records can arrive only if the short buffers were queued again; otherwise the device
    // would have run out of them. The count of 40 below also shows that short buffers yield no
    // record, or five records would have come long before the fortieth.
    ASSERT_TRUE(DriveRecords(5));
    EXPECT_EQ(log_.Count("pHdr->dwBytesRecorded != m_unBlockSize,pHdr->dwBytesRecorded = 1000"), 40u);
    Destroy(data);
}

TEST_F(WaveAudioInTest, FailedStepsAreLoggedAndStopReleasesWhatWasMade) {
    // The calls fail at successively later steps of Start, so there is more to undo from case to
    // case. The 0x00000007 in the expected lines is MMSYSERR_NOMEM, the error set below.
    struct Case {
        const char* call;
        const char* line;
    } cases[] = {
        {"waveInOpen", "<CAudioCapture::Start>,waveInOpen failed,uiID = 0,nBufferSize = 3840"},
        {"waveInPrepareHeader", "waveInPrepareHeader failed,mmret = 0x00000007."},
        {"waveInAddBuffer", "<CAudioCapture::CreateWaveBuffer>,waveInAddBuffer failed,mmret = 0x00000007."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Without this a line logged by an earlier case could satisfy the check of a later one.
        log_.Clear();
        audio::test::FailCall(c.call, audio::MMSYSERR_NOMEM);
        CAudioCapture capture;
        const audio::WAVEFORMATEX format = CAudioCapture::CaptureFormat();
        EXPECT_FALSE(capture.Start(0, &format, CAudioCapture::kBlockSize));
        // Lifted before Stop, so that the release runs against calls that work again.
        audio::test::ClearFailures();
        EXPECT_TRUE(log_.Contains(c.line));
        ASSERT_TRUE(DriveStop([&] { capture.Stop(); }));
        EXPECT_EQ(audio::test::OpenWaveInCount(), 0);
    }
}

TEST_F(WaveAudioInTest, AStartOverARunningCaptureEndsThatOneFirst) {
    CAudioCapture capture;
    const audio::WAVEFORMATEX format = CAudioCapture::CaptureFormat();
    ASSERT_TRUE(capture.Start(0, &format, CAudioCapture::kBlockSize));
    // Started without a Stop in between. An open count of 1 together with index 1 shows that the
    // first device was closed and the second is the one running.
    ASSERT_TRUE(capture.Start(1, &format, CAudioCapture::kBlockSize));
    EXPECT_EQ(audio::test::OpenWaveInCount(), 1);
    EXPECT_EQ(audio::test::LastOpenIndex(), 1);
    capture.Stop();
    EXPECT_EQ(audio::test::OpenWaveInCount(), 0);
}

TEST_F(WaveAudioInTest, StopOnANeverStartedObjectLogsOnceAndStartChecksItsArguments) {
    CAudioCapture capture;
    // The first Stop logs its start and end lines even with nothing to stop, but no buffer wait.
    // The second adds no line.
    capture.Stop();
    EXPECT_EQ(log_.Count("<CAudioCapture::Stop> start."), 1u);
    EXPECT_EQ(log_.Count("<CAudioCapture::Stop> end."), 1u);
    EXPECT_FALSE(log_.Contains("Wait buffer end"));
    capture.Stop();
    EXPECT_EQ(log_.Count("<CAudioCapture::Stop> start."), 1u);
    // The size is valid here, so it is the null format alone that makes Start refuse.
    EXPECT_FALSE(capture.Start(0, nullptr, 3840));
    EXPECT_TRUE(log_.Contains("<CAudioCapture::Start>,param error,lpWfx = 0,nBuffSize = 3840"));
}

// A capture thread stuck in the data callback: Stop gives up after its two 10 s waits on the clock, logs it and
// returns; the thread stays owned by the library's thread group, which joins it once it ends.
TEST_F(WaveAudioInTest, AStuckCaptureThreadIsLeftToTheLibraryAfterTenSecondsAndJoinedThere) {
    // Lets the two 10 s waits pass without real waiting. Like gate below, it is declared before
    // capture and so outlives it.
    win::ScopedManualClock clock;
    // Parks the capture thread inside the callback: entered tells the test that the thread got
    // there, open lets it leave. Both flags are guarded by the gate's mutex.
    struct Gate {
        std::mutex mutex;
        std::condition_variable cv;
        bool entered = false;
        bool open = false;
    } gate;
    CAudioCapture capture;
    capture.SetDataCallback(&gate, [](void* userData, int, const uint8_t*, uint32_t) {
        auto* g = static_cast<Gate*>(userData);
        std::unique_lock<std::mutex> lock(g->mutex);
        g->entered = true;
        g->cv.notify_all();
        g->cv.wait(lock, [g] { return g->open; });
    });
    const audio::WAVEFORMATEX format = CAudioCapture::CaptureFormat();
    ASSERT_TRUE(capture.Start(0, &format, CAudioCapture::kBlockSize));
    ASSERT_TRUE(clock->WaitForBlocked(1));  // the device waits for its first period
    // One period of 10 ms, enough for the device to return a first buffer and bring the capture
    // thread into the callback.
    clock->Advance(10);
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        ASSERT_TRUE(gate.cv.wait_for(lock, std::chrono::seconds(5), [&] { return gate.entered; }));
    }

    std::atomic<bool> stopped{false};
    // Stop blocks on the manual clock, which this thread has to move on, so it must run on a
    // thread of its own.
    std::thread stopper([&] {
        capture.Stop();
        stopped = true;
    });
    // The device keeps its 10 ms periods while Stop waits, so time moves in steps until Stop returns.
    for (int i = 0; i < 100 && !stopped; ++i) {
        // Two waits of 10 s take at least 40 steps of 500 ms; the loop allows 100, which is 50 s
        // on the clock.
        clock->WaitForBlocked(2, 200);
        clock->Advance(500);
    }
    stopper.join();
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(log_.Contains("<CAudioCapture::Stop>,capture thread did not end,left to the library."));
    EXPECT_TRUE(log_.Contains("<CAudioCapture::Stop> end."));
    EXPECT_EQ(audio::test::OpenWaveInCount(), 0);

    {
        // Opened only after the checks on Stop, so the thread was stuck for the whole of it.
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.open = true;
    }
    gate.cv.notify_all();
    // Has to follow the opening of the gate, or it would wait for a thread still parked in the
    // callback. It also has to come before gate leaves scope, because that thread still uses its
    // mutex.
    VKLIVE_COMMON::LibraryThreads().Join();  // returns once the released thread has taken its quit message
}

}  // namespace
