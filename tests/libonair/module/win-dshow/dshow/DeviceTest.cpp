// DShow::Device over synthetic devices: guards, attaching with the closest format, connecting (directly, through a
// crossbar, through a converter), samples turned into callbacks, audio modes, start results and property pages.
#include <gtest/gtest.h>

#include "module/win-dshow/dshow/Device.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "DShowFixture.h"
#include "dshow/Guids.h"
#include "dshow/TestPattern.h"
#include "win/Clock.h"

namespace dshow_test {
namespace {

using namespace dshow;
using DShow::AudioConfig;
using DShow::AudioFormat;
using DShow::AudioOutputMode;
using DShow::DialogType;
using DShow::LogLevel;
using DShow::StartResult;
using DShow::VideoConfig;
using DShow::VideoFormat;

// Drives DShow::Device through its steps on synthetic devices: set a record, connect the filters,
// start, let the manual clock run, stop, then compare the delivered units. Failing steps are
// checked by their return value and by the text they log, so changed log wording breaks these
// tests. Devices can be scripted to send odd samples, change format or refuse to run. Where a test
// loops over cases, it resets the devices at the start of each round. kMedium is given to both the
// card and the crossbar in the crossbar test, which is how they are matched.
const REGPINMEDIUM kMedium{GuidOf("A1B2C3D4-0000-4000-8000-000000000003"), 9, 0};

class DeviceTest : public DShowFixture {
protected:
    // Leaves every format field at its default, so the device's own format is used unless the test
    // changes the record. With an empty path the camera is looked up by name alone.
    VideoConfig Video(const std::wstring& name, const std::wstring& path = L"") {
        VideoConfig config;
        config.name = name;
        config.path = path;
        config.callback = frames.Video();
        return config;
    }
    AudioConfig Audio(const std::wstring& name, const std::wstring& path = L"") {
        AudioConfig config;
        config.name = name;
        config.path = path;
        config.callback = sound.Audio();
        return config;
    }
    // A camera with its video set and connected, ready to start.
    bool Prepare(DShow::Device& device, VideoConfig& config) {
        // Connecting is skipped if the record was refused. The device writes the chosen format
        // back into config.
        return device.SetVideoConfig(&config) && device.ConnectFilters();
    }

    // As members of the fixture they outlive the devices, which are local to each test body and
    // call into them.
    Delivered frames;
    Delivered sound;
};

TEST_F(DeviceTest, EveryOperationNeedsAGraph) {
    // The argument false leaves the device without a graph, the state that every guard below has
    // to notice.
    DShow::Device device(false);
    EXPECT_FALSE(device.IsValid());
    VideoConfig video = Video(L"Camera");
    AudioConfig audio = Audio(L"Mic");
    EXPECT_FALSE(device.SetVideoConfig(&video));
    EXPECT_FALSE(device.SetAudioConfig(&audio));
    EXPECT_FALSE(device.ConnectFilters());
    EXPECT_EQ(device.Start(), StartResult::Error);
    // Each guard logs its own operation name, so this proves that all four calls were stopped by
    // the guard and not by a later failure such as an unknown camera.
    for (const wchar_t* operation : {L"SetVideoConfig", L"SetAudioConfig", L"ConnectFilters", L"Start"}) {
        EXPECT_TRUE(Logged(LogLevel::Error, std::wstring(operation) + L": context not initialized")) << operation;
    }
    // Creates the graph that the constructor left out; ClearGraph below drops it again without a
    // replacement.
    EXPECT_TRUE(device.ResetGraph());
    EXPECT_TRUE(device.IsValid());
    device.ClearGraph();
    EXPECT_FALSE(device.IsValid());
}

TEST_F(DeviceTest, NothingIsConfiguredWhileRunning) {
    win::ScopedManualClock clock;
    dshow::test::AddCamera(Camera(L"Camera", L"cam", {VideoType(PixelFormat::YUY2, 640, 480)}));
    dshow::test::AddMicrophone(Microphone(L"Mic", L"mic"));
    DShow::Device device;
    VideoConfig video = Video(L"Camera");
    ASSERT_TRUE(Prepare(device, video));
    ASSERT_EQ(device.Start(), StartResult::Success);
    VideoConfig other = Video(L"Camera");
    AudioConfig audio = Audio(L"Mic");
    EXPECT_FALSE(device.SetVideoConfig(&other));
    // Removing the video is refused as well while running; the same call succeeds after Stop at
    // the end of the test.
    EXPECT_FALSE(device.SetVideoConfig(nullptr));
    EXPECT_FALSE(device.SetAudioConfig(&audio));
    EXPECT_FALSE(device.ConnectFilters());
    EXPECT_EQ(device.Start(), StartResult::Error);
    for (const wchar_t* operation : {L"SetVideoConfig", L"SetAudioConfig", L"ConnectFilters", L"Start"}) {
        EXPECT_TRUE(Logged(LogLevel::Error, std::wstring(operation) + L": cannot be used while active")) << operation;
    }
    // Reads the running record into `other`, whose refused request had left it without a size; the
    // width of 640 comes from the camera.
    EXPECT_TRUE(device.GetVideoConfig(other));  // the running video is untouched
    EXPECT_EQ(other.width, 640);
    device.Stop();
    EXPECT_TRUE(device.SetVideoConfig(nullptr));
}

TEST_F(DeviceTest, ANullRecordRemovesTheVideo) {
    dshow::test::AddCamera(Camera(L"Camera", L"cam", {VideoType(PixelFormat::YUY2, 640, 480)}));
    DShow::Device device;
    VideoConfig video = Video(L"Camera");
    ASSERT_TRUE(device.SetVideoConfig(&video));
    DShow::DeviceId id;
    ASSERT_TRUE(device.GetVideoDeviceId(id));
    EXPECT_EQ(id.name, L"Camera");
    // Removal counts as success, and afterwards both getters report that there is no video.
    EXPECT_TRUE(device.SetVideoConfig(nullptr));
    VideoConfig read;
    EXPECT_FALSE(device.GetVideoConfig(read));
    EXPECT_FALSE(device.GetVideoDeviceId(id));
}

TEST_F(DeviceTest, RecordsMustNameAnExistingDevice) {
    // Adds devices whose names are empty too, so that an empty record would find a match by name
    // if the check on the record did not come first.
    dshow::test::AddCamera(Camera(L"", L"", {VideoType(PixelFormat::YUY2, 640, 480)}));
    dshow::test::AddMicrophone(Microphone(L"", L""));
    DShow::Device device;
    VideoConfig unnamed = Video(L"");
    EXPECT_FALSE(device.SetVideoConfig(&unnamed));
    EXPECT_TRUE(Logged(LogLevel::Error, L"No video device name or path specified"));
    AudioConfig silent = Audio(L"");
    EXPECT_FALSE(device.SetAudioConfig(&silent));
    EXPECT_TRUE(Logged(LogLevel::Error, L"No audio device name or path specified"));
    VideoConfig ghost = Video(L"Ghost", L"ghost-path");
    EXPECT_FALSE(device.SetVideoConfig(&ghost));
    EXPECT_TRUE(Logged(LogLevel::Error, L"Video device 'Ghost': ghost-path not found"));
    AudioConfig echo = Audio(L"Echo", L"echo-path");
    EXPECT_FALSE(device.SetAudioConfig(&echo));
    EXPECT_TRUE(Logged(LogLevel::Error, L"Audio device 'Echo': echo-path not found"));
    // With fromVideoDevice set the missing name is no longer the reason for refusal. Both video
    // records above failed, so there is no camera to take the audio from.
    AudioConfig builtIn = Audio(L"");
    builtIn.fromVideoDevice = true;
    EXPECT_FALSE(device.SetAudioConfig(&builtIn));
    EXPECT_TRUE(Logged(LogLevel::Error, L"Tried to use video device's built-in audio, but no video device is present"));
    EXPECT_EQ(ghost.width, 0);  // a failed call leaves the caller's record alone
}

TEST_F(DeviceTest, DeviceDefaultKeepsItsSizeAndIntervalWithTheBestFormat) {
    auto device =
        dshow::test::AddCamera(Camera(L"Camera", L"cam",
                                      {VideoType(PixelFormat::YUY2, 1280, 720), VideoType(PixelFormat::NV12, 1280, 720),
                                       VideoType(PixelFormat::NV12, 640, 480)}));
    DShow::Device capture;
    VideoConfig video = Video(L"Camera");
    ASSERT_TRUE(capture.SetVideoConfig(&video));
    EXPECT_EQ(video.width, 1280);
    EXPECT_EQ(video.height, 720);
    EXPECT_EQ(video.frameInterval, 333333);
    EXPECT_EQ(video.deviceFormat, VideoFormat::NV12);
    EXPECT_EQ(video.format, VideoFormat::NV12);
    // Asks the synthetic camera which format it was really given, since the record alone would not
    // prove that.
    EXPECT_EQ(device->LastSetFormat(dshow::test::Stream::kVideo)->Get().subtype, MEDIASUBTYPE_NV12);
    EXPECT_TRUE(Logged(LogLevel::Debug, L"Video media type changed"));
}

TEST_F(DeviceTest, DeviceDefaultWithoutGetFormatTakesTheFirstVideoInfoType) {
    auto spec =
        Camera(L"Camera", L"cam", {VideoType(PixelFormat::NV12, 1920, 1080), VideoType(PixelFormat::YUY2, 640, 480)});
    // With no current format to ask for, the types are gone through in order. The first is marked
    // as videoInfo2 and passed over, which leaves the 640x480 one.
    spec.types[0].videoInfo2 = true;
    spec.getFormatImplemented = false;
    dshow::test::AddCamera(spec);
    DShow::Device capture;
    VideoConfig video = Video(L"Camera");
    ASSERT_TRUE(capture.SetVideoConfig(&video));
    EXPECT_EQ(video.width, 640);
    EXPECT_EQ(video.format, VideoFormat::YUY2);

    auto noType = Camera(L"Bare", L"bare", {VideoType(PixelFormat::NV12, 1920, 1080)});
    // The only type is now one that gets passed over, so no default remains and attaching fails.
    noType.types[0].videoInfo2 = true;
    noType.getFormatImplemented = false;
    dshow::test::AddCamera(noType);
    VideoConfig bare = Video(L"Bare");
    EXPECT_FALSE(capture.SetVideoConfig(&bare));
    EXPECT_TRUE(Logged(LogLevel::Error, L"Couldn't get pin media type"));
}

TEST_F(DeviceTest, AFormatTheCameraLacksComesThroughAConverter) {
    win::ScopedManualClock clock;
    dshow::test::AddCamera(Camera(L"Camera", L"cam", {VideoType(PixelFormat::NV12, 1280, 720)}));
    DShow::Device device;
    VideoConfig video = Video(L"Camera");
    // Without this the size, interval and format set below would not be a request, as the device's
    // default would be used.
    video.useDeviceDefault = false;
    video.width = 1280;
    video.height = 720;
    video.frameInterval = 333333;
    video.format = VideoFormat::YUY2;
    ASSERT_TRUE(device.SetVideoConfig(&video));
    // The two fields part here: deviceFormat is what the camera sends, format is what the callback
    // gets after conversion.
    EXPECT_EQ(video.deviceFormat, VideoFormat::NV12);
    EXPECT_EQ(video.format, VideoFormat::YUY2);
    ASSERT_TRUE(device.ConnectFilters());
    // The warning is expected: the direct connection is tried first and fails, and only then does
    // the converter go in between.
    EXPECT_TRUE(Logged(LogLevel::Warning, L"HDevice::ConnectPins: failed to connect pins"));
    EXPECT_TRUE(Logged(LogLevel::Debug, L"\tColor Space Converter"));
    ASSERT_EQ(device.Start(), StartResult::Success);
    // Covers the frames at 0 and 33.3 ms; the third is not due before 66.7 ms.
    clock->Advance(40);
    ASSERT_TRUE(frames.WaitFor(2));
    device.Stop();
    const auto units = frames.Units();
    const auto& frame = units[1].data;
    // YUY2 takes two bytes per pixel, luma at the even offsets and chroma at the odd ones. Row 2,
    // column 10 therefore starts at byte (2560 + 10) * 2 = 5140.
    ASSERT_EQ(frame.size(), 1280u * 720 * 2);
    EXPECT_EQ(units[1].start, 333333);
    EXPECT_EQ(frame[(2 * 1280 + 10) * 2], 235);      // luma of the white bar
    EXPECT_EQ(frame[(2 * 1280 + 10) * 2 + 1], 128);  // its chroma
    EXPECT_EQ(frame[(2 * 1280 + 1270) * 2], 16);     // luma of the black bar
}

TEST_F(DeviceTest, RawSamplesWithoutTimeOrDataAreDropped) {
    win::ScopedManualClock clock;
    auto camera = dshow::test::AddCamera(Camera(L"Camera", L"cam", {VideoType(PixelFormat::YUY2, 320, 240)}));
    // The quirks apply to the first samples in order: number 0 has no time, number 1 has no data
    // and number 2 has a start but no stop. Number 3 is normal again.
    camera->ScriptSamples(
        dshow::test::Stream::kVideo,
        {dshow::test::SampleQuirk::kNoTime, dshow::test::SampleQuirk::kEmpty, dshow::test::SampleQuirk::kStartOnly});
    DShow::Device device;
    VideoConfig video = Video(L"Camera");
    ASSERT_TRUE(Prepare(device, video));
    ASSERT_EQ(device.Start(), StartResult::Success);
    // Four samples fall due, at 0, 33.3, 66.7 and 99.9999 ms, and the first two are dropped, which
    // leaves the two units expected below.
    clock->Advance(100);
    ASSERT_TRUE(frames.WaitFor(2));
    device.Stop();
    const auto units = frames.Units();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].start, 666666);
    // The missing stop is filled in as one unit of 100 ns after the start, so the range is never
    // empty.
    EXPECT_EQ(units[0].stop, 666667);  // a start time alone
    // The number drawn into the picture shows that this really is the third sample and not an
    // earlier one with a wrong time.
    EXPECT_EQ(dshow::TestPattern::FrameNumber(units[0].data.data()), 2u);
    EXPECT_EQ(units[1].start, 999999);
}

TEST_F(DeviceTest, EncodedStreamsDeliverEachGroupAtTheNextTimedSample) {
    win::ScopedManualClock clock;
    dshow::test::AddCamera(Camera(L"Camera", L"cam", {VideoType(PixelFormat::H264, 320, 240)}));
    DShow::Device device;
    VideoConfig video = Video(L"Camera");
    ASSERT_TRUE(Prepare(device, video));
    EXPECT_EQ(video.format, VideoFormat::H264);
    ASSERT_EQ(device.Start(), StartResult::Success);
    // Sample 0 is already due when the device starts, but it only opens a group. A group is handed
    // over once the next timed sample shows that it is complete.
    ASSERT_EQ(frames.Count(), 0u);  // the first timed sample delivers nothing
    clock->Advance(70);             // units 0, 1 and 2: two of them complete
    ASSERT_TRUE(frames.WaitFor(2));
    device.Stop();
    const auto units = frames.Units();
    // Samples come at 0, 33.3 and 66.7 ms. The second and third each complete the group before
    // them, and the third's own group is still open at Stop.
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].start, 0);
    // The stop time is the start of the following group, 333333, and not a value of the sample
    // itself.
    EXPECT_EQ(units[0].stop, 333333);
    EXPECT_EQ(units[1].start, 333333);

    // The first unit is a whole access unit: it decodes to a picture.
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    ASSERT_EQ(avcodec_open2(context, codec, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    // The packet only borrows the bytes that `units` owns, so `units` has to stay alive while it
    // is in use. The cast is there because the field is not const.
    packet->data = const_cast<uint8_t*>(units[0].data.data());
    packet->size = static_cast<int>(units[0].data.size());
    ASSERT_EQ(avcodec_send_packet(context, packet), 0);
    // A null packet puts the decoder into draining, so it gives out the one picture instead of
    // waiting for more input.
    avcodec_send_packet(context, nullptr);
    ASSERT_EQ(avcodec_receive_frame(context, picture), 0);
    EXPECT_EQ(picture->width, 320);
    EXPECT_EQ(picture->height, 240);
    av_frame_free(&picture);
    // Takes the borrowed pointer out again before the packet is freed, as the memory belongs to
    // the vector.
    packet->data = nullptr;
    packet->size = 0;
    av_packet_free(&packet);
    avcodec_free_context(&context);
}

TEST_F(DeviceTest, AFormatChangeReachesTheRecordBeforeItsData) {
    win::ScopedManualClock clock;
    auto camera = dshow::test::AddCamera(Camera(L"Camera", L"cam", {VideoType(PixelFormat::YUY2, 640, 480)}));
    DShow::Device device;
    VideoConfig video = Video(L"Camera");
    ASSERT_TRUE(Prepare(device, video));
    ASSERT_EQ(device.Start(), StartResult::Success);
    // Makes sure that a frame of the old size has arrived before the format changes; units[0] is
    // checked for it below.
    ASSERT_TRUE(frames.WaitFor(1));
    // Attaching a camera can log the same "media type changed" text, so the log is emptied to make
    // the check at the end see only the change made here.
    ClearLog();
    camera->ChangeFormat(VideoType(PixelFormat::YUY2, 320, 240));
    // Brings up the frame due at 33.3 ms, the first one in the new format.
    clock->Advance(40);
    ASSERT_TRUE(frames.WaitFor(2));
    device.Stop();
    const auto units = frames.Units();
    // Each unit holds the size from the record passed with it, so a record updated too late would
    // show 640 in the second unit as well.
    EXPECT_EQ(units[0].width, 640);
    EXPECT_EQ(units[1].width, 320);
    EXPECT_EQ(units[1].height, 240);
    EXPECT_EQ(units[1].data.size(), 320u * 240 * 2);
    EXPECT_TRUE(Logged(LogLevel::Debug, L"Video media type changed"));
}

// One row of the buffer test below. fromCamera chooses the camera's own audio over the microphone,
// cameraName decides whether the camera counts as a Stream Engine device, and extensible changes
// the wave format of both audio pins. The last field is the expected outcome.
struct SuggestionCase {
    const char* name;
    bool fromCamera;
    std::wstring cameraName;
    bool extensible;
    bool suggested;
};

TEST_F(DeviceTest, AudioGetsATenMillisecondBufferUnlessItIsAStreamEngineOrNotPlainWave) {
    const SuggestionCase cases[] = {
        {"microphone", false, L"Camera", false, true},
        {"camera audio", true, L"USB Camera", false, true},
        {"Stream Engine audio", true, L"Stream Engine Capture", false, false},
        {"extensible format", false, L"Camera", true, false},
    };
    for (const SuggestionCase& c : cases) {
        dshow::test::ResetAll();
        auto cameraSpec = Camera(c.cameraName, L"cam", {VideoType(PixelFormat::YUY2, 320, 240)});
        cameraSpec.audio = dshow::test::AudioPinSpec{};
        cameraSpec.audio->types[0].extensible = c.extensible;
        auto micSpec = Microphone(L"Mic", L"mic");
        micSpec.pin.types[0].extensible = c.extensible;
        auto camera = dshow::test::AddCamera(cameraSpec);
        auto mic = dshow::test::AddMicrophone(micSpec);
        DShow::Device device;
        VideoConfig video = Video(c.cameraName);
        // Built-in audio needs no name, since the flag on the next line points it at the camera.
        AudioConfig audio = Audio(c.fromCamera ? L"" : L"Mic");
        audio.fromVideoDevice = c.fromCamera;
        ASSERT_TRUE(device.SetVideoConfig(&video)) << c.name;
        ASSERT_TRUE(device.SetAudioConfig(&audio)) << c.name;
        ASSERT_TRUE(device.ConnectFilters()) << c.name;
        // Read from the device whose audio was chosen, after ConnectFilters; an empty result means
        // that no buffer size was suggested to it.
        const auto suggested = (c.fromCamera ? camera : mic)->SuggestedAudioBuffer();
        EXPECT_EQ(suggested.has_value(), c.suggested) << c.name;
        if (suggested) {
            EXPECT_EQ(suggested->cbBuffer, 1920) << c.name;  // 10 ms of 48 kHz 16-bit stereo
            // In buffer negotiation a negative value states no preference, so only the buffer size
            // is requested and the rest is left to the filter.
            EXPECT_EQ(suggested->cBuffers, -1) << c.name;
            EXPECT_EQ(suggested->cbAlign, -1) << c.name;
        }
    }
}

TEST_F(DeviceTest, RendererModesPlayTheAudioInsteadOfDeliveringIt) {
    // Pairs each output mode with the renderer class that should be created for it.
    const struct {
        AudioOutputMode mode;
        CLSID renderer;
    } cases[] = {{AudioOutputMode::DirectSound, CLSID_DSoundRender}, {AudioOutputMode::WaveOut, CLSID_AudioRender}};
    for (const auto& c : cases) {
        // Both rounds add devices of the same names, so the old ones have to go first.
        dshow::test::ResetAll();
        win::ScopedManualClock clock;
        dshow::test::AddCamera(Camera(L"Camera", L"cam", {VideoType(PixelFormat::YUY2, 320, 240)}));
        auto mic = dshow::test::AddMicrophone(Microphone(L"Mic", L"mic"));
        DShow::Device device;
        VideoConfig video = Video(L"Camera");
        AudioConfig audio = Audio(L"Mic");
        audio.mode = c.mode;
        ASSERT_TRUE(device.SetVideoConfig(&video));
        ASSERT_TRUE(device.SetAudioConfig(&audio));
        EXPECT_EQ(audio.sampleRate, 0);  // the record is not updated
        AudioConfig read;
        // In a renderer mode there is no audio record to read back, even though setting the audio
        // succeeded.
        EXPECT_FALSE(device.GetAudioConfig(read));
        ASSERT_TRUE(device.ConnectFilters());
        ASSERT_EQ(device.Start(), StartResult::Success);
        clock->Advance(1000);
        // The audio reaches no callback here, so there is nothing to count in WaitFor; waiting for
        // both streams to block is what makes the packet count below exact.
        ASSERT_TRUE(clock->WaitForBlocked(2));  // both streams delivered what was due and wait for more
        device.Stop();
        EXPECT_EQ(mic->Delivered(dshow::test::Stream::kAudio), 3u);  // 500 ms packets at 0, 500 and 1000 ms
        const dshow::test::RendererRecord record = dshow::test::Renderer(c.renderer);

        EXPECT_EQ(record.created, 1u);
        EXPECT_GT(record.bytes, 0u);
        // The renderer took the bytes, and the callback set in the record was not called.
        EXPECT_EQ(sound.Count(), 0u);
    }
}

TEST_F(DeviceTest, StartReportsADeviceInUse) {
    auto camera = dshow::test::AddCamera(Camera(L"Camera", L"cam", {VideoType(PixelFormat::YUY2, 320, 240)}));
    DShow::Device device;
    VideoConfig video = Video(L"Camera");
    ASSERT_TRUE(Prepare(device, video));
    // Sets what the camera answers when the graph is run. The three results are tried on one
    // device without connecting again, which shows that a failed start leaves it ready for another
    // attempt.
    camera->ScriptRunResult(kDeviceInUse);
    EXPECT_EQ(device.Start(), StartResult::InUse);
    EXPECT_TRUE(Logged(LogLevel::Warning,
                       L"Run failed, device already in use (0x8007001F): A device attached to the system is not "
                       L"functioning."));
    camera->ScriptRunResult(E_FAIL);
    // Any other failure code gives the general error, with the code and its system text in the
    // log.
    EXPECT_EQ(device.Start(), StartResult::Error);
    EXPECT_TRUE(Logged(LogLevel::Warning, L"Run failed (0x80004005): Unspecified error"));
    camera->ScriptRunResult(S_OK);
    EXPECT_EQ(device.Start(), StartResult::Success);
}

TEST_F(DeviceTest, DialogsShowTheChosenFiltersPages) {
    dshow::test::AddCamera(Camera(L"Camera", L"cam", {VideoType(PixelFormat::YUY2, 320, 240)}));
    dshow::test::AddMicrophone(Microphone(L"Mic", L"mic"));
    DShow::Device device;
    VideoConfig video = Video(L"Camera");
    ASSERT_TRUE(device.SetVideoConfig(&video));
    // No audio has been set yet, so there is no filter to show. This call opens no window and
    // therefore does not appear in the list of frames below.
    device.OpenDialog(0, DialogType::ConfigureAudio);
    EXPECT_TRUE(Logged(LogLevel::Warning, L"Could not find filter to open dialog type: 1 with"));
    AudioConfig audio = Audio(L"Mic");
    ASSERT_TRUE(device.SetAudioConfig(&audio));

    device.OpenDialog(0x1234, DialogType::ConfigureVideo);
    device.OpenDialog(0x1234, DialogType::ConfigureAudio);
    // A value for which no filter is found; it is logged by its number and nothing opens.
    device.OpenDialog(0x1234, static_cast<DialogType>(4));
    EXPECT_TRUE(Logged(LogLevel::Warning, L"Could not find filter to open dialog type: 4 with"));
    // This camera has no crossbar in front of it, so the lookup fails with its own warning.
    device.OpenDialog(0x1234, DialogType::ConfigureCrossbar);
    EXPECT_TRUE(Logged(LogLevel::Warning, L"Failed to find crossbar (0x80004002): No such interface supported"));

    const auto frames = dshow::test::PropertyFrames();
    // Five dialogs were requested in this test, but only the video and the audio one had a filter
    // to show. The order of the entries is that of the calls.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].owner, 0x1234u);
    EXPECT_EQ(frames[0].objectCount, 1u);
    EXPECT_EQ(frames[0].caption, L"");
    EXPECT_EQ(frames[0].locale, 0u);
    EXPECT_EQ(frames[0].target, L"Video Filter");
    EXPECT_EQ(frames[0].pages, (std::vector<CLSID>{CLSID_CameraSettingsPage, CLSID_CameraFormatPage}));
    EXPECT_EQ(frames[1].target, L"Audio Filter");
    EXPECT_EQ(frames[1].pages, std::vector<CLSID>{CLSID_AudioInputPage});
}

TEST_F(DeviceTest, ACrossbarFoundByMediumIsConnectedInFront) {
    win::ScopedManualClock clock;
    auto card = Camera(L"Card", L"card", {VideoType(PixelFormat::UYVY, 720, 480)});
    // Gives the card's input the same medium that the crossbar below carries; without it nothing
    // would tie the two together.
    card.inputMedium = kMedium;
    dshow::test::AddCamera(card);
    dshow::test::AddCrossbar(dshow::test::CrossbarSpec{L"Card Crossbar", std::nullopt, kMedium});
    DShow::Device device;
    VideoConfig video = Video(L"Card");
    ASSERT_TRUE(Prepare(device, video));
    EXPECT_TRUE(Logged(LogLevel::Debug, L"\tCrossbar Filter"));
    device.OpenDialog(7, DialogType::ConfigureCrossbar);
    // Only one crossbar was added, so there is none further upstream. The call logs a warning, and
    // the single frame below belongs to the call before it.
    device.OpenDialog(7, DialogType::ConfigureUpstreamCrossbar);
    EXPECT_TRUE(Logged(LogLevel::Warning, L"Failed to find crossbar2"));
    const auto frames = dshow::test::PropertyFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].target, L"Crossbar Filter");
    EXPECT_EQ(frames[0].owner, 7u);
    EXPECT_EQ(frames[0].pages, std::vector<CLSID>{CLSID_CrossbarPage});
    ASSERT_EQ(device.Start(), StartResult::Success);
    // Needs this-> because the local list of property frames hides the fixture's member of the
    // same name.
    ASSERT_TRUE(this->frames.WaitFor(1));
}

TEST_F(DeviceTest, TransportStreamDevicesWithoutTheirChainFailToAttach) {
    // The camera offers a usable YUY2 type, but its name sends it down the encoded path, so the
    // ordinary pin is not tried even after that path fails.
    dshow::test::AddCamera(Camera(L"AVerMedia C875", L"c875", {VideoType(PixelFormat::YUY2, 720, 480)}));
    auto tsOut = Camera(L"TS Card", L"ts", {});
    tsOut.otherOutputPins = {L"TS Out"};
    dshow::test::AddCamera(tsOut);
    auto nothing = Camera(L"Empty Card", L"empty", {});
    dshow::test::AddCamera(nothing);
    DShow::Device device;
    VideoConfig c875 = Video(L"AVerMedia C875");
    EXPECT_FALSE(device.SetVideoConfig(&c875));
    // Chosen by name: the encoded attach answers alone, with its own warning.
    EXPECT_TRUE(Logged(LogLevel::Warning, L"Encoded Device: Failed to get input pin"));
    EXPECT_FALSE(Logged(LogLevel::Error, L"Could not get video pin"));
    // The next device logs the same warning, so without clearing the log its check would pass on
    // the line left by this one.
    ClearLog();
    VideoConfig ts = Video(L"TS Card");
    EXPECT_FALSE(device.SetVideoConfig(&ts));
    // Recognised by its pin and not by its name, this card first fails the encoded attach and then
    // the ordinary one, so both messages are expected.
    EXPECT_TRUE(Logged(LogLevel::Warning, L"Encoded Device: Failed to get input pin"));
    EXPECT_TRUE(Logged(LogLevel::Error, L"Could not get video pin"));
    ClearLog();
    VideoConfig empty = Video(L"Empty Card");
    EXPECT_FALSE(device.SetVideoConfig(&empty));
    // With no pins at all, the search for a video pin is what fails.
    EXPECT_TRUE(Logged(LogLevel::Error, L"Could not get video pin"));
}

TEST_F(DeviceTest, AudioWithoutStreamConfigTakesItsFirstType) {
    auto plain = Microphone(L"Plain", L"plain");
    // Without this interface there is no format to query or set, so the pin's first media type has
    // to supply the rate, channels and sample format.
    plain.pin.streamConfig = false;
    dshow::test::AddMicrophone(plain);
    auto odd = Microphone(L"Odd", L"odd");
    odd.pin.streamConfig = false;
    // Makes the first type something other than a wave format, so no rate or channel count can be
    // read from it and attaching fails.
    odd.pin.types[0].waveFormat = false;
    dshow::test::AddMicrophone(odd);
    DShow::Device device;
    AudioConfig audio = Audio(L"Plain");
    ASSERT_TRUE(device.SetAudioConfig(&audio));
    EXPECT_EQ(audio.sampleRate, 48000);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_EQ(audio.format, AudioFormat::PCM16);
    AudioConfig other = Audio(L"Odd");
    EXPECT_FALSE(device.SetAudioConfig(&other));
    EXPECT_TRUE(Logged(LogLevel::Error, L"Could not get default format for audio pin"));
}

}  // namespace
}  // namespace dshow_test
