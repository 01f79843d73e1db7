// The WASAPI capture sources over the audio stand-in and the manual clock: endpoint choice, the records they signal,
// timing, reconnection after a missing or unplugged endpoint, restarts on update, property lists and stopping.
#include <gtest/gtest.h>
#include <util/platform.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/AudioEndpoints.h"
#include "common/ObsSource.h"
#include "libonair/LogCapture.h"
#include "module/win-wasapi/WASAPISource.h"
#include "win/Clock.h"

namespace {

using audio::DataFlow;
using audio::Role;
using win_wasapi::WASAPISource;

// The third number of each id follows the flow under which SetUp adds the endpoint: 1 for capture,
// 0 for render.
constexpr char kMic[] = "{0.0.1.00000000}.{mic}";
constexpr char kHeadset[] = "{0.0.1.00000000}.{headset}";
constexpr char kSpeakers[] = "{0.0.0.00000000}.{speakers}";
constexpr char kMonitor[] = "{0.0.0.00000000}.{monitor}";

// What a test checks of one audio callback. The sample data itself is not copied, as it is only
// borrowed for the length of the call.
struct Record {
    uint32_t frames;
    int speakers;
    int format;
    uint32_t rate;
    uint64_t timestamp;
};

class WASAPISourceTest : public ::testing::Test {
protected:
    // Each flow gets different endpoints for its console and communications roles, so the name of
    // the opened device tells which role a source asked for.
    void SetUp() override {
        audio::test::Reset();
        audio::test::AddEndpoint({kMic, "Microphone (USB Audio)", DataFlow::Capture, ""});
        audio::test::AddEndpoint({kHeadset, "Headset Microphone", DataFlow::Capture, ""});
        audio::test::AddEndpoint({kSpeakers, "Speakers (Realtek)", DataFlow::Render, ""});
        audio::test::AddEndpoint({kMonitor, "Monitor Audio", DataFlow::Render, ""});
        audio::test::SetDefault(DataFlow::Capture, Role::Console, kMic);
        audio::test::SetDefault(DataFlow::Capture, Role::Communications, kHeadset);
        audio::test::SetDefault(DataFlow::Render, Role::Console, kSpeakers);
        audio::test::SetDefault(DataFlow::Render, Role::Communications, kMonitor);
        obs_func::obs_source_add_audio_capture_callback(&source_, OnAudio, this);
    }
    void TearDown() override {
        obs_func::obs_source_remove_audio_capture_callback(&source_, OnAudio, this);
        // Every test has to destroy the sources it created; a client still open here means that
        // one was left behind or did not close its stream.
        EXPECT_EQ(audio::test::OpenClients(), 0);
        audio::test::Reset();
    }

    // Can run on a source's own thread while the test waits, so `records_` is touched only under
    // `mutex_`. The notification wakes DriveRecords.
    static void OnAudio(void* param, obs_func::obs_source_t*, const struct obs_source_audio* audio, bool) {
        auto* self = static_cast<WASAPISourceTest*>(param);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->records_.push_back(
            {audio->frames, audio->speakers, audio->format, audio->samples_per_sec, audio->timestamp});
        self->cv_.notify_all();
    }

    size_t Records() {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_.size();
    }

    // Moves the clock one 10 ms period at a time until `count` records arrived (bounded).
    bool DriveRecords(size_t count) {
        // At most 50 periods, or 500 ms of manual time. The clock is moved only after waiting for
        // a thread to block on it, and it moves at least once even if enough records are already
        // there.
        for (int i = 0; i < 50; ++i) {
            clock_->WaitForBlocked(1, 200);
            clock_->Advance(10);
            std::unique_lock<std::mutex> lock(mutex_);
            // This wait runs in real time, up to 100 ms a round. `count` is a total, not an
            // increase, so a caller either clears `records_` first or adds to the number it
            // already has.
            if (cv_.wait_for(lock, std::chrono::milliseconds(100), [&] { return records_.size() >= count; }))
                return true;
        }
        return false;
    }

    // Moves the clock by `ms` in 10 ms steps, leaving each woken thread time to act, until `line` is logged `times`.
    bool DriveUntilLogged(const std::string& line, size_t times, uint64_t ms) {
        for (uint64_t done = 0; done < ms; done += 10) {
            clock_->WaitForBlocked(1, 200);
            clock_->Advance(10);
            // Counts over the whole log since it was last cleared, so `times` has to include lines
            // written before this call.
            if (log_.Count(line) >= times) return true;
        }
        // The last woken thread may still be at work: a bounded real-time look, the clock standing still.
        for (int i = 0; i < 2000 && log_.Count(line) < times; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return log_.Count(line) >= times;
    }

    // A null `deviceId` leaves the setting unset, which differs from storing a string. The caller
    // owns the returned object and must release it.
    obs_data_t* Settings(const char* deviceId, bool timing) {
        obs_data_t* settings = obs_data_create();
        if (deviceId != nullptr) obs_data_set_string(settings, "device_id", deviceId);
        obs_data_set_bool(settings, "use_device_timing", timing);
        return settings;
    }

    // Returns the source's data, which the test must pass to Destroy. The settings are released as
    // soon as create returns, so this helper keeps no reference to them.
    void* Create(bool input, const char* deviceId, bool timing = false) {
        const obs_func::obs_source_info info = input ? WASAPISource::InputInfo() : WASAPISource::OutputInfo();
        obs_data_t* settings = Settings(deviceId, timing);
        void* data = info.create(settings, &source_);
        obs_data_release(settings);
        return data;
    }

    void Update(void* data, const char* deviceId, bool timing = false) {
        obs_data_t* settings = Settings(deviceId, timing);
        WASAPISource::InputInfo().update(data, settings);
        obs_data_release(settings);
    }

    // Used for output sources too, so both kinds have to share one destroy callback.
    static void Destroy(void* data) { WASAPISource::InputInfo().destroy(data); }

    // The clock is already manual when a test creates its source. Members are destroyed in reverse
    // order, `records_`, `cv_` and `mutex_` first, so no callback may arrive after TearDown has
    // removed it.
    onair_test::LogCapture log_;
    win::ScopedManualClock clock_;
    obs_func::obs_source source_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Record> records_;
};

TEST_F(WASAPISourceTest, RegistersBothKindsWithTheirDefaults) {
    const obs_func::obs_source_info input = WASAPISource::InputInfo();
    const obs_func::obs_source_info output = WASAPISource::OutputInfo();
    EXPECT_STREQ(input.id, "wasapi_input_capture");
    EXPECT_STREQ(output.id, "wasapi_output_capture");
    EXPECT_EQ(input.output_flags, 130u);
    // 642 is 130 plus 512: the output kind carries the input kind's flags and one more.
    EXPECT_EQ(output.output_flags, 642u);
    EXPECT_STREQ(input.get_name(nullptr), "AudioInput");
    EXPECT_STREQ(output.get_name(nullptr), "AudioOutput");
    obs_data_t* settings = obs_data_create();
    input.get_defaults(settings);
    EXPECT_STREQ(obs_data_get_string(settings, "device_id"), "");
    EXPECT_FALSE(obs_data_get_bool(settings, "use_device_timing"));
    // Runs on the same settings object on purpose: the output defaults must replace both input
    // defaults set just before.
    output.get_defaults(settings);
    EXPECT_STREQ(obs_data_get_string(settings, "device_id"), "default");
    EXPECT_TRUE(obs_data_get_bool(settings, "use_device_timing"));
    obs_data_release(settings);
}

TEST_F(WASAPISourceTest, DefaultInAnyCaseOpensTheCommunicationsCaptureOrConsoleRenderEndpoint) {
    struct Case {
        bool input;
        const char* id;
        const char* line;
    } cases[] = {
        {true, "default", "WASAPI: Device 'Headset Microphone' initialized"},
        {true, "DEFAULT", "WASAPI: Device 'Headset Microphone' initialized"},
        {false, "Default", "WASAPI: Device 'Speakers (Realtek)' initialized"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        log_.Clear();
        void* data = Create(c.input, c.id);
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(log_.Contains(c.line));
        // This line belongs to attempts with an explicit id, which later tests count; opening a
        // default endpoint must not log it.
        EXPECT_FALSE(log_.Contains("#Wasapi init audio device"));
        Destroy(data);
        EXPECT_TRUE(log_.Contains("WASAPI: Device '"));
    }
    // The loopback stream was primed with a silent render buffer of 5 s.
    EXPECT_EQ(audio::test::RenderedFrames(kSpeakers), 240'000u);
}

TEST_F(WASAPISourceTest, CapturesRecordsOfTheMixFormatWithArrivalOrDeviceTimestamps) {
    const uint64_t before = os_gettime_ns();
    void* data = Create(true, kMic);
    ASSERT_TRUE(DriveRecords(2));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Record& r : records_) {
            // One 10 ms period at 48,000 frames a second is 480 frames.
            EXPECT_EQ(r.frames, 480u);
            EXPECT_EQ(r.speakers, 2);
            EXPECT_EQ(r.format, AUDIO_FORMAT_FLOAT);
            EXPECT_EQ(r.rate, 48000u);
            EXPECT_GE(r.timestamp, before);  // arrival time
            EXPECT_LE(r.timestamp, os_gettime_ns());
        }
        // Starts the count again, so that the next DriveRecords(2) waits for two new records
        // rather than returning on the old ones.
        records_.clear();
    }
    // Timing alone changes without a restart; the next packets carry the device's position in nanoseconds.
    Update(data, kMic, true);
    EXPECT_FALSE(log_.Contains("Terminated"));
    ASSERT_TRUE(DriveRecords(2));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the newest record is checked, since one stamped with its arrival time may still
        // have come in between the clearing and the update.
        const Record& last = records_.back();
        // The manual clock counts whole milliseconds, so a device position taken from it is a
        // multiple of 1,000,000 ns. Below, it may trail the clock by at most 30 ms, three periods.
        EXPECT_EQ(last.timestamp % 1'000'000, 0u);
        EXPECT_LE(last.timestamp, win::NowMs() * 1'000'000);
        EXPECT_GE(last.timestamp, (win::NowMs() - 30) * 1'000'000);
    }
    Destroy(data);
    EXPECT_EQ(log_.Count("WASAPI: Device 'Microphone (USB Audio)' Terminated"), 1u);
}

TEST_F(WASAPISourceTest, ADeviceIdChangeEvenInCaseRestartsTheStream) {
    void* data = Create(true, kMic);
    // Ids are compared with their case, so this counts as a change: the running stream ends and
    // the new id matches no endpoint. The log is read without moving the clock, so the restart
    // happens within Update.
    Update(data, "{0.0.1.00000000}.{MIC}");
    EXPECT_EQ(log_.Count("Terminated"), 1u);
    EXPECT_TRUE(log_.Contains("Device '{0.0.1.00000000}.{MIC}' not found.  Waiting for device"));
    // The source is now waiting for a missing device, and a new id must open at once instead of
    // after the rest of that wait.
    Update(data, kHeadset);
    EXPECT_TRUE(log_.Contains("WASAPI: Device 'Headset Microphone' initialized"));
    Destroy(data);
}

TEST_F(WASAPISourceTest, AnEmptyInputIdRetriesEveryThreeSecondsWithoutWarnings) {
    void* data = Create(true, "");
    EXPECT_TRUE(log_.Contains("[WASAPISource::WASAPISource] Device '' not found.  Waiting for device"));
    EXPECT_EQ(log_.Count("#Wasapi init audio device-  id:"), 1u);
    // The attempt made during Create is the first of the count, so 2 needs one retry within 3,000
    // ms and 3 needs another after that.
    ASSERT_TRUE(DriveUntilLogged("#Wasapi init audio device-  id:", 2, 3000));
    // The drive stops at the step where the retry is seen, so one logged early, say after 2,950
    // ms, would leave the clock off the full second.
    EXPECT_EQ(win::NowMs() % 1000, 0u);
    ASSERT_TRUE(DriveUntilLogged("#Wasapi init audio device-  id:", 3, 3000));
    for (const auto& line : log_.Lines()) EXPECT_EQ(line.text.find("[WARN]"), std::string::npos) << line.text;
    Destroy(data);  // stops during the reconnect wait
}

TEST_F(WASAPISourceTest, AnUnpluggedEndpointIsLoggedOnceAndCaptureResumesOnReplug) {
    void* data = Create(true, kMic);
    // Capture must be under way before the unplugging, so that the loss is met by a running stream
    // and not by the first initialisation.
    ASSERT_TRUE(DriveRecords(1));
    audio::test::Unplug(kMic);
    ASSERT_TRUE(DriveUntilLogged("Device 'Microphone (USB Audio)' invalidated.  Retrying", 1, 100));
    // Two failing attempts while it is away: one warning.
    ASSERT_TRUE(DriveUntilLogged("#Wasapi init audio device-  id:", 3, 6500));
    EXPECT_EQ(log_.Count("[WASAPISource::TryInitialize]:[Microphone (USB Audio)] Failed to activate client context: "
                         "88890004"),
              1u);
    audio::test::Replug(kMic);
    // The second such line, as Create logged the first. 3,500 ms covers one full retry interval.
    ASSERT_TRUE(DriveUntilLogged("WASAPI: Device 'Microphone (USB Audio)' initialized", 2, 3500));
    const size_t before = Records();
    ASSERT_TRUE(DriveRecords(before + 2));
    EXPECT_EQ(log_.Count("invalidated.  Retrying"), 1u);
    Destroy(data);
}

TEST_F(WASAPISourceTest, StopEndsEveryThreadWhileTheEndpointIsAway) {
    void* data = Create(true, kMic);
    ASSERT_TRUE(DriveRecords(1));
    audio::test::Unplug(kMic);
    ASSERT_TRUE(DriveUntilLogged("invalidated.  Retrying", 1, 100));
    Destroy(data);  // the reconnect thread waits for its next attempt
    // Checked directly after Destroy without moving the clock, so the clients must be closed by
    // the time it returns.
    EXPECT_EQ(audio::test::OpenClients(), 0);
}

TEST_F(WASAPISourceTest, LoopbackSignalsOnlyWhileTheSpeakerPlays) {
    void* data = Create(false, kSpeakers);
    // A fixed five periods, 50 ms, because silence cannot be waited for: DriveRecords would only
    // run into its limit.
    for (int i = 0; i < 5; ++i) {
        clock_->WaitForBlocked(1, 200);
        clock_->Advance(10);
    }
    EXPECT_EQ(Records(), 0u);
    audio::test::Play(kSpeakers, audio::Playing::Tone);
    ASSERT_TRUE(DriveRecords(2));
    Destroy(data);
}

TEST_F(WASAPISourceTest, SpeakerLayoutsFollowTheChannelMaskOrTheChannelCount) {
    struct Case {
        uint32_t mask;
        uint16_t channels;
        // The mask decides where the channel count cannot: six channels give 6 for 0x3F but 7 for
        // 0x60F, and four give 4 for 0x33 but 10 for 0x107. With mask 0 the count alone is used,
        // so 2 channels give 2.
        int layout;
    } cases[] = {{0x0B, 3, 3}, {0x33, 4, 4},  {0x3B, 5, 5},   {0x3F, 6, 6}, {0x60F, 6, 7},
                 {0xFF, 8, 8}, {0x63F, 8, 9}, {0x107, 4, 10}, {0x4, 1, 1},  {0, 2, 2}};
    for (const Case& c : cases) EXPECT_EQ(WASAPISource::ToSpeakerLayout(c.mask, c.channels), c.layout) << c.mask;

    // A plain (not extensible) mono stream: the channel count is the layout.
    audio::test::SetMixFormat(kHeadset, {1, 16000, false, 0});
    void* data = Create(true, kHeadset);
    ASSERT_TRUE(DriveRecords(1));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        EXPECT_EQ(records_.front().speakers, 1);
        EXPECT_EQ(records_.front().rate, 16000u);
        // The period stays 10 ms, so the lower rate makes smaller packets: 16,000 / 100 = 160
        // frames.
        EXPECT_EQ(records_.front().frames, 160u);
    }
    // The logged sizes follow from each other: 32 bits on 1 channel make an align of 4 bytes, and
    // 4 * 16,000 gives 64,000 bytes a second.
    EXPECT_TRUE(
        log_.Contains("wasApi format. format:3 channel:1 samples:16000 avgByte:64000 align:4 bits:32 cbSize=0"));
    Destroy(data);
}

TEST_F(WASAPISourceTest, PropertiesListTheActiveEndpointsOfEachFlow) {
    // The headset is still known but no longer active, so it must be missing from the input list.
    audio::test::Unplug(kHeadset);
    struct Case {
        bool input;
        std::vector<std::pair<std::string, std::string>> items;
    } cases[] = {
        {true, {{"Microphone (USB Audio)", kMic}}},
        {false, {{"Speakers (Realtek)", kSpeakers}, {"Monitor Audio", kMonitor}}},
    };
    for (const Case& c : cases) {
        obs_properties_t* props =
            (c.input ? WASAPISource::InputInfo() : WASAPISource::OutputInfo()).get_properties(nullptr);
        obs_property_t* list = obs_properties_get(props, "device_id");
        ASSERT_NE(list, nullptr);
        EXPECT_STREQ(obs_property_description(list), "Device");
        ASSERT_EQ(obs_property_list_item_count(list), c.items.size());
        // Order counts as well: items are expected as SetUp added the endpoints, with the readable
        // name shown and the endpoint id as the value stored in "device_id".
        for (size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(obs_property_list_item_name(list, i), c.items[i].first);
            EXPECT_EQ(obs_property_list_item_string(list, i), c.items[i].second);
        }
        EXPECT_NE(obs_properties_get(props, "use_device_timing"), nullptr);
        obs_properties_destroy(props);
    }
}

TEST_F(WASAPISourceTest, NoEndpointsOrAFailedEnumerationGiveAnEmptyListAndStillTheTimingProperty) {
    // Drops the endpoints SetUp added, so the enumeration succeeds with nothing in it; the second
    // half of the test makes the call itself fail.
    audio::test::Reset();
    obs_properties_t* props = WASAPISource::GetWASAPIProperties(true);
    EXPECT_EQ(obs_property_list_item_count(obs_properties_get(props, "device_id")), 0u);
    EXPECT_NE(obs_properties_get(props, "use_device_timing"), nullptr);
    obs_properties_destroy(props);

    audio::test::FailCall("EnumAudioEndpoints", 0x80004005u);
    // A leftover entry shows that the list is emptied even when the enumeration fails, so a caller
    // never sees old devices.
    std::vector<win_wasapi::AudioDeviceEntry> devices{{"stale", "stale"}};
    WASAPISource::GetWASAPIAudioDevices(devices, false);
    EXPECT_TRUE(devices.empty());
    EXPECT_TRUE(log_.Contains("[GetWASAPIAudioDevices] Failed to enumerate devices: 80004005"));
}

}  // namespace
