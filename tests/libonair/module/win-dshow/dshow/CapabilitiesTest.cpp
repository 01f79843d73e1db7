// Capabilities of capture pins and the closest media type.
#include <gtest/gtest.h>

#include "DShowFixture.h"
#include "dshow/Guids.h"
#include "dshow/MediaType.h"
#include "module/win-dshow/dshow/Capabilities.h"
#include "module/win-dshow/dshow/DeviceWalk.h"
#include "module/win-dshow/dshow/GraphUtil.h"

namespace dshow_test {
namespace {

using namespace dshow;
using DShow::AudioCapability;
using DShow::AudioConfig;
using DShow::AudioFormat;
using DShow::VideoCapability;
using DShow::VideoConfig;
using DShow::VideoFormat;

// Checks how the media types and range records of a capture pin turn into capability entries, and
// which type is picked as closest to a requested configuration. Tests describe a synthetic device,
// register it and look it up by name to get its filter. The filter goes whole into the GetClosest
// functions, while the Collect functions take its capture pin. A successful GetClosest call hands
// back a media type whose format block the test reads and then has to free.
class CapabilitiesTest : public DShowFixture {
protected:
    // The lookup goes by name with no device path, so a test that registers several cameras must
    // give them different names.
    ComPtr<IBaseFilter> AddCameraFilter(const dshow::test::CameraSpec& spec) {
        dshow::test::AddCamera(spec);
        ComPtr<IBaseFilter> filter;
        DShow::FindDeviceFilter(CLSID_VideoInputDeviceCategory, spec.name.c_str(), nullptr, filter);
        return filter;
    }
    ComPtr<IBaseFilter> AddMicrophoneFilter(const dshow::test::MicrophoneSpec& spec) {
        dshow::test::AddMicrophone(spec);
        ComPtr<IBaseFilter> filter;
        DShow::FindDeviceFilter(CLSID_AudioInputDeviceCategory, spec.name.c_str(), nullptr, filter);
        return filter;
    }
    // Callers pass the result on with Get() inside one call expression; the temporary keeps its
    // reference until that call has returned.
    static ComPtr<IPin> CapturePin(IBaseFilter* filter) {
        ComPtr<IPin> pin;
        filter->FindPin(L"Capture", pin.Put());
        return pin;
    }
};

// Starts from a complete 640x480 YUY2 type and replaces just the subtype and the compression code,
// so nothing else can explain a different mapping.
MediaType OfSubtype(const GUID& subtype, uint32_t compression) {
    MediaType type = MakeVideoType(PixelFormat::YUY2, 640, 480, 333333);
    type.Mutable().subtype = subtype;
    type.MutableFormat<VIDEOINFOHEADER>()->bmiHeader.biCompression = compression;
    return type;
}

TEST_F(CapabilitiesTest, SubtypesAndCodesMapToFormats) {
    const GUID unknownSubtype = GuidOf("11111111-2222-3333-4444-555555555555");
    // The rows with a known subtype have compression 0, which shows that the subtype is enough.
    // For an unknown subtype the four-character compression code decides: HDYC and RGB4 map, ABCD
    // doesn't.
    const struct {
        GUID subtype;
        uint32_t compression;
        bool mapped;
        VideoFormat format;
    } cases[] = {
        {MEDIASUBTYPE_RGB24, 0, true, VideoFormat::XRGB},
        {MEDIASUBTYPE_RGB32, 0, true, VideoFormat::XRGB},
        {MEDIASUBTYPE_ARGB32, 0, true, VideoFormat::ARGB},
        {MEDIASUBTYPE_IYUV, 0, true, VideoFormat::I420},
        {MEDIASUBTYPE_NV12, 0, true, VideoFormat::NV12},
        {MEDIASUBTYPE_Y800, 0, true, VideoFormat::Y800},
        {MEDIASUBTYPE_YVYU, 0, true, VideoFormat::YVYU},
        {MEDIASUBTYPE_UYVY, 0, true, VideoFormat::UYVY},
        {MEDIASUBTYPE_MJPG, 0, true, VideoFormat::MJPEG},
        {MEDIASUBTYPE_H264, 0, true, VideoFormat::H264},
        {unknownSubtype, MakeFourcc("HDYC"), true, VideoFormat::HDYC},
        {unknownSubtype, MakeFourcc("RGB4"), true, VideoFormat::XRGB},
        {unknownSubtype, MakeFourcc("ABCD"), false, VideoFormat::Unknown},
    };
    for (const auto& c : cases) {
        const MediaType type = OfSubtype(c.subtype, c.compression);
        // Starting from Any makes the ABCD row meaningful: the format must come back as Unknown,
        // so the function writes its output even when it returns false.
        VideoFormat format = VideoFormat::Any;
        EXPECT_EQ(DShow::VideoFormatOfMediaType(type.Get(), format), c.mapped);
        EXPECT_EQ(format, c.format);
        VideoCapability capability;
        // With a null record the capability is built from the type alone, and it succeeds exactly
        // when the format maps.
        EXPECT_EQ(DShow::MakeVideoCapability(capability, type.Get(), nullptr), c.mapped);
    }
    VideoFormat format = VideoFormat::Any;
    // An audio type has no video format, so the mapping has to refuse it.
    EXPECT_FALSE(DShow::VideoFormatOfMediaType(MakeAudioType(16, false, 48000, 2).Get(), format));
}

TEST_F(CapabilitiesTest, RecordsBecomeRangesAndZeroSizesTakeTheTypesSize) {
    const MediaType type = MakeVideoType(PixelFormat::NV12, 800, 600, 333333);
    VIDEO_STREAM_CONFIG_CAPS caps;
    caps.MinOutputSize = {640, 480};
    caps.MaxOutputSize = {1920, 1080};
    caps.OutputGranularityX = 8;
    // A granularity of 0 must come out as step 1, as sizes are later snapped onto the step and a
    // step of 0 can't be divided by.
    caps.OutputGranularityY = 0;
    caps.MinFrameInterval = 166833;
    caps.MaxFrameInterval = 333333;
    VideoCapability capability;
    ASSERT_TRUE(DShow::MakeVideoCapability(capability, type.Get(), &caps));
    EXPECT_EQ(capability.minWidth, 640);
    EXPECT_EQ(capability.maxHeight, 1080);
    EXPECT_EQ(capability.widthStep, 8);
    EXPECT_EQ(capability.heightStep, 1);
    EXPECT_EQ(capability.format, VideoFormat::NV12);

    // One zero dimension makes the whole size range unusable. Width and height both fall back to
    // the type's own 800x600, even though the record's widths are fine, while the intervals are
    // still taken from the record.
    caps.MaxOutputSize = {1920, 0};
    ASSERT_TRUE(DShow::MakeVideoCapability(capability, type.Get(), &caps));
    EXPECT_EQ(capability.minWidth, 800);
    EXPECT_EQ(capability.maxWidth, 800);
    EXPECT_EQ(capability.minHeight, 600);
    EXPECT_EQ(capability.maxHeight, 600);
    EXPECT_EQ(capability.minInterval, 166833);
}

TEST_F(CapabilitiesTest, PinsWithoutRecordsListEachVideoInfoTypeAsOneSizeAt166833) {
    auto spec = Camera(L"No Records", L"",
                       {VideoType(PixelFormat::YUY2, 640, 480), VideoType(PixelFormat::MJPG, 1280, 720),
                        VideoType(PixelFormat::NV12, 1920, 1080)});
    // Set on the last type, so the two entries before it keep their places and the size check
    // below can count on two results.
    spec.types[2].videoInfo2 = true;
    // Without range records the types themselves have to be enumerated, which is the path under
    // test.
    spec.capsImplemented = false;
    ComPtr<IBaseFilter> camera = AddCameraFilter(spec);
    std::vector<VideoCapability> caps;
    ASSERT_TRUE(DShow::CollectVideoCapabilities(CapturePin(camera.Get()).Get(), caps));
    ASSERT_EQ(caps.size(), 2u);  // the VideoInfo2 type is skipped
    EXPECT_EQ(caps[1].minWidth, 1280);
    EXPECT_EQ(caps[1].maxWidth, 1280);
    // No record supplies an interval range here, so both ends are set to 166833, about 59.94
    // frames per second.
    EXPECT_EQ(caps[1].minInterval, 166833);
    EXPECT_EQ(caps[1].maxInterval, 166833);
    EXPECT_EQ(caps[1].format, VideoFormat::MJPEG);
}

// A lower penalty is preferred. The groups lie 5 apart, and Any shares the highest value with
// XRGB.
TEST_F(CapabilitiesTest, PenaltiesRateFormatGroups) {
    EXPECT_EQ(DShow::FormatPenalty(VideoFormat::NV12), 0);
    EXPECT_EQ(DShow::FormatPenalty(VideoFormat::YUY2), 5);
    EXPECT_EQ(DShow::FormatPenalty(VideoFormat::H264), 10);
    EXPECT_EQ(DShow::FormatPenalty(VideoFormat::XRGB), 15);
    EXPECT_EQ(DShow::FormatPenalty(VideoFormat::Any), 15);
}

// The types describe the camera, width to deviceFormat form the request, and the chosen fields are
// what the returned media type must contain.
struct ClosestCase {
    const char* name;
    std::vector<dshow::test::VideoTypeSpec> types;
    int width;
    int height;
    int64_t interval;
    VideoFormat deviceFormat;
    GUID chosenSubtype;
    int chosenWidth;
    int chosenHeight;
    int64_t chosenInterval;
};

// The type's own size is the maximum, so a smaller result proves that the chosen type was adjusted
// to the request and not just copied. Intervals from 166833 to 333333 are allowed.
dshow::test::VideoTypeSpec Range(PixelFormat format, int minW, int minH, int maxW, int maxH, int step) {
    dshow::test::VideoTypeSpec type = VideoType(format, maxW, maxH);
    type.minWidth = minW;
    type.minHeight = minH;
    type.maxWidth = maxW;
    type.maxHeight = maxH;
    type.widthStep = type.heightStep = step;
    type.minInterval = 166833;
    type.maxInterval = 333333;
    return type;
}

TEST_F(CapabilitiesTest, ClosestVideoTypeByDistanceAndPenalty) {
    // In the snapping case 1283x725 becomes 1280x720, the next lower multiples of 8, and the
    // interval 200000 is kept because it lies inside the range. A request for 1920x1080 that no
    // fixed size can meet yields 1280x720, the nearer of the two, without stretching it. A device
    // format is compared after mapping, which is why RGB24 answers a request for XRGB.
    const ClosestCase cases[] = {
        {"a planar range holding the request scores 0",
         {Range(PixelFormat::NV12, 640, 480, 1920, 1080, 8)},
         1280,
         720,
         333333,
         VideoFormat::Any,
         MEDIASUBTYPE_NV12,
         1280,
         720,
         333333},
        {"sizes snap down onto the step",
         {Range(PixelFormat::NV12, 640, 480, 1920, 1080, 8)},
         1283,
         725,
         200000,
         VideoFormat::Any,
         MEDIASUBTYPE_NV12,
         1280,
         720,
         200000},
        {"the first of two equal candidates wins",
         {VideoType(PixelFormat::YUY2, 640, 480), VideoType(PixelFormat::UYVY, 640, 480)},
         640,
         480,
         333333,
         VideoFormat::Any,
         MEDIASUBTYPE_YUY2,
         640,
         480,
         333333},
        {"planar beats packed at one size",
         {VideoType(PixelFormat::YUY2, 640, 480), VideoType(PixelFormat::I420, 640, 480)},
         640,
         480,
         333333,
         VideoFormat::Any,
         MEDIASUBTYPE_I420,
         640,
         480,
         333333},
        {"outside every range the nearest keeps its own size",
         {VideoType(PixelFormat::NV12, 640, 480), VideoType(PixelFormat::NV12, 1280, 720)},
         1920,
         1080,
         333333,
         VideoFormat::Any,
         MEDIASUBTYPE_NV12,
         1280,
         720,
         333333},
        {"a device format leaves out the others",
         {VideoType(PixelFormat::NV12, 640, 480), VideoType(PixelFormat::MJPG, 640, 480)},
         640,
         480,
         333333,
         VideoFormat::MJPEG,
         MEDIASUBTYPE_MJPG,
         640,
         480,
         333333},
        {"RGB24 is XRGB",
         {VideoType(PixelFormat::RGB24, 640, 480)},
         640,
         480,
         333333,
         VideoFormat::XRGB,
         MEDIASUBTYPE_RGB24,
         640,
         480,
         333333},
    };
    int index = 0;
    for (const ClosestCase& c : cases) {
        // Drops the camera of the previous case, so that just this case's types are registered.
        dshow::test::ResetAll();
        ComPtr<IBaseFilter> camera = AddCameraFilter(Camera(L"Closest " + std::to_wstring(index++), L"", c.types));
        VideoConfig config;
        config.width = c.width;
        config.height = c.height;
        config.frameInterval = c.interval;
        config.deviceFormat = c.deviceFormat;
        AM_MEDIA_TYPE chosen;
        // Must stop the test on failure, since the lines below read through the returned format
        // block.
        ASSERT_TRUE(DShow::GetClosestVideoMediaType(camera.Get(), config, chosen)) << c.name;
        EXPECT_EQ(chosen.subtype, c.chosenSubtype) << c.name;
        // The cast holds because none of these specs asks for a VideoInfo2 block, in which the
        // bitmap header sits at another offset.
        const auto* block = reinterpret_cast<const VIDEOINFOHEADER*>(chosen.pbFormat);
        EXPECT_EQ(block->bmiHeader.biWidth, c.chosenWidth) << c.name;
        EXPECT_EQ(block->bmiHeader.biHeight, c.chosenHeight) << c.name;
        EXPECT_EQ(block->AvgTimePerFrame, c.chosenInterval) << c.name;
        // The format block belongs to the caller, so each pass frees its own before the next type
        // is requested.
        DShow::FreeMediaType(chosen);
    }
}

TEST_F(CapabilitiesTest, UnmappedTypesAreNeitherListedNorChosen) {
    auto spec = Camera(L"Odd", L"", {VideoType(PixelFormat::YUY2, 640, 480)});
    ComPtr<IBaseFilter> camera = AddCameraFilter(spec);
    VideoConfig config;
    config.width = 640;
    config.height = 480;
    // The size matches the camera's one type exactly, yet the requested format rules it out: a
    // format mismatch is no mere penalty but excludes the candidate. The result is false without a
    // logged problem.
    config.deviceFormat = VideoFormat::HDYC;
    AM_MEDIA_TYPE chosen;
    EXPECT_FALSE(DShow::GetClosestVideoMediaType(camera.Get(), config, chosen));
    EXPECT_FALSE(LoggedProblems());  // found nothing, but the walk worked
}

TEST_F(CapabilitiesTest, PinsWithoutStreamConfigCannotBeSearched) {
    auto spec = Camera(L"No Config", L"", {VideoType(PixelFormat::YUY2, 640, 480)});
    // The pin still exists but can't report its capabilities, so the log must blame the
    // enumeration and not the pin.
    spec.streamConfig = false;
    ComPtr<IBaseFilter> camera = AddCameraFilter(spec);
    VideoConfig config;
    AM_MEDIA_TYPE chosen;
    EXPECT_FALSE(DShow::GetClosestVideoMediaType(camera.Get(), config, chosen));
    EXPECT_TRUE(Logged(DShow::LogLevel::Error, L"GetClosestVideoMediaType: Could not enumerate caps"));
    // A camera with no types is the other way to fail: here no pin is found at all. Both cases
    // return false, and just the log message tells them apart.
    auto noPin = Camera(L"No Pin", L"", {});
    ComPtr<IBaseFilter> pinless = AddCameraFilter(noPin);
    EXPECT_FALSE(DShow::GetClosestVideoMediaType(pinless.Get(), config, chosen));
    EXPECT_TRUE(Logged(DShow::LogLevel::Error, L"GetClosestVideoMediaType: Could not get pin"));
}

TEST_F(CapabilitiesTest, ClosestAudioTypeAdjustsRateAndChannels) {
    auto spec = Microphone(L"Ranged", L"");
    // The request for 44100 Hz and one channel lies inside these ranges, so the type can be
    // adjusted to match it exactly.
    spec.pin.types[0].minSampleRate = 8000;
    spec.pin.types[0].maxSampleRate = 48000;
    spec.pin.types[0].minChannels = 1;
    spec.pin.types[0].maxChannels = 2;
    ComPtr<IBaseFilter> microphone = AddMicrophoneFilter(spec);
    AudioConfig config;
    config.sampleRate = 44100;
    config.channels = 1;
    config.format = AudioFormat::PCM16;
    AM_MEDIA_TYPE chosen;
    ASSERT_TRUE(DShow::GetClosestAudioMediaType(microphone.Get(), config, chosen));
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(chosen.pbFormat);
    EXPECT_EQ(wave->nSamplesPerSec, 44100u);
    EXPECT_EQ(wave->nChannels, 1);
    // The dependent fields must be recomputed along with rate and channels: one channel of 16 bits
    // is 2 bytes per block, and 44100 blocks of 2 bytes make 88200 bytes per second.
    EXPECT_EQ(wave->nBlockAlign, 2);
    EXPECT_EQ(wave->nAvgBytesPerSec, 88200u);
    DShow::FreeMediaType(chosen);

    // Rate and channels still fit, so this failure comes from the sample format alone, which is
    // matched and never converted.
    config.format = AudioFormat::PCMFloat;
    EXPECT_FALSE(DShow::GetClosestAudioMediaType(microphone.Get(), config, chosen));
}

TEST_F(CapabilitiesTest, AudioOf24BitsMatchesAnyRequestedFormat) {
    auto spec = Microphone(L"Deep", L"");
    spec.pin.types[0].bitsPerSample = 24;
    ComPtr<IBaseFilter> microphone = AddMicrophoneFilter(spec);
    std::vector<AudioCapability> caps;
    ASSERT_TRUE(DShow::CollectAudioCapabilities(CapturePin(microphone.Get()).Get(), caps));
    ASSERT_EQ(caps.size(), 1u);
    // 24-bit samples have no format value of their own here and are reported as Any, which then
    // satisfies the PCM16 request below. The caller can get a type whose sample size differs from
    // what it asked for.
    EXPECT_EQ(caps[0].format, AudioFormat::Any);
    AudioConfig config;
    config.sampleRate = 48000;
    config.channels = 2;
    config.format = AudioFormat::PCM16;
    AM_MEDIA_TYPE chosen;
    ASSERT_TRUE(DShow::GetClosestAudioMediaType(microphone.Get(), config, chosen));
    DShow::FreeMediaType(chosen);
}

TEST_F(CapabilitiesTest, AudioSearchStopsAtATypeWithoutRecord) {
    auto spec = Microphone(L"No Records", L"");
    // Audio has no fallback like the one video uses for pins without records: the types are not
    // listed from the enumeration.
    spec.pin.capsImplemented = false;
    ComPtr<IBaseFilter> microphone = AddMicrophoneFilter(spec);
    AudioConfig config;
    config.sampleRate = 48000;
    config.channels = 2;
    AM_MEDIA_TYPE chosen;
    EXPECT_FALSE(DShow::GetClosestAudioMediaType(microphone.Get(), config, chosen));
    std::vector<AudioCapability> caps;
    // Collecting still reports success, but with an empty list, so a true result alone doesn't
    // mean that there are capabilities to use.
    EXPECT_TRUE(DShow::CollectAudioCapabilities(CapturePin(microphone.Get()).Get(), caps));
    EXPECT_TRUE(caps.empty());
}

}  // namespace
}  // namespace dshow_test
