// The camera half of the device self-test.
#include "libDeviceTest/VideoDeviceTest.h"

#include <cctype>
#include <cstdint>

#include "base/TextConv.h"
#include "dshow/ComClasses.h"
#include "dshow/Guids.h"
#include "dshow/IAMStreamConfig.h"
#include "dshow/IBasicVideo.h"
#include "dshow/MediaType.h"
#include "libDeviceTest/DeviceTestGraph.h"
#include "module/win-dshow/CaptureMatch.h"
#include "util/OnairLog.h"
#include "win/Com.h"
#include "win/WindowState.h"

// Finds a camera by its device path and shows its preview inside a window of the caller. Open
// closes any earlier graph, binds the camera, creates the sample grabber, makes the graph, adds
// both filters and leaves the rest to Preview. Preview settles the formats, connects the stream,
// attaches the video window to the caller's window, sizes it and runs the graph. The COM pointers
// are members shared by these steps, so a failed step leaves the earlier ones filled until Close.
#define LOG_DEVICE "video device FriendlyName='%s'"
#define LOG_MATCH "video device match."
#define LOG_PLACEMENT "video WxH:%ldx%ld  rc:(%d/%d)(%d/%d)"

namespace device_test {

namespace {

using win::FAILED;
using win::SUCCEEDED;

constexpr wchar_t kDevicePath[] = L"DevicePath";
constexpr wchar_t kCaptureFilterName[] = L"Video Capture Filter";
constexpr wchar_t kGrabberName[] = L"Grabber";

using dshow::ComPtr;

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // The casts matter: tolower is undefined for negative values, which bytes of non-ASCII
        // UTF-8 text can give where char is signed.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Whether a device path answers the requested text: a text without ":" names the exact path; "name:path" names a
// path equal to its unescaped path part ignoring case.
bool Matches(const std::string& text, const std::string& path) {
    DShow::DeviceId id;
    // Text that does not decode as an id is taken as a plain path and must match exactly,
    // including case.
    if (!win_dshow::DecodeDeviceId(text, id)) {
        return text == path;
    }
    return EqualIgnoringCase(base::WideToUtf8(id.path), path);
}

}  // namespace

VideoDeviceTest::VideoDeviceTest() : com_(win::CoInitialize(nullptr)) {}

VideoDeviceTest::~VideoDeviceTest() {
    // Releases the interfaces before CoUninitialize, which must come last.
    Close();
    if (win::SUCCEEDED(com_)) {
        win::CoUninitialize();
    }
}

bool VideoDeviceTest::Open(const std::string& text, uintptr_t window) {
    Close();
    text_ = text;
    window_ = window;
    if (!FindCamera()) {
        return false;
    }
    if (FAILED(dshow::CoCreateInstance(dshow::CLSID_SampleGrabber, nullptr, dshow::CLSCTX_INPROC_SERVER,
                                       dshow::IBaseFilter::Iid(), grabberFilter_.PutVoid())) ||
        FAILED(grabberFilter_->QueryInterface(dshow::ISampleGrabber::Iid(), grabber_.PutVoid()))) {
        return false;
    }
    if (!BuildGraph()) {
        return false;
    }
    if (FAILED(graph_->AddFilter(capture_.Get(), kCaptureFilterName)) ||
        FAILED(graph_->AddFilter(grabberFilter_.Get(), kGrabberName))) {
        return false;
    }
    return Preview();
}

bool VideoDeviceTest::FindCamera() {
    WalkDevices(
        dshow::CLSID_VideoInputDeviceCategory, kDevicePath, [&](dshow::IMoniker* moniker, const std::string& path) {
            ONAIR_LOGI(LOG_DEVICE, path.c_str());
            if (!Matches(text_, path)) {
                return true;
            }
            ONAIR_LOGI(LOG_MATCH);
            ComPtr<dshow::IBaseFilter> filter;
            if (SUCCEEDED(moniker->BindToObject(nullptr, nullptr, dshow::IBaseFilter::Iid(), filter.PutVoid()))) {
                // Assigned only after a successful bind, so a later match that fails to bind
                // leaves an earlier camera in place. The walk goes on after a match, and the last
                // one that binds is used.
                capture_ = filter;
            }
            return true;
        });
    return static_cast<bool>(capture_);
}

bool VideoDeviceTest::BuildGraph() {
    // The video window interface comes from the graph itself, but its calls take effect only once
    // RenderStream has connected a video renderer.
    return MakeCaptureGraph(builder_, graph_, control_) &&
           SUCCEEDED(graph_->QueryInterface(dshow::IVideoWindow::Iid(), videoWindow_.PutVoid()));
}

bool VideoDeviceTest::Preview() {
    ComPtr<dshow::IAMStreamConfig> config;
    // Choosing the camera's first listed format is optional: if a step here fails, the preview
    // goes on with the format the camera already has.
    if (SUCCEEDED(builder_->FindInterface(&dshow::PIN_CATEGORY_CAPTURE, &dshow::MEDIATYPE_Video, capture_.Get(),
                                          dshow::IAMStreamConfig::Iid(), config.PutVoid()))) {
        dshow::AM_MEDIA_TYPE* first = nullptr;
        dshow::VIDEO_STREAM_CONFIG_CAPS caps;
        if (SUCCEEDED(config->GetStreamCaps(0, &first, reinterpret_cast<dshow::BYTE*>(&caps))) && first != nullptr) {
            config->SetFormat(first);
            // GetStreamCaps allocates the media type for the caller, who must free it.
            dshow::DeleteMediaType(first);
        }
    }
    // Only the major type and subtype are filled in, which leaves size and frame rate open. The
    // grabber needs this before RenderStream, because it governs which connection it accepts.
    dshow::AM_MEDIA_TYPE wanted{};
    wanted.majortype = dshow::MEDIATYPE_Video;
    wanted.subtype = dshow::MEDIASUBTYPE_RGB24;
    if (FAILED(grabber_->SetMediaType(&wanted))) {
        return false;
    }
    grabber_->SetBufferSamples(1);
    // The grabber sits between camera and renderer; the null last argument asks for the default
    // video renderer.
    if (FAILED(builder_->RenderStream(&dshow::PIN_CATEGORY_PREVIEW, &dshow::MEDIATYPE_Video, capture_.Get(),
                                      grabberFilter_.Get(), nullptr))) {
        return false;
    }
    // The owner and the child style make the renderer's window a part of the caller's window
    // rather than a top-level one.
    if (FAILED(videoWindow_->put_Owner(static_cast<dshow::OAHWND>(window_))) ||
        FAILED(videoWindow_->put_WindowStyle(static_cast<long>(win::WS_CHILD | win::WS_CLIPCHILDREN)))) {
        return false;
    }
    // Needs the connected renderer for the video size, and comes before Run so that the window has
    // its place when frames arrive. Later resizes of the caller's window are not followed, as
    // nothing else calls this.
    PlaceVideo();
    return SUCCEEDED(control_->Run());
}

void VideoDeviceTest::PlaceVideo() {
    long width = 0;
    long height = 0;
    ComPtr<dshow::IBasicVideo> video;
    if (SUCCEEDED(graph_->QueryInterface(dshow::IBasicVideo::Iid(), video.PutVoid()))) {
        // If the size cannot be read, both values stay 0 and the guards against division by zero
        // below give a width of 0.
        video->GetVideoSize(&width, &height);
    }
    win::RECT rc{};
    win::GetClientRect(reinterpret_cast<win::HWND>(window_), &rc);
    ONAIR_LOGI(LOG_PLACEMENT, width, height, static_cast<int>(rc.left), static_cast<int>(rc.top),
               static_cast<int>(rc.right), static_cast<int>(rc.bottom));
    const int64_t clientWidth = rc.right - rc.left;
    const int64_t clientHeight = rc.bottom - rc.top;
    int64_t shownWidth = 0;
    int64_t shownHeight = 0;
    // width / height > clientWidth / clientHeight, compared without dividing (an empty client area stays empty).
    if (int64_t{width} * clientHeight > clientWidth * int64_t{height}) {
        shownWidth = clientWidth;
        shownHeight = width > 0 ? int64_t{height} * clientWidth / width : 0;
    } else {
        shownHeight = clientHeight;
        shownWidth = height > 0 ? int64_t{width} * clientHeight / height : 0;
    }
    // The picture starts at the top left corner; spare room stays at the right or the bottom.
    videoWindow_->SetWindowPosition(0, 0, static_cast<long>(shownWidth), static_cast<long>(shownHeight));
    videoWindow_->put_Visible(dshow::OATRUE);
}

void VideoDeviceTest::Close() {
    if (control_) {
        control_->Stop();
    }
    if (videoWindow_) {
        videoWindow_->put_Visible(dshow::OAFALSE);
        // The window must be hidden and detached before the graph is released, or the caller's
        // window could still be sent messages meant for the video window.
        videoWindow_->put_Owner(0);
    }
    builder_ = nullptr;
    control_ = nullptr;
    videoWindow_ = nullptr;
    grabber_ = nullptr;
    grabberFilter_ = nullptr;
    capture_ = nullptr;
    graph_ = nullptr;
}

}  // namespace device_test
