// The video handle and its frame pipeline over real libobs video outputs (label media): synthetic cameras, screens
// and windows on the manual clock, a consumer connected to the output in place of an encoder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "avmanager/AVDevice.h"
#include "avmanager/Source.h"
#include "avmanager/avhandle/AVHandle.h"
#include "avmanager/avhandle/VideoOutputSettings.h"
#include "avmanager/avhandle/tVideoHandle.h"
#include "common/EngineFormats.h"
#include "common/ModuleTable.h"
#include "common/ObsExt.h"
#include "common/TestPatternSource.h"
#include "common/VideoFrameOutput.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"
#include "libonair/avmanager/SyntheticKinds.h"
#include "win/Clock.h"
#include "win/ClockProbe.h"
#include "win/ExecutionState.h"

using avmanager::AVHandleCallback;
using avmanager::RawVideoFrame;
using avmanager::tVideoHandle;
using avmanager::VideoPipeline;
using obs_func::TestPatternSource;
using onair_test::LogCapture;
using onair_test::ScratchProfile;

namespace {

constexpr uint64_t kFrameMs = 50;  // 20 fps
constexpr int kLead = static_cast<int>(VideoPipeline::kLeadFrames);

template <class Pred>
bool Eventually(Pred pred, int timeoutMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// What reached the video output's consumer: the frame count, the last frame's planes (I420 of the output size) and
// the number each frame shows when the pattern draws them.
class Consumer {
public:
    static void OnFrame(void* param, struct video_data* frame) {
        auto* self = static_cast<Consumer*>(param);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->frames_++;
        if (self->width_ >= TestPatternSource::kNumberBits * TestPatternSource::kNumberBlock)
            self->numbers_.push_back(
                TestPatternSource::ReadNumber(frame->data[0], static_cast<int>(frame->linesize[0])));
        for (int p = 0; p < 3; ++p) {
            const uint32_t rows = p == 0 ? self->height_ : self->height_ / 2;
            self->planes_[p].assign(frame->data[p], frame->data[p] + size_t{frame->linesize[p]} * rows);
            self->linesize_[p] = frame->linesize[p];
        }
        self->changed_.notify_all();
    }
    void Connect(video_t* video) {
        const struct video_output_info* info = video_output_get_info(video);
        height_ = info->height;
        width_ = info->width;
        video_ = video;
        video_output_connect(video, nullptr, &Consumer::OnFrame, this);
    }
    void Disconnect() {
        if (video_ != nullptr) video_output_disconnect(video_, &Consumer::OnFrame, this);
        video_ = nullptr;
    }
    // Waits (real time) for at least `count` frames; the count then.
    int WaitFor(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return frames_ >= count; });
        return frames_;
    }
    int Frames() {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }
    std::vector<uint32_t> Numbers() {
        std::lock_guard<std::mutex> lock(mutex_);
        return numbers_;
    }
    int Sample(int plane, uint32_t x, uint32_t y) {
        std::lock_guard<std::mutex> lock(mutex_);
        const size_t at = size_t{y} * linesize_[plane] + x;
        return at < planes_[plane].size() ? planes_[plane][at] : -1;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int frames_ = 0;
    std::vector<uint32_t> numbers_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    video_t* video_ = nullptr;
    std::vector<uint8_t> planes_[3];
    uint32_t linesize_[3] = {};
};

// The frames a handle callback saw: their records and (for ARGB frames) the pixels of the last one.
struct Deliveries {
    std::mutex mutex;
    std::vector<RawVideoFrame> frames;
    std::vector<uint8_t> lastPixels;
    std::vector<void*> extras;

    static void Record(void* record, void* extra, void* self) {
        auto* d = static_cast<Deliveries*>(self);
        auto* frame = static_cast<RawVideoFrame*>(record);
        std::lock_guard<std::mutex> lock(d->mutex);
        d->frames.push_back(*frame);
        d->extras.push_back(extra);
        d->lastPixels.assign(frame->data, frame->data + frame->size);
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return frames.size();
    }
    RawVideoFrame Last() {
        std::lock_guard<std::mutex> lock(mutex);
        return frames.back();
    }
    // The B, G, R bytes of the last 32-bit frame at (x, y).
    std::vector<int> Bgr(int x, int y) {
        std::lock_guard<std::mutex> lock(mutex);
        const size_t at = (size_t(y) * frames.back().width + x) * 4;
        return {lastPixels.at(at), lastPixels.at(at + 1), lastPixels.at(at + 2)};
    }
};

// A pretreatment callback that holds the data-process thread until the test grants it a frame (or lets all pass).
class Stepper {
public:
    static void Pretreat(void* record, void* extra, void* self) {
        auto* stepper = static_cast<Stepper*>(self);
        std::unique_lock<std::mutex> lock(stepper->mutex_);
        stepper->waiting_ = true;
        stepper->changed_.notify_all();
        stepper->changed_.wait_for(lock, std::chrono::seconds(10),
                                   [&] { return stepper->open_ || stepper->permits_ > 0; });
        stepper->waiting_ = false;
        if (!stepper->open_ && stepper->permits_ > 0) --stepper->permits_;
        (void)record;
        (void)extra;
    }
    void Grant(int permits) {
        std::lock_guard<std::mutex> lock(mutex_);
        permits_ += permits;
        changed_.notify_all();
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Waits (real time) until the data-process thread waits in the stepper.
    bool WaitUntilHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return waiting_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int permits_ = 0;
    bool open_ = false;
    bool waiting_ = false;
};

// Blackens every frame it is offered.
void Blacken(void* record, void*, void*) {
    auto* frame = static_cast<RawVideoFrame*>(record);
    const size_t luma = size_t(frame->width) * frame->height;
    std::memset(frame->data, 16, luma);
    std::memset(frame->data + luma, 128, frame->size - luma);
}

class VideoHandleMediaTest : public onair_test::GlobalCoreTest {
protected:
    void SetUp() override {
        GlobalCoreTest::SetUp();
        clock_.emplace();
        config_set_uint(profile_, "Video", "FPSType", 1);
        config_set_uint(profile_, "Video", "FPSInt", 1000 / kFrameMs);
        config_set_string(profile_, "Video", "ColorFormat", "I420");
        config_set_uint(profile_, "Video", "BaseCX", 640);
        config_set_uint(profile_, "Video", "BaseCY", 360);
        config_set_uint(profile_, "Video", "OutputCX", 640);
        config_set_uint(profile_, "Video", "OutputCY", 360);
        config_set_uint(profile_, "Video", "DefaultScaleCX", 640);
        config_set_uint(profile_, "Video", "DefaultScaleCY", 360);
        config_set_uint(profile_, "Video", "VBitrate", 900);
    }

    void TearDown() override {
        Close();
        clock_.reset();
        GlobalCoreTest::TearDown();
    }

    // Opens a device of `kind` whose pattern delivers `format`, lets the pattern send its first frame, then adds the
    // handle half an interval later and connects the consumer. The frame thread has made its first pass (which finds
    // no timing entry). The pattern's frames fall due half an interval before the frame thread's passes, so a tick
    // can let each frame arrive before the pass that takes it: at one instant the two threads would race.
    void Open(int kind, int format, uint32_t width = 1280, uint32_t height = 720, bool numbered = false) {
        TestPatternSource::SetFormat({width, height, 1000 / kFrameMs, format, numbered});
        avmanager::AVDeviceEntry params;
        params.kind = kind;
        params.identifier = "pattern";
        device_ = devices_.createDevice(params, profile_);
        ASSERT_NE(device_, nullptr);
        const uint64_t sent = TestPatternSource::FramesDelivered();
        ASSERT_TRUE((*clock_)->WaitForBlocked(1)) << "the pattern's thread paces from the time it started";
        (*clock_)->Advance(kFrameMs);
        ASSERT_TRUE(Eventually([&] { return TestPatternSource::FramesDelivered() > sent; }));
        (*clock_)->Advance(kFrameMs / 2);
        ASSERT_TRUE(handles_.addDevice(device_.get()));
        handle_ = std::dynamic_pointer_cast<tVideoHandle>(handles_.getHandle(kind));
        ASSERT_NE(handle_, nullptr);
        consumer_.Connect(handle_->videoOutput());
        ASSERT_TRUE(Eventually([&] { return handle_->pipeline()->passes() == 1; }));
    }

    void Close() {
        if (device_ == nullptr) return;
        consumer_.Disconnect();
        handle_.reset();
        handles_.removeDevice(device_->kind);
        devices_.destroyDevice(device_.get());
        device_.reset();
    }

    // One frame interval: the pattern sends its next frame, then the frame thread makes its next pass; with `settle`
    // the data-process thread has then queued what that pass captured (it may already have gone out in the same pass).
    // Time moves only once the frame thread waits for that pass, so it reckons its wait from the time it passed at.
    void Tick(bool settle = true) {
        VideoPipeline* pipeline = handle_->pipeline();
        ASSERT_TRUE(win::WaitForBlockedUntil((*clock_)->NowMs() + kFrameMs)) << "the frame thread waits for its pass";
        const uint64_t passes = pipeline->passes();
        const uint64_t processed = pipeline->processed();
        const uint64_t sent = TestPatternSource::FramesDelivered();
        (*clock_)->Advance(kFrameMs / 2);
        ASSERT_TRUE(Eventually([&] { return TestPatternSource::FramesDelivered() > sent; }));
        (*clock_)->Advance(kFrameMs - kFrameMs / 2);
        ASSERT_TRUE(Eventually([&] { return pipeline->passes() == passes + 1; }));
        if (settle) {
            ASSERT_TRUE(Eventually([&] { return pipeline->processed() > processed; }))
                << "pending " << pipeline->pendingCount() << ", output " << pipeline->outputCount();
        }
    }

    // One frame interval with the data-process thread held in the stepper until the pass is done, so each pass
    // finds exactly the frame the previous one captured.
    void StepTick() {
        VideoPipeline* pipeline = handle_->pipeline();
        const uint64_t processed = pipeline->processed();
        ASSERT_NO_FATAL_FAILURE(Tick(false));
        stepper_.Grant(1);
        ASSERT_TRUE(Eventually([&] { return pipeline->processed() == processed + 1; }));
    }

    // Every tick is accounted for: the consumer saw one frame per interval, except the intervals the next write
    // will cover.
    void ExpectEveryTickCounted(int ticks) {
        int unwritten = 0;
        {
            std::lock_guard<std::mutex> lock(device_->core->vframe_mutex);
            unwritten = device_->core->ticks_since_write;
        }
        EXPECT_EQ(consumer_.WaitFor(ticks - unwritten), ticks - unwritten);
        EXPECT_EQ(unwritten, 0);
    }

    void SetCallback(int type, obs_func::HandleCallback callback, void* data) {
        ASSERT_TRUE(handles_.addDeviceCallback(AVHandleCallback{device_->kind, type, callback, data}));
    }

    std::optional<win::ScopedManualClock> clock_;
    onair_test::SyntheticKinds kinds_;
    ScratchProfile profile_;
    avmanager::AVDevice devices_;
    avmanager::AVHandle handles_;
    std::unique_ptr<avmanager::AVDeviceEntry> device_;
    std::shared_ptr<tVideoHandle> handle_;
    Consumer consumer_;
    Stepper stepper_;
};

TEST_F(VideoHandleMediaTest, Yuy2CameraFramesAreConvertedScaledAndOffered) {
    Deliveries pretreated;
    Deliveries delivered;
    ASSERT_NO_FATAL_FAILURE(Open(4, obs_func::kEngineFormatYUY2));
    SetCallback(3, &Deliveries::Record, &pretreated);
    SetCallback(2, &Deliveries::Record, &delivered);
    for (int i = 0; i < 3 + kLead; ++i) Tick();

    ASSERT_GE(pretreated.Count(), 3u);
    const RawVideoFrame pre = pretreated.Last();
    EXPECT_EQ(pre.format, 1);
    EXPECT_EQ(pre.width, 640);
    EXPECT_EQ(pre.height, 360);
    EXPECT_EQ(pre.kind, 1);
    EXPECT_EQ(pre.size, 640 * 360 * 3 / 2);
    const RawVideoFrame argb = delivered.Last();
    EXPECT_EQ(argb.format, 9);
    EXPECT_EQ(argb.width, 640);
    EXPECT_EQ(argb.height, 360);
    EXPECT_EQ(argb.size, 921600);
    EXPECT_EQ(delivered.extras.back(), nullptr);
    for (int bar = 0; bar < TestPatternSource::kBarCount; ++bar) {
        const TestPatternSource::Bar& colour = TestPatternSource::BarColour(bar);
        const std::vector<int> bgr = delivered.Bgr(640 * (2 * bar + 1) / 8, 180);
        EXPECT_NEAR(bgr[0], colour.b, 12) << bar;
        EXPECT_NEAR(bgr[1], colour.g, 12) << bar;
        EXPECT_NEAR(bgr[2], colour.r, 12) << bar;
    }

    ASSERT_GE(consumer_.WaitFor(2), 2);
    const struct video_output_info* info = video_output_get_info(handle_->videoOutput());
    EXPECT_EQ(info->format, VIDEO_FORMAT_I420);
    EXPECT_EQ(info->width, 640u);
    EXPECT_EQ(info->height, 360u);
    EXPECT_NEAR(consumer_.Sample(0, 80, 180), TestPatternSource::BarColour(0).y, 4);
    EXPECT_NEAR(consumer_.Sample(1, 120, 90), TestPatternSource::BarColour(1).u, 4);

    // A pretreatment change reaches the output (and the preview).
    SetCallback(3, &Blacken, nullptr);
    bool black = false;
    for (int i = 0; i < 5 && !black; ++i) {
        Tick();
        black = Eventually([&] { return consumer_.Sample(0, 80, 180) == 16; }, 500);
    }
    EXPECT_TRUE(black);
    EXPECT_EQ(consumer_.Sample(2, 40, 90), 128);
    EXPECT_LE(delivered.Bgr(80, 180)[2], 4);
}

TEST_F(VideoHandleMediaTest, EveryCaptureFormatArrivesWithThePatternsColours) {
    const struct {
        int format;
        bool reversed;
    } cases[] = {
        {obs_func::kEngineFormatI420, false}, {obs_func::kEngineFormatNV12, false},
        {obs_func::kEngineFormatYUY2, false}, {obs_func::kEngineFormatYVYU, false},
        {obs_func::kEngineFormatUYVY, false}, {obs_func::kEngineFormatBGRX, false},
        {obs_func::kEngineFormatXRGB, true},
    };
    for (const auto& c : cases) {
        Deliveries delivered;
        ASSERT_NO_FATAL_FAILURE(Open(16, c.format, 640, 360));
        SetCallback(2, &Deliveries::Record, &delivered);
        Tick();
        Tick();
        ASSERT_GE(delivered.Count(), 1u) << c.format;
        EXPECT_EQ(delivered.Last().kind, 4) << "window frames carry kind 4";
        for (int bar = 0; bar < TestPatternSource::kBarCount; ++bar) {
            const TestPatternSource::Bar& colour = TestPatternSource::BarColour(c.reversed ? 3 - bar : bar);
            const std::vector<int> bgr = delivered.Bgr(640 * (2 * bar + 1) / 8, 180);
            EXPECT_NEAR(bgr[0], colour.b, 12) << c.format << " bar " << bar;
            EXPECT_NEAR(bgr[1], colour.g, 12) << c.format << " bar " << bar;
            EXPECT_NEAR(bgr[2], colour.r, 12) << c.format << " bar " << bar;
        }
        Close();
    }
}

TEST_F(VideoHandleMediaTest, EveryIntervalGetsOneFrameOnceTheLeadWaitsAndADroppedFrameLeavesNoRepeat) {
    LogCapture log;
    ASSERT_NO_FATAL_FAILURE(Open(4, obs_func::kEngineFormatI420, 640, 360));
    EXPECT_EQ(log.Count("[WARN] invalid vframe info buffer data!"), 1u) << "the first pass has no timing entry";
    SetCallback(3, &Stepper::Pretreat, &stepper_);
    // The output starts once kLead finished frames wait; the intervals before it cover nothing.
    for (int i = 0; i < kLead; ++i) StepTick();
    EXPECT_EQ(consumer_.Frames(), 0);
    int intervals = 0;  // the intervals the output covers
    for (int i = 0; i < 5; ++i) StepTick(), ++intervals;
    ExpectEveryTickCounted(intervals);

    // While the source's drop flag is set, one finished frame per tick is discarded, and its interval with it.
    device_->source->obsSource()->drop_frame = true;
    for (int i = 0; i < 3; ++i) StepTick();
    EXPECT_EQ(log.Count("[WARN] video droping frame! type:1 #1"), 3u);
    device_->source->obsSource()->drop_frame = false;
    StepTick(), ++intervals;
    ExpectEveryTickCounted(intervals);

    // Captures the data-process thread has not converted: the waiting frames go out first, then the output repeats
    // its last frame each interval; the sixth pending finds five waiting and is dropped.
    Tick(false), ++intervals;  // a waiting frame goes out; this capture is held in the stepper
    ASSERT_TRUE(stepper_.WaitUntilHeld());
    for (int i = 0; i < 6; ++i) Tick(false), ++intervals;
    EXPECT_EQ(handle_->pipeline()->pendingCount(), 5u);
    EXPECT_EQ(log.Count("[INFO] busy for scene handle video data. #size:5"), 1u);
    ExpectEveryTickCounted(intervals);
    const uint64_t processed = handle_->pipeline()->processed();
    stepper_.Open();
    ASSERT_TRUE(Eventually([&] { return handle_->pipeline()->processed() == processed + 6; }));
    for (int i = 0; i < 2; ++i) Tick(), ++intervals;
    ExpectEveryTickCounted(intervals);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(consumer_.Frames(), intervals) << "one frame per interval, no more";
}

TEST_F(VideoHandleMediaTest, EachCapturedFrameIsWrittenOnceInOrder) {
    // A numbered pattern: the output's frames show the captured frames' numbers with neither a repeat nor a gap.
    ASSERT_NO_FATAL_FAILURE(Open(4, obs_func::kEngineFormatI420, 640, 360, true));
    for (int i = 1; i <= 12 + kLead; ++i) {
        ASSERT_NO_FATAL_FAILURE(Tick());
        // The consumer keeps step: libobs's output, whose cache holds a few frames, never repeats one for a lagging
        // consumer, so what it shows is what the pipeline wrote.
        if (i > kLead) ASSERT_GE(consumer_.WaitFor(i - kLead), i - kLead) << "tick " << i;
    }
    ASSERT_GE(consumer_.WaitFor(12), 12);
    const std::vector<uint32_t> numbers = consumer_.Numbers();
    ASSERT_GE(numbers.size(), 12u);
    for (size_t i = 1; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers[i - 1] + 1) << "frame " << i;
}

TEST_F(VideoHandleMediaTest, ARunOfSameSizeFramesReusesThePipelinesBlocks) {
    // Every frame needs a copy, an I420 block, a scaled block and an ARGB picture: made anew for each frame, they
    // would cost the kernel a page clearing per frame. They come back to the pipeline's pool when the frame is done.
    Deliveries delivered;
    ASSERT_NO_FATAL_FAILURE(Open(4, obs_func::kEngineFormatYUY2));
    SetCallback(2, &Deliveries::Record, &delivered);
    for (int i = 0; i < 20 + kLead; ++i) Tick();
    ASSERT_GE(handle_->pipeline()->processed(), 20u);
    ASSERT_GE(delivered.Count(), 20u);
    EXPECT_LE(handle_->pipeline()->pool().Made(), VideoPipeline::kPoolBlocks);
}

TEST_F(VideoHandleMediaTest, RefusedFramesNeverReachTheOutput) {
    LogCapture log;
    ASSERT_NO_FATAL_FAILURE(Open(4, obs_func::kEngineFormatARGB, 64, 32));
    for (int i = 0; i < 3; ++i) Tick(false);
    EXPECT_EQ(log.Count("[WARN] invalid Indata frame data."), 3u);
    EXPECT_EQ(handle_->pipeline()->pendingCount(), 0u);
    EXPECT_EQ(consumer_.Frames(), 0);
}

TEST_F(VideoHandleMediaTest, VideoInfoFollowsTheCamerasSizeAndDefaults) {
    tVideoHandle unopened;
    {
        LogCapture log;
        EXPECT_FALSE(unopened.getVideoInfo().has_value());
        EXPECT_TRUE(log.Contains("[WARN] get video(t:-1) info. - nullptr !!!"));
    }
    config_set_uint(profile_, "Video", "DefaultScaleCX", 1280);
    config_set_uint(profile_, "Video", "DefaultScaleCY", 720);
    const struct {
        int kind;
        uint32_t width, height;
        uint32_t wantWidth, wantHeight;
    } cases[] = {
        {4, 1920, 1080, 1280, 720},
        {4, 640, 480, 640, 480},
        {8, 800, 600, 640, 360},  // a screen reports its output's size
    };
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Open(c.kind, obs_func::kEngineFormatI420, c.width, c.height));
        LogCapture log;
        const std::optional<avmanager::HandleVideoInfo> info = handle_->getVideoInfo();
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->width, c.wantWidth) << c.width;
        EXPECT_EQ(info->height, c.wantHeight) << c.width;
        EXPECT_EQ(info->fpsNum, 20u);
        EXPECT_EQ(info->fpsDen, 1u);
        EXPECT_EQ(info->bitrate, 900u);
        EXPECT_EQ(info->format, 1u);
        if (c.kind == 4) {
            EXPECT_TRUE(log.Contains("get video(t:4) info. - HW(cx:1280,cy:720,w:" + std::to_string(c.width)));
        }
        Close();
    }
}

TEST_F(VideoHandleMediaTest, CallbacksTurnOffWithANullFunctionAndFramesStillFlow) {
    Deliveries pretreated;
    ASSERT_NO_FATAL_FAILURE(Open(8, obs_func::kEngineFormatBGRX, 640, 360));
    SetCallback(3, &Deliveries::Record, &pretreated);
    Tick();
    ASSERT_GE(pretreated.Count(), 1u);
    EXPECT_EQ(pretreated.Last().kind, 2) << "screen frames carry kind 2";
    EXPECT_TRUE(handle_->setPretreatmentCallback(AVHandleCallback{8, 3, nullptr, nullptr}));
    const size_t seen = pretreated.Count();
    for (int i = 0; i < 3 + kLead; ++i) Tick();
    EXPECT_EQ(pretreated.Count(), seen);
    EXPECT_GE(consumer_.WaitFor(3), 3) << "without callbacks frames still reach the output";
}

TEST_F(VideoHandleMediaTest, EncryptionFlagReachesTheOutputAndTheProfile) {
    ASSERT_NO_FATAL_FAILURE(Open(4, obs_func::kEngineFormatI420, 320, 240));
    LogCapture log;
    handle_->setEncrypt(true);
    EXPECT_TRUE(video_output_is_encrypt(handle_->videoOutput()));
    EXPECT_TRUE(config_get_bool(profile_, "Output", "is_encrypt"));
    EXPECT_TRUE(log.Contains("video set encryp success. ->type:4,encrypt:1"));
    handle_->setEncrypt(false);
    EXPECT_FALSE(video_output_is_encrypt(handle_->videoOutput()));
    EXPECT_FALSE(config_get_bool(profile_, "Output", "is_encrypt"));
}

TEST_F(VideoHandleMediaTest, UninitJoinsBothThreadsAndClosesTheOutput) {
    win::ClearExecutionStateCalls();
    ASSERT_NO_FATAL_FAILURE(Open(16, obs_func::kEngineFormatI420, 320, 240));
    EXPECT_EQ(win::ExecutionStateCalls(), (std::vector<uint32_t>{win::ES_CONTINUOUS | win::ES_AWAYMODE_REQUIRED |
                                                                 win::ES_DISPLAY_REQUIRED | win::ES_SYSTEM_REQUIRED}));
    Tick();
    video_output_set_encrypt(handle_->videoOutput(), true);
    const size_t videos = obs_func::GetObsExtTableSizes().videos;
    std::weak_ptr<tVideoHandle> weak = handle_;
    consumer_.Disconnect();
    handle_.reset();
    LogCapture log;
    handles_.removeDevice(16);  // the clock does not move: the pacing wait ends at once
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(log.Count("[INFO] video data process exit."), 1u);
    EXPECT_EQ(log.Count("video handle thread exit."), 1u);
    EXPECT_EQ(log.Count("video handle unit finish. ->type:16"), 1u);
    EXPECT_EQ(obs_func::GetObsExtTableSizes().videos, videos - 1) << "the output closed";
    EXPECT_EQ(device_->core->video, nullptr);
    EXPECT_EQ(device_->source->obsSource()->video_output, nullptr);
    devices_.destroyDevice(device_.get());
    device_.reset();
}

// ---- the paused media file's road ----

class StillMedia : public avmanager::IVideoPipelineHost {
public:
    int category() const override { return avmanager::kCategoryMedia; }
    bool targetSize(uint32_t* width, uint32_t* height) override {
        *width = 320;
        *height = 240;
        return true;
    }
    bool mediaStandsStill() override { return true; }
    bool mediaStillFrame(avmanager::MediaStillFrame* frame) override {
        frame->format = 3;
        frame->width = 160;
        frame->height = 120;
        frame->linesize = 160 * 4;
        frame->pixels.assign(size_t{160} * 120 * 4, 0);
        for (size_t i = 0; i < frame->pixels.size(); i += 4) frame->pixels[i + 2] = 255;  // red: B, G, R, A
        return true;
    }
    int32_t* mediaPosition() override { return &position_; }

    int32_t position_ = 7;
};

TEST_F(VideoHandleMediaTest, PausedMediaFramesGoToTheCallbackAndTheOutputDirectly) {
    onair_test::ModuleRows rows;
    obs_func::ModuleTable::SetSource(rows.Add("ffmpeg_source"), onair_test::ProbeKind::Info(nullptr, 0));
    obs_func::CoreContext context(profile_);
    obs_func::CoreData* core = context.startup("zh-CN", nullptr);
    ASSERT_NE(core, nullptr);
    avmanager::Source source(&context, profile_);
    ASSERT_NE(source.create(avmanager::kSourceMedia), nullptr);
    config_set_uint(profile_, "Video", "OutputCX", 320);
    config_set_uint(profile_, "Video", "OutputCY", 240);
    avmanager::VideoOutputSettings output;
    ASSERT_TRUE(output.open(core, profile_));
    consumer_.Connect(output.output());
    Deliveries delivered;
    core->video = output.output();
    core->video_callback = &Deliveries::Record;
    core->video_param = &delivered;
    core->video_run = true;

    StillMedia media;
    LogCapture log;
    {
        VideoPipeline pipeline(&media, core, output.output());
        pipeline.start();
        ASSERT_TRUE(Eventually([&] { return pipeline.passes() == 1; }));
        for (int i = 1; i <= 3; ++i) {
            (*clock_)->Advance(kFrameMs);
            ASSERT_TRUE(Eventually([&] { return pipeline.passes() == uint64_t(i) + 1; }));
        }
        EXPECT_EQ(consumer_.WaitFor(3), 3);
        source.obsSource()->drop_frame = true;
        (*clock_)->Advance(kFrameMs);
        ASSERT_TRUE(Eventually([&] { return pipeline.passes() == 5; }));
        core->video_run = false;
        obs_func::video_sleep_wake(core);
        pipeline.stop();
    }
    ASSERT_EQ(delivered.Count(), 4u);
    const RawVideoFrame frame = delivered.Last();
    EXPECT_EQ(frame.format, 9);
    EXPECT_EQ(frame.kind, 3);
    EXPECT_EQ(frame.width, 160);
    EXPECT_EQ(frame.size, 160 * 120 * 4);
    EXPECT_EQ(delivered.extras.back(), &media.position_);
    EXPECT_EQ(log.Count("[WARN] video droping frame! #2"), 1u);
    EXPECT_EQ(consumer_.Frames(), 3);
    EXPECT_NEAR(consumer_.Sample(0, 160, 120), 81, 4) << "red, scaled up to the output";
    consumer_.Disconnect();
    core->video = nullptr;
    source.release();
}

}  // namespace
