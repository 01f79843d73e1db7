// Local frames through the core-library engine: every frame reaches the client's callback, and on the core road it is
// converted (16 kHz mono PCM, I420 at the agreed size) and handed to the core library; the callback setters' codes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "avcore/AvCore.h"
#include "avcore/AvCoreHub.h"
#include "libonair/LogCapture.h"
#include "libonair/RecordingLiveControl.h"
#include "libonair/SdkProbe.h"
#include "util/base.h"

namespace {

using namespace NS_VelkanliveSdk;
using onair_test::LogCapture;
using onair_test::RecordingLiveControl;
using onair_test::SdkProbe;

// The engine's identifiers carry a prefix that the client's do not: the tests open "cam1", while
// the engine delivers to, and the link's record holds, "dshow:cam1".
constexpr const char* kCamera = "dshow:cam1";
constexpr const char* kMic = "wasapi:mic1";

DeviceInfo Device(const std::string& id, int type) {
    DeviceInfo info;
    std::strncpy(info.id, id.c_str(), sizeof(info.id) - 1);
    info.type = type;
    return info;
}

// The callbacks update the record under its lock. The tests read it without the lock, so they call
// engine->Flush() first.
struct Seen {
    std::mutex lock;
    int frames = 0;
    std::vector<void*> extras;
    std::vector<int> widths;
};

void CountVideo(VideoFrame* frame, void* extra, void* userData) {
    auto* seen = static_cast<Seen*>(userData);
    std::lock_guard<std::mutex> lock(seen->lock);
    ++seen->frames;
    seen->extras.push_back(extra);
    seen->widths.push_back(frame->width);
}

void CountAudio(AudioFrame*, void* extra, void* userData) {
    auto* seen = static_cast<Seen*>(userData);
    std::lock_guard<std::mutex> lock(seen->lock);
    ++seen->frames;
    seen->extras.push_back(extra);
}

// A frame of the format with its own pixels: `bytesPerPixel` (x2 for the 4:2:0 formats' 1.5) per pixel.
struct Pixels {
    // frame.data points into bytes. Moving a Pixels keeps that pointer good because the vector's
    // buffer moves along; a copy's frame would still point into the original's buffer.
    std::vector<uint8_t> bytes;
    VideoFrame frame;
};

// The factor is doubled so that 1.5 bytes per pixel stays an integer: 16x8 with 3 gives 16 * 8 * 3
// / 2 = 192 bytes, and with 8 it gives 512, four bytes per pixel.
Pixels Frame(int format, int width, int height, int twiceBytesPerPixel, uint8_t fill = 0x80) {
    Pixels p;
    p.bytes.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * twiceBytesPerPixel / 2, fill);
    p.frame.format = format;
    p.frame.width = width;
    p.frame.height = height;
    p.frame.sourceKind = 1;
    p.frame.size = static_cast<int32_t>(p.bytes.size());
    p.frame.data = p.bytes.data();
    return p;
}

class SdkLocalFramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        avcore::AvCoreHub::Instance().Reset();
        engine = std::make_shared<RecordingLiveControl>();
        SetLiveControl(engine);
        // Set directly in place of a real initialisation; without it the callback setters return
        // 8000, as the last test shows.
        sdk.m_initSdk = true;
        engine->SetDevices(4, {Device(kCamera, 4)});
        engine->SetDevices(1, {Device(kMic, 1)});
        std::vector<DeviceInfo> list(150);
        for (int type : {1, 4}) {
            // Passed by pointer with the vector's capacity, so it is set afresh for each type
            // rather than carrying over what the previous call left in it.
            int count = 150;
            ASSERT_EQ(0, sdk.getDeviceList(type, list.data(), &count));
        }
    }
    void TearDown() override {
        // Pending deliveries are finished while the sdk and the engine still exist. The dump
        // recorder is then removed because the one set in the format 8 test captures that test's
        // locals by reference, and the hub is shared between tests.
        engine->Flush();
        SetLiveControl(nullptr);
        avcore::AvCoreHub::Instance().SetDumpRecorder(nullptr);
        avcore::AvCoreHub::Instance().Reset();
    }
    // Chooses the core library by the meeting flag and initialises it. A failing ASSERT here ends
    // this helper, not the test that called it; the same holds for Confirm.
    void CoreRoad() {
        sdk.m_meeting = true;
        ASSERT_EQ(0, VKL::AVCORE::Init(1, "", 0));
    }
    // Returns a shared pointer, so the link stays alive after the list lock is released, though
    // its fields are then unprotected. The result is null when no link has a device of that
    // identifier.
    std::shared_ptr<StreamDeviceInfo> LinkOf(const std::string& engineId) {
        std::lock_guard<std::mutex> lock(sdk.m_vtSDInfoListLock);
        for (const auto& link : sdk.m_vtSDInfoList)
            if (link->device != nullptr && link->device->identifier == engineId) return link;
        return nullptr;
    }
    // Marks the device's stream confirmed by the back end.
    void Confirm(const std::string& engineId, int streamNumber = 7) {
        // The lookup must come before the lock below: LinkOf takes the same std::mutex, which a
        // thread may not lock twice.
        auto link = LinkOf(engineId);
        ASSERT_NE(nullptr, link);
        std::lock_guard<std::mutex> lock(sdk.m_vtSDInfoListLock);
        link->stream = std::make_shared<StreamInfoEx>();
        link->stream->streamId = streamNumber;
        link->stream->flags = StreamInfoEx::kUsed;
    }
    static std::vector<hub::Call> Core(const std::string& name) { return avcore::AvCoreHub::Instance().CallsOf(name); }

    std::shared_ptr<RecordingLiveControl> engine;
    SdkProbe sdk;
};

TEST_F(SdkLocalFramesTest, ClientGetsEveryFrameWithTheEnginesArgumentAndNothingGoesToTheCoreOffItsRoad) {
    Seen video, audio;
    ASSERT_EQ(0, sdk.openCamera("cam1", 0));
    ASSERT_EQ(0, sdk.openMic("mic1"));
    EXPECT_EQ(0, sdk.setCameraCallBack("cam1", &CountVideo, &video));
    // Microphones take their audio callback through the media-file audio slot's setter.
    EXPECT_EQ(
        0, sdk.setDeviceCallback(SdkProbe::FrameSlot::Audio, 0x3, kMic, reinterpret_cast<void*>(&CountAudio), &audio));
    // Just its address matters: the engine hands it along with each frame, and the callbacks must
    // receive that same pointer.
    int marker = 0;
    Pixels p = Frame(1, 16, 8, 3);
    // 480 frames of two 16-bit channels: 480 * 2 * 2 = 1920 bytes.
    std::vector<uint8_t> pcm(1920, 0);
    AudioFrame a;
    a.sampleRate = 48000;
    a.channels = 2;
    a.frames = 480;
    a.format = 2;
    a.size = static_cast<int32_t>(pcm.size());
    a.data = pcm.data();
    for (int i = 0; i < 5; ++i) {
        engine->DeliverVideoFrame(kCamera, p.frame, &marker);
        engine->DeliverAudioFrame(kMic, a, &marker);
    }
    engine->Flush();
    EXPECT_EQ(5, video.frames);
    EXPECT_EQ(5, audio.frames);
    EXPECT_EQ(std::vector<void*>(5, &marker), video.extras);
    EXPECT_EQ(std::vector<void*>(5, &marker), audio.extras);
    // CoreRoad was not called, so the meeting flag is unset and the frames stop at the client's
    // callbacks.
    EXPECT_TRUE(avcore::AvCoreHub::Instance().Calls().empty());
}

TEST_F(SdkLocalFramesTest, CoreRoadAudioArrivesAs16kMono) {
    CoreRoad();
    ASSERT_EQ(0, sdk.openMic("mic1"));
    // On the core road a frame is handed over when the device has a stream; without this step
    // nothing would be sent.
    Confirm(kMic);
    std::vector<int16_t> pcm(480 * 2, 1000);
    AudioFrame a;
    a.sampleRate = 48000;
    a.channels = 2;
    a.frames = 480;
    a.format = 2;
    a.sourceKind = 1;
    a.size = static_cast<int32_t>(pcm.size() * sizeof(int16_t));
    a.data = reinterpret_cast<uint8_t*>(pcm.data());
    // Each block is 480 samples at 48 kHz, or 10 ms, so the four make up the 40 ms that the total
    // below is measured against.
    for (int i = 0; i < 4; ++i) engine->DeliverAudioFrame(kMic, a);
    engine->Flush();
    const auto sent = Core("SendExternalAudioData");
    ASSERT_EQ(4u, sent.size());
    int total = 0;
    for (const auto& call : sent) total += std::stoi(call.args.at(1));
    // 40 ms at 16 kHz mono 16-bit is 1280 bytes; the resampler may hold back a few samples.
    EXPECT_GT(total, 1200);
    EXPECT_LE(total, 1280);
}

TEST_F(SdkLocalFramesTest, EveryFormatConvertsToI420AtTheLinkSize) {
    CoreRoad();
    ASSERT_EQ(0, sdk.openCamera("cam1", 0));
    Confirm(kCamera);
    // Twice the bytes per pixel of each format code 1-12.
    const int twice[] = {3, 3, 4, 4, 4, 8, 8, 8, 8, 8, 6, 6};
    for (int format = 1; format <= 12; ++format) {
        Pixels p = Frame(format, 16, 8, twice[format - 1]);
        engine->DeliverVideoFrame(kCamera, p.frame);
        // Flushed inside the loop, while p still owns the pixels that the delivered frame points
        // to.
        engine->Flush();
    }
    const auto params = Core("SetExternalVideoParam");
    // The size is announced once, with the first frame. The eleven later frames have the same size
    // and cause no second call, despite their different formats.
    ASSERT_EQ(1u, params.size());
    EXPECT_EQ("16", params[0].args.at(2));
    EXPECT_EQ("8", params[0].args.at(3));
    const auto sent = Core("SendExternalVideoData");
    ASSERT_EQ(12u, sent.size());
    // Whatever the input format, the output is I420: 128 luma bytes and two chroma planes of 32
    // each, 192 in total.
    for (const auto& call : sent) EXPECT_EQ("192", call.args.at(1));
}

TEST_F(SdkLocalFramesTest, Format8IsTurnedHalfway) {
    CoreRoad();
    ASSERT_EQ(0, sdk.openCamera("cam1", 0));
    Confirm(kCamera);
    std::mutex lock;
    std::vector<avcore::DumpRecord> dumps;
    // The recorder may be called while the test is running, so it stores records under a lock, and
    // it keeps just those of the one hook that saves converted frames.
    avcore::AvCoreHub::Instance().SetDumpRecorder([&](const avcore::DumpRecord& r) {
        std::lock_guard<std::mutex> g(lock);
        if (r.hook == "save_LM_2_i420_frame") dumps.push_back(r);
    });
    // ARGB, 16x8: the top four rows white, the bottom four black.
    for (int format : {7, 8}) {
        Pixels p = Frame(format, 16, 8, 8, 0x00);
        // Half of the 512 bytes is 256, which is four rows of 16 pixels at 4 bytes each.
        std::memset(p.bytes.data(), 0xFF, p.bytes.size() / 2);
        engine->DeliverVideoFrame(kCamera, p.frame);
        engine->Flush();
    }
    std::lock_guard<std::mutex> g(lock);
    ASSERT_EQ(2u, dumps.size());
    EXPECT_EQ("video_2I420_7_16x8", dumps[0].name);
    // Reads the first pixel of a row. The luma plane comes first and is 16 bytes wide, so row 7
    // starts at byte 112.
    const auto luma = [](const avcore::DumpRecord& r, int row) { return static_cast<uint8_t>(r.bytes.at(row * 16)); };
    EXPECT_GT(luma(dumps[0], 0), 200);
    EXPECT_LT(luma(dumps[0], 7), 30);
    // Format 7 keeps white on top; for format 8 the same input must come out with black on top and
    // white below.
    EXPECT_LT(luma(dumps[1], 0), 30);
    EXPECT_GT(luma(dumps[1], 7), 200);
}

TEST_F(SdkLocalFramesTest, FirstFrameFixesTheSizeAndLaterFramesAreScaledToIt) {
    CoreRoad();
    ASSERT_EQ(0, sdk.openCamera("cam1", 0));
    Confirm(kCamera);
    Pixels first = Frame(2, 1366, 768, 3);
    engine->DeliverVideoFrame(kCamera, first.frame);
    Pixels second = Frame(2, 640, 360, 3);
    engine->DeliverVideoFrame(kCamera, second.frame);
    engine->Flush();
    const auto params = Core("SetExternalVideoParam");
    ASSERT_EQ(1u, params.size());
    // The width is lowered from 1366 to 1360, while the height of 768 is kept. The agreed size can
    // therefore differ from the first frame's own.
    EXPECT_EQ("1360", params[0].args.at(2));
    EXPECT_EQ("768", params[0].args.at(3));
    const auto sent = Core("SendExternalVideoData");
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(std::to_string(1360 * 768 * 3 / 2), sent[0].args.at(1));
    // The second frame is scaled up to the agreed size: both sends are 1360 * 768 * 3 / 2 =
    // 1566720 bytes, where 640x360 by itself would give 345600.
    EXPECT_EQ(std::to_string(1360 * 768 * 3 / 2), sent[1].args.at(1));
}

TEST_F(SdkLocalFramesTest, DroppedFramesSayWhy) {
    CoreRoad();
    ASSERT_EQ(0, sdk.openCamera("cam1", 0));
    Pixels p = Frame(2, 16, 8, 3);
    engine->DeliverVideoFrame(kCamera, p.frame);  // no stream yet
    engine->Flush();
    EXPECT_TRUE(Core("SendExternalVideoData").empty());
    Confirm(kCamera);
    LogCapture log;
    // One past the codes 1 to 12 that the conversion test covers. The stream is confirmed by now,
    // so the format is what gets this frame dropped.
    Pixels bad = Frame(13, 16, 8, 3);
    engine->DeliverVideoFrame(kCamera, bad.frame);
    engine->Flush();
    EXPECT_TRUE(log.Contains("onVedioDataCb NOT SUPPORT FORMAT:13."));
    auto link = LinkOf(kCamera);
    // Read before the close, because the late frame below is identified by this number alone and
    // the device can no longer be looked up by then.
    const uint32_t numId = link->device->numId;
    {
        std::lock_guard<std::mutex> lock(sdk.m_vtSDInfoListLock);
        link->stream.reset();
    }
    ASSERT_EQ(0, sdk.closeCamera("cam1"));
    // Calls the handler directly, as a delivery that started before the close would. The frame's
    // format is a supported one, so the drop comes from the number no longer leading to a device.
    sdk.handleVideoFrame(&p.frame, nullptr, numId);  // a frame already under way when the device closed
    EXPECT_TRUE(log.Contains("onVedioDataCb device not exist. dId:" + std::to_string(numId)));
    EXPECT_TRUE(Core("SendExternalVideoData").empty());
}

TEST_F(SdkLocalFramesTest, SetterCodesByState) {
    Seen seen;
    // An identifier the sdk does not know returns 0, the same as success, whereas a null
    // identifier returns -1. A 0 therefore does not prove that a callback was set.
    EXPECT_EQ(0, sdk.setCameraCallBack("nope", &CountVideo, &seen));  // unmapped: nothing set
    EXPECT_EQ(0, sdk.setCameraPreTreatmentCallBack("nope", &CountVideo, &seen));
    EXPECT_EQ(-1, sdk.setCameraCallBack(nullptr, &CountVideo, &seen));
    EXPECT_EQ(-1, sdk.setScreenCallBack(nullptr, &CountVideo, &seen));

    // Prepared before the open: both setters reuse the record, and the open keeps the callback.
    EXPECT_EQ(0, sdk.setCameraCallBack("cam1", &CountVideo, &seen));
    EXPECT_EQ(0, sdk.setCameraPreTreatmentCallBack("cam1", &CountVideo, &seen));
    LogCapture log;
    ASSERT_EQ(0, sdk.openCamera("cam1", 0));
    // The open finds the record that the setters had prepared and reuses it, which is why the
    // callbacks survive.
    EXPECT_TRUE(log.Contains("open device EXIST. T:9"));
    Pixels p = Frame(1, 16, 8, 3);
    engine->DeliverVideoFrame(kCamera, p.frame);
    engine->DeliverPretreatmentFrame(kCamera, p.frame);
    engine->Flush();
    // One call came from the camera callback and one from the pretreatment callback; both were
    // given the same Seen.
    EXPECT_EQ(2, seen.frames);

    Confirm(kCamera);  // in use by a push
    EXPECT_EQ(9000, sdk.setCameraCallBack("cam1", &CountVideo, &seen));
    // The stream is still confirmed, yet the result changes from 9000 to -1, so the closing state
    // is checked ahead of the use by a push.
    LinkOf(kCamera)->device->openState = DeviceInfoEx::kClosing;
    EXPECT_EQ(-1, sdk.setCameraCallBack("cam1", &CountVideo, &seen));
    EXPECT_TRUE(log.Contains("set device video callback fail [closed]. T:9  dId:'dshow:cam1'"));
    LinkOf(kCamera)->device->openState = DeviceInfoEx::kOpen;

    // A failure reported by the engine reaches the client as 9000, not as the engine's own -1.
    engine->SetResult("setPlayStatusCallback", -1);
    EXPECT_EQ(9000, sdk.SetMediaFilePlayStatusCallback("a.mp4", nullptr, nullptr));
    engine->SetResult("setPlayStatusCallback", 0);
    EXPECT_EQ(0, sdk.SetMediaFilePlayStatusCallback("a.mp4", nullptr, nullptr));
    sdk.m_initSdk = false;
    EXPECT_EQ(8000, sdk.SetMediaFilePlayStatusCallback("a.mp4", nullptr, nullptr));
    // The camera is open with a confirmed stream again, which gave 9000 above. Getting 8000 shows
    // that the initialisation check comes first.
    EXPECT_EQ(8000, sdk.setCameraCallBack("cam1", &CountVideo, &seen));
    EXPECT_EQ(8000, sdk.setMediaFileVideoFrameCallBack("a.mp4", &CountVideo, &seen));
}

}  // namespace
