// The "dshow_input" camera source over the DirectShow stand-in: the engine's road (custom size, matching frame
// rate, "realfps"), the size guess, configuration failures, MJPEG, the plane layouts, short samples, the camera's
// audio and hide/show. Cameras stream on their own threads in real time here (one frame every 10 ms).
#include <gtest/gtest.h>
#include <obs.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "avcore/AvCoreHub.h"
#include "common/CoreContext.h"
#include "common/CoreData.h"
#include "common/EngineFormats.h"
#include "common/ObsSource.h"
#include "dshow/TestDevices.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"
#include "libonair/module/win-dshow/dshow/DShowFixture.h"
#include "module/win-dshow/CaptureMatch.h"
#include "module/win-dshow/DShowInput.h"

namespace {

using dshow::PixelFormat;
using dshow_test::Camera;
using dshow_test::VideoType;
using win_dshow::DShowInput;

constexpr dshow::REFERENCE_TIME kFast = 100000;  // 10 ms a frame keeps the tests quick

// Packs name and path into the form the "video_device_id" setting expects; a bare name such as
// "Cam" does not decode.
std::string IdOf(const std::wstring& name, const std::wstring& path) { return win_dshow::EncodeDeviceId({name, path}); }

// Owns everything the input points to: settings, source, core and context. Members are destroyed
// in reverse order, so mutex_ and cv_ would go before input_ while a camera thread could still use
// them; TearDown therefore resets input_ itself.
class DShowInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        dshow::test::ResetAll();
        profile_ = std::make_unique<onair_test::ScratchProfile>();
        config_set_uint(*profile_, "Video", "FPSType", 2);
        // 30000/1001 is about 29.97 frames a second, or 10,000,000 x 1001 / 30000 = 333666 units
        // of 100 ns per frame, the interval the engine road test expects in the log.
        config_set_uint(*profile_, "Video", "FPSNum", 30000);
        config_set_uint(*profile_, "Video", "FPSDen", 1001);
        context_ = std::make_unique<obs_func::CoreContext>(*profile_);
        // Plain pointers link source_ to core_ and core_ to context_, so the context has to
        // outlive the input that uses the source.
        core_.owner = context_.get();
        source_.core = &core_;
        source_.name = "video";
        source_.settings = obs_data_create();
        obs_func::obs_source_info info = DShowInput::Info();
        // Takes the defaults from the module itself, so a test changes only the settings it cares
        // about.
        info.get_defaults(source_.settings);
        avcore::AvCoreHub::Instance().SetDumpRecorder([this](const avcore::DumpRecord& record) {
            // Other hooks report here too; counting them would let WaitSaved return before a
            // camera frame has come.
            if (record.hook != "save_camera_frame") return;
            std::lock_guard<std::mutex> lock(mutex_);
            ++saved_;
            cv_.notify_all();
        });
    }
    void TearDown() override {
        // The input goes first, because its camera thread calls the recorder and fills source_.
        // Only then can the recorder, which captured this fixture, and the settings be let go.
        input_.reset();
        avcore::AvCoreHub::Instance().SetDumpRecorder(nullptr);
        obs_data_release(source_.settings);
        source_.core = nullptr;
        dshow::test::ResetAll();
    }

    obs_data_t* Settings() { return source_.settings; }

    void Road(const std::string& id, const char* resolution) {
        obs_data_set_string(Settings(), "video_device_id", id.c_str());
        // Selects the custom size, so that the "resolution" text is used.
        obs_data_set_int(Settings(), "res_type", 1);
        obs_data_set_string(Settings(), "resolution", resolution);
    }

    // The new input is built before the assignment destroys the old one. Loops reset input_ at the
    // end of each round, or two inputs would share source_ for a moment.
    void Create() { input_ = std::make_unique<DShowInput>(Settings(), &source_); }
    void Update() { input_->Update(Settings()); }

    // The count is a total since saved_ was last zeroed, not a number of further frames; to wait
    // for later ones, add to an earlier Saved(). Gives up with false after ten seconds.
    bool WaitSaved(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return saved_ >= count; });
    }
    size_t Saved() {
        std::lock_guard<std::mutex> lock(mutex_);
        return saved_;
    }

    bool HasFrame() {
        std::lock_guard<std::mutex> lock(source_.async_mutex);
        return source_.async_has_frame;
    }
    // Copies the record but not the pixels: its data pointers still lead to the source's buffers,
    // which the camera thread may rewrite. Plane copies the bytes under the lock for that reason.
    obs_func::obs_source_frame Frame() {
        std::lock_guard<std::mutex> lock(source_.async_mutex);
        return source_.async_frame;
    }
    // A copy of one plane of the newest frame.
    std::vector<uint8_t> Plane(int plane, size_t bytes) {
        // The caller must keep bytes within the plane, since the size is not checked here. A null
        // plane gives an empty vector.
        std::lock_guard<std::mutex> lock(source_.async_mutex);
        const uint8_t* data = source_.async_frame.data[plane];
        return data != nullptr ? std::vector<uint8_t>(data, data + bytes) : std::vector<uint8_t>{};
    }

    std::unique_ptr<onair_test::ScratchProfile> profile_;
    std::unique_ptr<obs_func::CoreContext> context_;
    obs_func::CoreData core_{};
    obs_func::obs_source source_;
    std::unique_ptr<DShowInput> input_;
    std::mutex mutex_;
    std::condition_variable cv_;
    // Guarded by mutex_ while a camera runs. The loops zero it without the lock, which works
    // because the previous input has been reset by then.
    size_t saved_ = 0;
};

TEST_F(DShowInputTest, DefaultSettingsOpenNothingAndReportNoSize) {
    dshow::test::AddCamera(Camera(L"Cam", L"\\\\?\\usb#cam", {VideoType(PixelFormat::YUY2, 640, 480)}));
    Create();
    EXPECT_EQ(input_->Width(), 0u);
    EXPECT_EQ(input_->Height(), 0u);
    // Active is true although no device was opened, so it does not tell whether a camera is
    // running.
    EXPECT_TRUE(input_->Active());
    EXPECT_EQ(Saved(), 0u);
}

TEST_F(DShowInputTest, EngineRoadMatchesTheEngineRateAndReportsRealFps) {
    // Name and path hold colons and hashes on purpose: the id has to carry both through encoding
    // and decoding, or the device would not be found.
    const std::wstring path = L"\\\\?\\usb#vid:1#cam";
    dshow::test::AddCamera(
        Camera(L"HD Cam: Front#1", path,
               {VideoType(PixelFormat::YUY2, 640, 360, 333333), VideoType(PixelFormat::YUY2, 1280, 720, 333333),
                VideoType(PixelFormat::YUY2, 1920, 1080, 333333)}));
    onair_test::LogCapture log;
    Road(IdOf(L"HD Cam: Front#1", path), "1280x720");
    Create();
    Update();
    EXPECT_TRUE(log.Contains("1/4_BUG ds custom config: interval:333666"));
    // The engine asks for 333666 and the camera offers 333333. The small difference is accepted,
    // and the camera's own interval gives 10,000,000 / 333333 = 30 for "realfps".
    EXPECT_TRUE(log.Contains("Guess Video Config success w:1280, h:720, inter:333333"));
    EXPECT_EQ(obs_data_get_int(Settings(), "realfps"), 30);
    EXPECT_EQ(input_->Width(), 1280u);
    EXPECT_EQ(input_->Height(), 720u);
    ASSERT_TRUE(WaitSaved(2));
    const obs_func::obs_source_frame frame = Frame();
    EXPECT_EQ(frame.format, obs_func::kEngineFormatYUY2);
    EXPECT_EQ(frame.width, 1280u);
    // YUY2 takes two bytes a pixel, 1280 x 2.
    EXPECT_EQ(frame.linesize[0], 2560u);
    EXPECT_FALSE(frame.flip);
    EXPECT_FALSE(frame.full_range);
}

TEST_F(DShowInputTest, AFourByThreeCameraFallsBackToSixFortyByFourEighty) {
    dshow::test::AddCamera(
        Camera(L"Old Cam", L"old",
               {VideoType(PixelFormat::YUY2, 640, 480, 333333), VideoType(PixelFormat::YUY2, 1280, 960, 333333)}));
    // The camera has no 1280x720. It does have 1280x960 with the same width, yet the result must
    // be 640x480.
    Road(IdOf(L"Old Cam", L"old"), "1280x720");
    Create();
    Update();
    EXPECT_EQ(input_->Width(), 640u);
    EXPECT_EQ(input_->Height(), 480u);
    EXPECT_TRUE(WaitSaved(1));
}

TEST_F(DShowInputTest, ConfigurationFailuresLogTheirLineAndClearThePicture) {
    dshow::test::AddCamera(Camera(L"Cam", L"cam", {VideoType(PixelFormat::YUY2, 640, 360, kFast)}));
    auto gone = dshow::test::AddCamera(Camera(L"Gone", L"gone", {VideoType(PixelFormat::YUY2, 640, 360)}));
    // Unplugged after it was added: its id still decodes, but the device can no longer be fetched.
    gone->Unplug();
    struct Case {
        std::string id;
        const char* resolution;
        const char* line;
    };
    // Each case breaks one step: an empty size, a size that is no number pair, an id that does not
    // decode, and a device that is gone. All of them must end in the same closing line and a size
    // of 0.
    const Case cases[] = {
        {IdOf(L"Cam", L"cam"), "", "video: ResolutionValid failed"},
        {IdOf(L"Cam", L"cam"), "wide", "video: ResolutionValid failed"},
        {"Cam", "640x360", "video: DecodeDeviceId failed"},
        {IdOf(L"Gone", L"gone"), "640x360", "video: data.GetDevice failed"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so a line logged by an earlier one cannot satisfy this
        // check.
        onair_test::LogCapture log;
        {
            std::lock_guard<std::mutex> lock(source_.async_mutex);
            // Plants a picture, so that its absence later proves the failure cleared it and not
            // that none ever came.
            source_.async_has_frame = true;
        }
        Road(c.id, c.resolution);
        Create();
        Update();
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
        EXPECT_TRUE(log.Contains("video: Video configuration failed")) << c.line;
        EXPECT_FALSE(HasFrame()) << c.line;
        EXPECT_EQ(input_->Width(), 0u) << c.line;
        input_.reset();
    }
}

TEST_F(DShowInputTest, MjpegIsConfiguredTwiceAndArrivesAsFlippedXrgb) {
    for (const bool flip : {false, true}) {
        dshow::test::ResetAll();
        dshow::test::AddCamera(Camera(L"Jpeg Cam", L"jpeg", {VideoType(PixelFormat::MJPG, 640, 360, kFast)}));
        onair_test::LogCapture log;
        Road(IdOf(L"Jpeg Cam", L"jpeg"), "640x360");
        obs_data_set_int(Settings(), "video_format", 400);
        obs_data_set_bool(Settings(), "flip_vertically", flip);
        saved_ = 0;
        Create();
        Update();
        EXPECT_FALSE(log.Contains("device.SetVideoConfig (XRGB) failed"));
        // 400 is the format asked for and 101 the one delivered, the same number that stands for
        // XRGB in the plane layout cases.
        EXPECT_TRUE(log.Contains("format: 400/101/MJPEG"));
        ASSERT_TRUE(WaitSaved(2)) << flip;
        const obs_func::obs_source_frame frame = Frame();
        EXPECT_EQ(frame.format, obs_func::kEngineFormatXRGB);
        EXPECT_EQ(frame.linesize[0], 640u * 4);
        // RGB pictures come bottom row first, so the frame is marked flipped by default and the
        // user's setting turns the mark off.
        EXPECT_EQ(frame.flip, !flip);
        input_.reset();
    }
}

TEST_F(DShowInputTest, PlaneLayoutsFollowTheConfiguredFormat) {
    struct Case {
        PixelFormat pixels;
        int videoFormat;
        int code;
        // Bytes per line for a picture 64 wide: planar formats have 64 for luma and 32 for each
        // chroma plane, NV12 has 64 for its joint chroma plane, two bytes a pixel give 128 and
        // four give 256. 0 means the plane must be null.
        uint32_t lines[3];
        bool flip;
    };
    // I420 has to stay ahead of YV12, whose check compares against the chroma saved from the I420
    // round. Only the two RGB formats expect a flip.
    const Case cases[] = {
        {PixelFormat::I420, 200, obs_func::kEngineFormatI420, {64, 32, 32}, false},
        {PixelFormat::YV12, 202, obs_func::kEngineFormatI420, {64, 32, 32}, false},
        {PixelFormat::NV12, 201, obs_func::kEngineFormatNV12, {64, 64, 0}, false},
        {PixelFormat::Y800, 203, obs_func::kEngineFormatY800, {64, 0, 0}, false},
        {PixelFormat::YUY2, 301, obs_func::kEngineFormatYUY2, {128, 0, 0}, false},
        {PixelFormat::UYVY, 302, obs_func::kEngineFormatUYVY, {128, 0, 0}, false},
        {PixelFormat::ARGB32, 100, obs_func::kEngineFormatARGB, {256, 0, 0}, true},
        {PixelFormat::RGB32, 101, obs_func::kEngineFormatXRGB, {256, 0, 0}, true},
    };
    std::vector<uint8_t> i420U;
    std::vector<uint8_t> i420V;
    for (const Case& c : cases) {
        dshow::test::ResetAll();
        dshow::test::AddCamera(Camera(L"Cam", L"cam", {VideoType(c.pixels, 64, 36, kFast)}));
        Road(IdOf(L"Cam", L"cam"), "64x36");
        obs_data_set_int(Settings(), "video_format", c.videoFormat);
        saved_ = 0;
        Create();
        Update();
        ASSERT_TRUE(WaitSaved(2)) << c.videoFormat;
        const obs_func::obs_source_frame frame = Frame();
        EXPECT_EQ(frame.format, c.code) << c.videoFormat;
        EXPECT_EQ(frame.flip, c.flip) << c.videoFormat;
        for (int plane = 0; plane < 3; ++plane) {
            EXPECT_EQ(frame.linesize[plane], c.lines[plane]) << c.videoFormat << " plane " << plane;
            EXPECT_EQ(frame.data[plane] != nullptr, c.lines[plane] != 0) << c.videoFormat << " plane " << plane;
        }
        if (c.pixels == PixelFormat::I420) {
            i420U = Plane(1, 32 * 18);
            i420V = Plane(2, 32 * 18);
        }
        if (c.pixels == PixelFormat::YV12) {
            EXPECT_EQ(Plane(1, 32 * 18), i420U);  // YV12's planes are V then U: the record swaps them back
            EXPECT_EQ(Plane(2, 32 * 18), i420V);
            // If U and V were equal, a missing swap would go unnoticed.
            EXPECT_NE(i420U, i420V);
        }
        input_.reset();
    }
}

TEST_F(DShowInputTest, ShortSamplesAreDroppedAndNotCounted) {
    auto cam = dshow::test::AddCamera(Camera(L"Cam", L"cam", {VideoType(PixelFormat::YUY2, 64, 36, kFast)}));
    using dshow::test::SampleQuirk;
    // Only the first three samples are scripted as empty; WaitSaved then needs two good frames
    // after them.
    cam->ScriptSamples(dshow::test::Stream::kVideo, {SampleQuirk::kEmpty, SampleQuirk::kEmpty, SampleQuirk::kEmpty});
    Road(IdOf(L"Cam", L"cam"), "64x36");
    Create();
    Update();
    ASSERT_TRUE(WaitSaved(2));
    // Stops the stream before the two counters are compared; otherwise either could move between
    // the reads.
    input_.reset();
    // The three empty samples reached the source first; none of them was passed on.
    EXPECT_LE(Saved() + 3, cam->Delivered(dshow::test::Stream::kVideo));
}

TEST_F(DShowInputTest, TheCamerasOwnAudioReachesTheSource) {
    dshow::test::CameraSpec spec = Camera(L"Cam", L"cam", {VideoType(PixelFormat::YUY2, 64, 36, kFast)});
    // Without this the camera has no audio pin; the pin's default settings lead to the 48 kHz
    // stereo format checked below.
    spec.audio = dshow::test::AudioPinSpec{};
    auto cam = dshow::test::AddCamera(spec);
    Road(IdOf(L"Cam", L"cam"), "64x36");
    Create();
    Update();
    ASSERT_TRUE(WaitSaved(1));
    // Audio has no signal of its own to wait for, so each round waits for one more video frame.
    // 500 rounds at 10 ms are about five seconds.
    for (int i = 0; i < 500 && cam->Delivered(dshow::test::Stream::kAudio) == 0; ++i) WaitSaved(Saved() + 1);
    // With the input gone, no new block joins the queue during the checks; those already queued
    // stay with source_.
    input_.reset();
    std::lock_guard<std::mutex> lock(source_.audio_buf_mutex);
    ASSERT_FALSE(source_.audio_input.empty());
    const auto& block = source_.audio_input.front();
    EXPECT_EQ(block.format, AUDIO_FORMAT_16BIT);
    EXPECT_EQ(block.speakers, SPEAKERS_STEREO);
    EXPECT_EQ(block.samples_per_sec, 48000u);
    // Two channels of two bytes each make four bytes per audio frame, interleaved in the first
    // plane.
    EXPECT_EQ(block.planes[0].size(), size_t{block.frames} * 4);
}

TEST_F(DShowInputTest, HideDeactivatesOnlyWhenAskedTo) {
    dshow::test::AddCamera(Camera(L"Cam", L"cam", {VideoType(PixelFormat::YUY2, 64, 36, kFast)}));
    for (const bool deactivate : {false, true}) {
        Road(IdOf(L"Cam", L"cam"), "64x36");
        obs_data_set_bool(Settings(), "deactivate_when_not_showing", deactivate);
        saved_ = 0;
        Create();
        Update();
        ASSERT_TRUE(WaitSaved(2));
        input_->Hide();
        input_->PostAction(win_dshow::Action::None);
        // Taken after Hide, so the waits below count only frames saved from here on.
        const size_t before = Saved();
        // A later frame proves the device still runs; a deactivated one delivers none and the picture is cleared.
        if (!deactivate) {
            // Two frames, because a single one could have been under way already when Hide was
            // called.
            EXPECT_TRUE(WaitSaved(before + 2));
            EXPECT_TRUE(HasFrame());
        } else {
            // The picture is cleared some time after Hide returns, so this polls for up to 200 x 5
            // ms, one second.
            for (int i = 0; i < 200 && HasFrame(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_FALSE(HasFrame());
            // Show has to bring the same input back without another Update.
            input_->Show();
            EXPECT_TRUE(WaitSaved(before + 2));
        }
        input_.reset();
    }
}

TEST(CaptureMatchTest, TheSizeGuessSkipsACapabilityWhoseClosestIntervalIsZero) {
    DShow::VideoDevice device;
    DShow::VideoCapability highest;  // "as fast as it can": no interval range
    // Equal minimum and maximum pin the size to exactly what the guess asks for, so the refusal
    // can only come from the interval, which is left unset here.
    highest.minWidth = highest.maxWidth = 640;
    highest.minHeight = highest.maxHeight = 360;
    highest.format = DShow::VideoFormat::YUY2;
    device.caps = {highest};
    int64_t interval = 0;
    int width = 0;
    int height = 0;
    EXPECT_FALSE(win_dshow::GuessVideoConfig(device, DShow::VideoFormat::Any, 640, 360, interval, 10, width, height));
    EXPECT_EQ(interval, 0);
}

TEST(CaptureMatchTest, TheClosestIntervalStartsFromTheLargestValueWithoutOverflow) {
    DShow::VideoCapability cap;
    cap.minWidth = cap.maxWidth = 640;
    cap.minHeight = cap.maxHeight = 360;
    cap.minInterval = cap.maxInterval = 333333;
    win_dshow::MatchState state;
    // Asks for an interval of -1, which no capability can offer; the only one in the list must
    // still be found.
    EXPECT_TRUE(win_dshow::MatchCapabilities({cap}, 640, 360, DShow::VideoFormat::Any, -1, &state));
    EXPECT_TRUE(state.found);
    // best holds the capability's own interval, not its distance from the request, which would be
    // 333334.
    EXPECT_EQ(state.best, 333333);
}

}  // namespace
