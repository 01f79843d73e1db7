// The capture graph builder: finding interfaces around a filter and rendering a stream, through a converter where
// the sink does not take the device's format.
#include <gtest/gtest.h>

#include "DShowTestSupport.h"
#include "RecordingSink.h"
#include "dshow/CaptureGraphBuilder.h"
#include "dshow/Guids.h"
#include "dshow/IAMCrossbar.h"
#include "dshow/IAMStreamConfig.h"
#include "dshow/IEnumFilters.h"
#include "dshow/PixelFormat.h"
#include "dshow/TestDevices.h"
#include "dshow/TestPattern.h"
#include "win/Clock.h"

namespace dshow {
namespace {

using testing::BindDevice;
using testing::Graph;
using testing::PinNamed;
using testing::RecordingSink;
using testing::SubtypeIs;

// Exercises the capture graph builder on a filter graph filled with test cameras, a crossbar and
// recording sinks. SetUp hands the builder the fixture's own graph, so whatever the builder adds
// there can be read back through the filter names. The first tests search for interfaces around a
// filter, the later ones render a camera's stream to a sink. The parameterised class built on this
// fixture also runs the graph under a manual clock and checks the frames that reach the sink.
class CaptureGraphBuilderTest : public ::testing::Test {
protected:
    // The graph is a member and so exists before SetUp runs; the builder is made here and bound to
    // it before a test can use either.
    void SetUp() override {
        test::ResetAll();
        CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, ICaptureGraphBuilder2::Iid(),
                         builder.PutVoid());
        builder->SetFiltergraph(graph.graph.Get());
    }
    // Runs before the members are destroyed, so the device layer is reset while the graph still
    // holds its filters.
    void TearDown() override { test::ResetAll(); }

    ComPtr<IBaseFilter> AddCamera(PixelFormat format, int width, int height) {
        return testing::AddCameraFilter(graph.graph.Get(), format, width, height, L"Video Filter");
    }

    std::vector<std::wstring> FilterNames() { return testing::FilterNames(graph.graph.Get()); }

    // Declared before the builder, so it is destroyed after it: the builder goes first, then the
    // graph stops and empties itself.
    Graph graph;
    ComPtr<ICaptureGraphBuilder2> builder;
};

TEST_F(CaptureGraphBuilderTest, FindsStreamConfigOnTheCapturePin) {
    ComPtr<IBaseFilter> camera = AddCamera(PixelFormat::YUY2, 640, 480);
    ComPtr<IAMStreamConfig> config;
    EXPECT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), IAMStreamConfig::Iid(),
                                     config.PutVoid()),
              S_OK);
    EXPECT_TRUE(config);
    ComPtr<IAMStreamConfig> audio;
    // Same filter and interface as above, only the media type differs: the camera has video alone,
    // so the search must not fall back to the video pin.
    EXPECT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, camera.Get(), IAMStreamConfig::Iid(),
                                     audio.PutVoid()),
              E_NOINTERFACE);
}

TEST_F(CaptureGraphBuilderTest, FindsACrossbarUpstreamOnlyOnceConnected) {
    const REGPINMEDIUM medium{GuidOf("A1B2C3D4-0000-4000-8000-000000000001"), 7, 0};
    test::CameraSpec spec;
    spec.name = L"Card";
    spec.inputMedium = medium;
    test::AddCamera(spec);
    test::AddCrossbar(test::CrossbarSpec{L"Crossbar", std::nullopt, medium});
    ComPtr<IBaseFilter> card = BindDevice(CLSID_VideoInputDeviceCategory);
    ComPtr<IBaseFilter> crossbar = BindDevice(AM_KSCATEGORY_CROSSBAR);
    graph.graph->AddFilter(card.Get(), L"Card");
    graph.graph->AddFilter(crossbar.Get(), L"Crossbar");
    ComPtr<IAMCrossbar> found;
    // Both filters are in the graph but not yet connected: the search follows pin connections, so
    // sharing a graph is not enough.
    EXPECT_EQ(builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, card.Get(), IAMCrossbar::Iid(), found.PutVoid()),
              E_NOINTERFACE);
    // The output pin comes first, then the input; the null media type leaves the choice of type to
    // the two pins.
    ASSERT_EQ(graph.graph->ConnectDirect(PinNamed(crossbar.Get(), L"Video Decoder Out").Get(),
                                         PinNamed(card.Get(), L"Analog Video In").Get(), nullptr),
              S_OK);
    EXPECT_EQ(builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, card.Get(), IAMCrossbar::Iid(), found.PutVoid()),
              S_OK);
    // Upstream of the crossbar itself there is none.
    EXPECT_EQ(builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, crossbar.Get(), IAMCrossbar::Iid(), found.PutVoid()),
              E_NOINTERFACE);
}

TEST_F(CaptureGraphBuilderTest, RendersDirectlyWhenTheSinkTakesTheFormat) {
    ComPtr<IBaseFilter> camera = AddCamera(PixelFormat::YUY2, 640, 480);
    auto sink = RecordingSink::Make(SubtypeIs(MEDIASUBTYPE_YUY2));
    graph.graph->AddFilter(sink->AsFilter(), L"Sink");
    EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), nullptr, sink->AsFilter()),
              S_OK);
    // Only the camera and the sink: a converter would have made it three.
    EXPECT_EQ(FilterNames().size(), 2u);
}

// One row: what the camera delivers, the one subtype the sink accepts, that same format as the
// enum FrameBytes takes, and the name of the filter expected between them.
struct ConversionCase {
    PixelFormat device;
    GUID sinkSubtype;
    PixelFormat delivered;
    const wchar_t* converterName;
};

class ConvertingRenderTest : public CaptureGraphBuilderTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(ConvertingRenderTest, RendersThroughOneConverterAndDeliversTheSinksFormat) {
    const ConversionCase& c = GetParam();
    // In place before the camera is made and the graph runs, so that frame times follow Advance
    // and not the speed of the machine.
    win::ScopedManualClock clock;
    ComPtr<IBaseFilter> camera = AddCamera(c.device, 320, 240);
    auto sink = RecordingSink::Make(SubtypeIs(c.sinkSubtype));
    graph.graph->AddFilter(sink->AsFilter(), L"Sink");
    ASSERT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), nullptr, sink->AsFilter()),
              S_OK);
    const auto names = FilterNames();
    ASSERT_EQ(names.size(), 3u);
    // The names come in the order the filters were added: camera, sink, then the converter that
    // RenderStream put in.
    EXPECT_EQ(names[2], c.converterName);

    ASSERT_EQ(graph.control->Run(), S_OK);
    clock->Advance(40);
    ASSERT_TRUE(sink->WaitFor(2));
    graph.control->Stop();
    const auto samples = sink->Samples();
    // Sample times count units of 100 ns, so 333333 is 33.3 ms, one frame at 30 a second; the
    // second frame keeps its time through the converter.
    EXPECT_EQ(samples[1].start, 333333);
    // The size must be that of the sink's format, not the camera's: YUY2 at 2 bytes a pixel gives
    // 320 x 240 x 2 = 153600 bytes.
    EXPECT_EQ(samples[1].data.size(), FrameBytes(c.delivered, 320, 240));
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, ConvertingRenderTest,
    ::testing::Values(
        ConversionCase{PixelFormat::NV12, MEDIASUBTYPE_YUY2, PixelFormat::YUY2, L"Color Space Converter"},
        ConversionCase{PixelFormat::RGB24, MEDIASUBTYPE_I420, PixelFormat::I420, L"Color Space Converter"},
        ConversionCase{PixelFormat::UYVY, MEDIASUBTYPE_RGB32, PixelFormat::RGB32, L"Color Space Converter"},
        ConversionCase{PixelFormat::MJPG, MEDIASUBTYPE_RGB32, PixelFormat::RGB32, L"MJPEG Decompressor"}));

TEST_F(CaptureGraphBuilderTest, PairsWithoutAConverterFailAndLeaveNoConverterBehind) {
    ComPtr<IBaseFilter> camera = AddCamera(PixelFormat::Y800, 320, 240);
    auto sink = RecordingSink::Make(SubtypeIs(MEDIASUBTYPE_YUY2));
    graph.graph->AddFilter(sink->AsFilter(), L"Sink");
    EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), nullptr, sink->AsFilter()),
              VFW_E_CANNOT_CONNECT);
    // The failed attempt must leave just the camera and the sink in the graph.
    EXPECT_EQ(FilterNames().size(), 2u);

    // This binds the newest camera of the category, so it is the MJPG one although the Y800 camera
    // is still there.
    ComPtr<IBaseFilter> mjpeg = AddCamera(PixelFormat::MJPG, 320, 240);
    auto yuy2 = RecordingSink::Make(SubtypeIs(MEDIASUBTYPE_YUY2));
    graph.graph->AddFilter(yuy2->AsFilter(), L"YUY2 Sink");
    // MJPG reaches an RGB32 sink through the decompressor in the cases above, but a sink that
    // takes only YUY2 is refused.
    EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, mjpeg.Get(), nullptr, yuy2->AsFilter()),
              VFW_E_CANNOT_CONNECT);
}

}  // namespace
}  // namespace dshow
