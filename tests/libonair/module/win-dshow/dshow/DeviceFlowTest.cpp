// End to end: a camera with its audio and a tone microphone deliver frames and packets through DShow::Device, and
// the device can be reset or destroyed while they flow.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "DShowFixture.h"
#include "dshow/TestPattern.h"
#include "module/win-dshow/dshow/Device.h"
#include "win/Clock.h"

namespace dshow_test {
namespace {

using namespace dshow;
using DShow::AudioConfig;
using DShow::StartResult;
using DShow::VideoConfig;
using DShow::VideoFormat;

// Runs whole capture sessions on a manual clock, from the records through ConnectFilters and Start
// to the callbacks. One test moves the clock a fixed step and checks every delivered picture and
// packet against its expected content and time. The other lets a second thread drive the clock
// while the main thread resets or destroys the device, and counts callbacks that come too late.
// The receiving objects are declared before the devices, so they are still there when a device is
// torn down.
class DeviceFlowTest : public DShowFixture {
protected:
    void AddDevices() {
        auto camera = Camera(L"HD Camera", L"\\\\?\\usb#vid_1234&pid_0001", {VideoType(PixelFormat::NV12, 1280, 720)});
        camera.types[0].minWidth = 640;
        camera.types[0].minHeight = 480;
        camera.audio = dshow::test::AudioPinSpec{};
        camera.audio->toneHz = 1000;
        dshow::test::AddCamera(camera);
        dshow::test::AddMicrophone(Microphone(L"Tone Microphone", L"{0.0.1.00000000}.{tone}"));
    }
    VideoConfig Video() {
        VideoConfig config;
        config.name = L"HD Camera";
        config.path = L"\\\\?\\usb#vid_1234&pid_0001";
        config.useDeviceDefault = false;
        config.width = 1280;
        config.height = 720;
        config.frameInterval = 333333;
        config.format = VideoFormat::NV12;
        config.callback = frames.Video();
        return config;
    }
    AudioConfig Audio(bool fromCamera) {
        AudioConfig config;
        if (!fromCamera) {
            config.name = L"Tone Microphone";
        }
        // With this flag set the record carries no name, because the audio then comes from the
        // camera already set as video; SetVideoConfig therefore has to come first.
        config.fromVideoDevice = fromCamera;
        config.callback = sound.Audio();
        return config;
    }

    Delivered frames;
    Delivered sound;
};

TEST_F(DeviceFlowTest, FramesHoldThePatternAndPacketsCarryTheirTimes) {
    for (const bool fromCamera : {false, true}) {
        // Drops the devices of the previous round, which would otherwise be listed twice after
        // AddDevices.
        dshow::test::ResetAll();
        win::ScopedManualClock clock;
        AddDevices();
        // Each round gets its own receivers, as the fixture's would still hold the units of the
        // round before.
        Delivered video;
        Delivered audio;
        DShow::Device device;
        VideoConfig videoConfig = Video();
        videoConfig.callback = video.Video();
        AudioConfig audioConfig = Audio(fromCamera);
        audioConfig.callback = audio.Audio();
        ASSERT_TRUE(device.SetVideoConfig(&videoConfig));
        ASSERT_TRUE(device.SetAudioConfig(&audioConfig));
        EXPECT_EQ(audioConfig.sampleRate, 48000);
        EXPECT_EQ(audioConfig.channels, 2);
        ASSERT_TRUE(device.ConnectFilters());
        ASSERT_EQ(device.Start(), StartResult::Success);
        // Frames are due every 333333 units of 100 ns, so the first four fall at 0, 33.3, 66.7 and
        // 99.9999 ms, just inside the 100 ms.
        clock->Advance(100);
        ASSERT_TRUE(video.WaitFor(4));
        ASSERT_TRUE(audio.WaitFor(11));  // 10 ms packets at 0, 10, ... 100 ms
        // Both streams waiting on the clock means that all due samples are out, so Stop cannot cut
        // one off.
        ASSERT_TRUE(clock->WaitForBlocked(2));
        device.Stop();

        const size_t luma = 1280 * 720;
        const auto units = video.Units();
        for (size_t n = 0; n < 4; ++n) {
            const auto& frame = units[n].data;
            // NV12 has a full luma plane and half as many chroma bytes: 921600 + 460800 = 1382400.
            ASSERT_EQ(frame.size(), luma * 3 / 2);
            EXPECT_EQ(units[n].width, 1280);
            EXPECT_EQ(units[n].format, VideoFormat::NV12);
            EXPECT_EQ(TestPattern::FrameNumber(frame.data()), n);
            EXPECT_EQ(units[n].start, static_cast<int64_t>(n) * 333333);
            // Row 2, column 10 of the luma plane, which is byte 2570.
            EXPECT_EQ(frame[2 * 1280 + 10], 235);   // white bar, luma plane
            EXPECT_EQ(frame[2 * 1280 + 1270], 16);  // black bar
            EXPECT_EQ(frame[luma + 1270], 128);     // black bar, interleaved chroma plane
        }
        const auto packets = audio.Units();
        for (size_t k = 0; k < packets.size(); ++k) {
            // 10 ms at 48000 Hz are 480 sample frames, times two channels of two bytes.
            EXPECT_EQ(packets[k].data.size(), 1920u);
            EXPECT_EQ(packets[k].start, static_cast<int64_t>(k) * 100000);
            EXPECT_EQ(packets[k].stop, static_cast<int64_t>(k + 1) * 100000);
            EXPECT_EQ(packets[k].sampleRate, 48000);
        }
    }
}

// Counts callbacks; a callback after the device was closed is a fault.
class CallbackCount {
public:
    // A template, so that one object can serve as both the video and the audio callback, whose
    // config types differ.
    template <class Config>
    void operator()(const Config&, unsigned char*, uint32_t, int64_t, int64_t) {
        std::lock_guard lock(mutex_);
        late_ += closed_ ? 1 : 0;
        ++count_;
        changed_.notify_all();
    }
    bool WaitFor(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return count_ >= count; });
    }
    // Starts the count afresh for a new device but keeps late_, so a late callback in the first
    // round still fails the check at the end.
    void Open() {
        std::lock_guard lock(mutex_);
        closed_ = false;
        count_ = 0;
    }
    void Close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    int Late() {
        std::lock_guard lock(mutex_);
        return late_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    int count_ = 0;
    int late_ = 0;
};

TEST_F(DeviceFlowTest, ResettingOrDestroyingWhileFramesFlowLeavesNoCallbackBehind) {
    win::ScopedManualClock clock;
    AddDevices();
    // Time runs on while the main thread configures, waits and closes.
    std::atomic<bool> ticking{true};
    // The main thread blocks in WaitFor and the manual clock does not move by itself, so without
    // this thread no further frames would become due.
    std::thread ticker([&] {
        while (ticking.load()) {
            clock->Advance(5);
            std::this_thread::yield();
        }
    });
    CallbackCount callbacks;
    for (int round = 0; round < 2; ++round) {
        auto device = std::make_unique<DShow::Device>();
        VideoConfig video = Video();
        // Passes a reference because the object holds a mutex and cannot be copied; video and
        // audio then share one count.
        video.callback = std::ref(callbacks);
        AudioConfig audio = Audio(false);
        audio.callback = std::ref(callbacks);
        ASSERT_TRUE(device->SetVideoConfig(&video));
        ASSERT_TRUE(device->SetAudioConfig(&audio));
        ASSERT_TRUE(device->ConnectFilters());
        callbacks.Open();
        ASSERT_EQ(device->Start(), StartResult::Success);
        ASSERT_TRUE(callbacks.WaitFor(20));
        // The first round tears down only the graph and keeps the device object; the second
        // destroys the device itself.
        if (round == 0) {
            device->ResetGraph();
        } else {
            device.reset();
        }
        // Follows the teardown directly, so any callback that comes after it has returned counts
        // as late.
        callbacks.Close();
    }
    ticking = false;
    // The thread uses the clock by reference and has to end before the clock goes out of scope.
    ticker.join();
    EXPECT_EQ(callbacks.Late(), 0);
}

}  // namespace
}  // namespace dshow_test
