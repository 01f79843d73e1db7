// A preview graph as an application builds it: a camera rendered through the sample grabber (which takes only the
// type it was given) to the default video renderer, whose window the graph's video window face reaches.
#include <gtest/gtest.h>

#include "DShowTestSupport.h"
#include "dshow/Guids.h"
#include "dshow/IBasicVideo.h"
#include "dshow/ICaptureGraphBuilder2.h"
#include "dshow/IEnumFilters.h"
#include "dshow/ISampleGrabber.h"
#include "dshow/IVideoWindow.h"
#include "dshow/PixelFormat.h"
#include "dshow/TestDevices.h"
#include "win/Clock.h"

namespace dshow {
namespace {

using testing::BindDevice;
using testing::Graph;

// Builds capture graphs with RenderStream and checks which filters end up in them, which type the
// grabber connects with and what reaches the renderer. The fixture gives each test a graph with a
// builder attached and a sample grabber already added; the test adds a camera or microphone, sets
// the grabber's type if it uses one, and then renders. The type has to be set before rendering,
// since it decides whether a converter is needed. Devices and renderer records are shared test
// state, which is reset before and after each test.
class PreviewGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ResetAll();
        CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, ICaptureGraphBuilder2::Iid(),
                         builder.PutVoid());
        builder->SetFiltergraph(graph.graph.Get());
        CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::Iid(),
                         grabberFilter.PutVoid());
        grabberFilter->QueryInterface(ISampleGrabber::Iid(), grabber.PutVoid());
        graph.graph->AddFilter(grabberFilter.Get(), L"Grabber");
    }
    void TearDown() override {
        // The graph is stopped first, so that nothing is streaming when the shared test state is
        // reset.
        graph.control->Stop();
        test::ResetAll();
    }

    ComPtr<IBaseFilter> AddCamera(PixelFormat format, int width, int height) {
        return testing::AddCameraFilter(graph.graph.Get(), format, width, height, L"Video Capture Filter");
    }

    void WantRgb24() {
        // Only the major type and subtype are filled in; the rest stays zero, so the grabber is
        // not tied to one frame size.
        AM_MEDIA_TYPE wanted{};
        wanted.majortype = MEDIATYPE_Video;
        wanted.subtype = MEDIASUBTYPE_RGB24;
        ASSERT_EQ(grabber->SetMediaType(&wanted), S_OK);
    }

    std::vector<std::wstring> FilterNames() { return testing::FilterNames(graph.graph.Get()); }

    Graph graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    ComPtr<IBaseFilter> grabberFilter;
    ComPtr<ISampleGrabber> grabber;
};

TEST_F(PreviewGraphTest, PreviewsThroughTheGrabberToTheDefaultRendererAndKeepsTheLastFrame) {
    // Time moves only when the test advances it, so the camera's frames don't depend on how fast
    // the test runs.
    win::ScopedManualClock clock;
    ComPtr<IBaseFilter> camera = AddCamera(PixelFormat::YUY2, 320, 240);
    WantRgb24();
    // Buffering has to be on before the graph runs, or GetCurrentBuffer would have no frame to
    // return.
    grabber->SetBufferSamples(1);
    // The camera has no preview pin: its capture pin is rendered.
    ASSERT_EQ(
        builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, camera.Get(), grabberFilter.Get(), nullptr),
        VFW_S_NOPREVIEWPIN);
    const std::vector<std::wstring> names = FilterNames();
    // The test added the grabber and the camera; RenderStream added the other two. The converter
    // is there because the camera gives YUY2 and the grabber takes only RGB24, and a count of four
    // shows that no second one was put before the renderer.
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[2], L"Color Space Converter");
    EXPECT_EQ(names[3], L"Video Renderer");
    AM_MEDIA_TYPE connected{};
    ASSERT_EQ(grabber->GetConnectedMediaType(&connected), S_OK);
    EXPECT_EQ(connected.subtype, MEDIASUBTYPE_RGB24);
    // The caller owns the format block of the returned type and has to free it.
    FreeMediaTypeFields(connected);

    ComPtr<IBasicVideo> video;
    ASSERT_EQ(graph.graph->QueryInterface(IBasicVideo::Iid(), video.PutVoid()), S_OK);
    long width = 0;
    long height = 0;
    ASSERT_EQ(video->GetVideoSize(&width, &height), S_OK);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);

    long size = 0;
    // Nothing has been received yet, so even asking for the size fails.
    EXPECT_EQ(grabber->GetCurrentBuffer(&size, nullptr), VFW_E_WRONG_STATE);
    ASSERT_EQ(graph.control->Run(), S_OK);
    clock->Advance(40);
    ASSERT_TRUE(test::WaitForVideoFrames(0, 2));
    // Stopping first keeps the last frame from changing during the checks below, which also show
    // that the grabber still has it after the stop.
    graph.control->Stop();
    const std::vector<test::VideoWindowRecord> windows = test::VideoWindows();
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_GE(windows[0].frames, 1u);
    // 320 * 240 * 3 = 230400 bytes.
    const long frameBytes = static_cast<long>(FrameBytes(PixelFormat::RGB24, 320, 240));
    EXPECT_EQ(static_cast<long>(windows[0].lastFrame.size()), frameBytes);
    // A null buffer asks only for the size needed.
    ASSERT_EQ(grabber->GetCurrentBuffer(&size, nullptr), S_OK);
    EXPECT_EQ(size, frameBytes);
    // GetCurrentBuffer takes a pointer to long, so the bytes are counted in longs, plus one to
    // cover a remainder: 230400 / 8 + 1 = 28801 where a long has 8 bytes.
    std::vector<long> copy(static_cast<size_t>(size) / sizeof(long) + 1);
    // The call goes by the size passed in, so 16 is refused although the vector could hold the
    // whole frame.
    long small = 16;
    EXPECT_EQ(grabber->GetCurrentBuffer(&small, copy.data()), E_OUTOFMEMORY);
}

TEST_F(PreviewGraphTest, TheGrabberRefusesWhatItWasNotGiven) {
    // No converter makes RGB24 of Y800.
    ComPtr<IBaseFilter> camera = AddCamera(PixelFormat::Y800, 320, 240);
    WantRgb24();
    EXPECT_EQ(
        builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), grabberFilter.Get(), nullptr),
        VFW_E_CANNOT_CONNECT);
    AM_MEDIA_TYPE connected{};
    // The failed rendering must not leave the grabber connected.
    EXPECT_EQ(grabber->GetConnectedMediaType(&connected), VFW_E_NOT_CONNECTED);
}

TEST_F(PreviewGraphTest, TheVideoWindowFaceReachesTheRendererOnceOneIsInTheGraph) {
    ComPtr<IVideoWindow> window;
    ASSERT_EQ(graph.graph->QueryInterface(IVideoWindow::Iid(), window.PutVoid()), S_OK);
    // The graph offers the interface even without a renderer, but its calls have no window to go
    // to yet.
    EXPECT_EQ(window->put_Owner(0x1234), E_NOINTERFACE);

    ComPtr<IBaseFilter> camera = AddCamera(PixelFormat::RGB24, 160, 120);
    ASSERT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), nullptr, nullptr), S_OK);
    ASSERT_EQ(window->put_Owner(0x1234), S_OK);
    ASSERT_EQ(window->put_WindowStyle(0x42000000), S_OK);
    ASSERT_EQ(window->SetWindowPosition(0, 0, 100, 75), S_OK);
    ASSERT_EQ(window->put_Visible(OATRUE), S_OK);
    // Only OATRUE and OAFALSE are valid here; the record below shows that the refused value left
    // the window visible.
    EXPECT_EQ(window->put_Visible(5), E_INVALIDARG);
    OAHWND owner = 0;
    ASSERT_EQ(window->get_Owner(&owner), S_OK);
    EXPECT_EQ(owner, 0x1234);
    const test::VideoWindowRecord record = test::VideoWindows().at(0);
    EXPECT_EQ(record.style, 0x42000000);
    EXPECT_EQ(record.width, 100);
    EXPECT_EQ(record.height, 75);
    EXPECT_TRUE(record.visible);
    // The video keeps the camera's width of 160 although the window was made 100 wide.
    EXPECT_EQ(record.videoWidth, 160);
}

TEST_F(PreviewGraphTest, AnAudioStreamWithoutASinkGoesToTheDirectSoundRenderer) {
    test::MicrophoneSpec spec;
    spec.name = L"Microphone";
    test::AddMicrophone(spec);
    // The microphone has to be registered before this, as the device is looked up by its category.
    ComPtr<IBaseFilter> microphone = BindDevice(CLSID_AudioInputDeviceCategory);
    graph.graph->AddFilter(microphone.Get(), L"Audio Capture");
    EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, microphone.Get(), nullptr, nullptr), S_OK);
    EXPECT_EQ(test::Renderer(CLSID_DSoundRender).created, 1u);

    // Without the renderer's class nothing renders it.
    test::RemoveClass(CLSID_VideoRenderer);
    ComPtr<IBaseFilter> camera = AddCamera(PixelFormat::RGB24, 160, 120);
    // With no sink given, the failure is VFW_E_CANNOT_RENDER, unlike the VFW_E_CANNOT_CONNECT
    // expected when a given grabber refuses the type.
    EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), nullptr, nullptr),
              VFW_E_CANNOT_RENDER);
}

}  // namespace
}  // namespace dshow
