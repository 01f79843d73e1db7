// Monitor capture over the display layer's desktop device context.
#include "module/win-capture/monitor-capture.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "avcore/CaptureCalls.h"
#include "common/ObsSource.h"
#include "common/ScreenSize.h"
#include "module/win-capture/CaptureBuffer.h"
#include "module/win-capture/CaptureCursor.h"
#include "module/win-capture/MemoryBitmap.h"
#include "util/OnairLog.h"
#include "win/Clock.h"
#include "win/DesktopWindow.h"
#include "win/Display.h"
#include "win/Gdi.h"
#include "win/WindowState.h"

namespace win_capture {
namespace {

// Captures a monitor, or a region of one, and sends it to libobs as video frames. Update turns the
// settings into a source rectangle in scaled desktop pixels and an output size, both stored in the
// MonitorCapture record. Each Tick copies that rectangle from the desktop into one memory bitmap,
// draws the cursor on it, stretches it into a second bitmap of the output size, and reads that
// into the record's buffer for output. Create runs Update once, so the record is configured before
// its first tick.
constexpr char kMonitor[] = "monitor";
constexpr char kCaptureCursor[] = "capture_cursor";
constexpr char kCompatibility[] = "compatibility";
constexpr char kLeft[] = "left";
constexpr char kRight[] = "right";
constexpr char kTop[] = "top";
constexpr char kBottom[] = "bottom";
constexpr char kScaleWidth[] = "scalewidth";
constexpr char kScaleHeight[] = "scaleheight";
constexpr char kWidthItem[] = "width";
constexpr char kHeightItem[] = "height";
constexpr int kAlignment = 16;
constexpr int64_t kBitmapLogSeconds = 60;

// One source's state, owned by libobs as an opaque pointer from Create to Destroy. Update writes
// the configuration and Tick reads it.
struct MonitorCapture {
    obs_func::obs_source_t* source = nullptr;
    int monitor = 0;
    bool cursorWanted = true;
    bool compatibility = false;
    CaptureCursor cursor;
    CaptureBuffer buffer;
    // Edges of the captured rectangle in desktop pixels, after display scaling and inset; right
    // and bottom are exclusive, since the size is their plain difference.
    uint32_t left = 0;
    uint32_t right = 0;
    uint32_t top = 0;
    uint32_t bottom = 0;
    // Size of the rectangle copied from the desktop; 0 in either direction makes Tick send
    // nothing.
    uint32_t capturedWidth = 0;
    uint32_t capturedHeight = 0;
    // Size of the frames sent out, which is also what GetWidth and GetHeight report.
    int outWidth = 0;
    int outHeight = 0;
    int requestedWidth = 0;
    int requestedHeight = 0;
    // Time in seconds of the last bitmap log line; 0 keeps the periodic logging in Tick switched
    // off.
    int64_t lastLogTime = 0;
    ScreenSizeInfo scale{};
};

int64_t NowSeconds() { return win::WallMs() / 1000; }

// A zero height gives 0 in place of a division by zero, since the log lines also print sizes that
// may be empty.
double Ratio(double width, double height) { return height != 0 ? width / height : 0.0; }

// The inset of a scaled display's edges: the integer part of 3 x (rate + 1), minus 2.
uint32_t Inset(float rate) { return static_cast<uint32_t>(3.0 * (static_cast<double>(rate) + 1.0)) - 2; }

// An edge outside [low, high] (compared unsigned) becomes `fallback`.
long Clamp(long edge, long low, long high, long fallback) {
    // The cast turns a negative edge into a huge value, so one comparison catches it: with the
    // range 0 to 1920, -5 becomes 4294967291 and the fallback is used.
    const auto value = static_cast<uint32_t>(edge);
    return value < static_cast<uint32_t>(low) || value > static_cast<uint32_t>(high) ? fallback : edge;
}

// Recomputes the whole configuration from the settings, for both creation and later changes. The
// order matters: the display rates and the monitor rectangle must be known before the edges can be
// limited, scaled and inset, and the captured size follows from the final edges.
void Update(void* data, obs_data_t* settings) {
    auto* capture = static_cast<MonitorCapture*>(data);
    capture->requestedWidth = capture->outWidth = static_cast<int>(obs_data_get_int(settings, kScaleWidth));
    capture->requestedHeight = capture->outHeight = static_cast<int>(obs_data_get_int(settings, kScaleHeight));
    capture->cursorWanted = obs_data_get_bool(settings, kCaptureCursor);
    capture->compatibility = obs_data_get_bool(settings, kCompatibility);
    const int wanted = static_cast<int>(obs_data_get_int(settings, kMonitor));
    long left = static_cast<long>(obs_data_get_int(settings, kLeft));
    long right = static_cast<long>(obs_data_get_int(settings, kRight));
    long top = static_cast<long>(obs_data_get_int(settings, kTop));
    long bottom = static_cast<long>(obs_data_get_int(settings, kBottom));

    ScreenSizeInfo& scale = capture->scale;
    myScreenInit(&scale);
    if (myScreenSize(&scale)) {
        ONAIR_LOGI("monitor config: SCREEN_SIZE: WxH:%ux%u=%.3f => WxH:%dx%d=%.3f Wrate:%.3f Hrate:%.3f", scale.width,
                   scale.height, Ratio(scale.width, scale.height), scale.metricsWidth, scale.metricsHeight,
                   Ratio(scale.metricsWidth, scale.metricsHeight), scale.scaleX, scale.scaleY);
    } else {
        ONAIR_LOGE("monitor config: SCREEN_SIZE: WxH:%ux%u => WxH:%dx%d Wrate:%.3f Hrate:%.3f", scale.width,
                   scale.height, scale.metricsWidth, scale.metricsHeight, scale.scaleX, scale.scaleY);
    }
    // The size_t operand comes first so that the product is not formed in 32 bits. At 8 bytes a
    // pixel, a 1920 x 1080 screen reserves 16,588,800 bytes, twice what a 32-bit frame of that
    // size takes. A later update does not change a nonzero size already set.
    capture->buffer.SetInitialSize(size_t{scale.width} * scale.height * 8);

    const std::vector<win::MonitorInfo> monitors = win::GetMonitors();
    // An index that is negative or past the end falls back to the first monitor.
    capture->monitor = wanted >= 0 && static_cast<size_t>(wanted) < monitors.size() ? wanted : 0;
    win::RECT m;
    if (!monitors.empty()) m = monitors[static_cast<size_t>(capture->monitor)].monitorRect;

    // Four zero edges select the whole monitor on every monitor, so the test runs on the edges as given.
    const bool whole = left == 0 && right == 0 && top == 0 && bottom == 0;
    // Keeps the edges as they came from the settings, because the log line below prints them
    // beside the final ones.
    const long givenLeft = left;
    const long givenTop = top;
    const long givenRight = right;
    const long givenBottom = bottom;
    if (whole) {
        left = m.left;
        right = m.right;
        top = m.top;
        bottom = m.bottom;
    } else {
        // Edges are desktop coordinates, not offsets into the monitor: on a monitor spanning 1920
        // to 3840, a left edge of 100 is out of range and becomes 1920. Each edge falls back to
        // its own side of the monitor.
        left = Clamp(left, m.left, m.right, m.left);
        right = Clamp(right, m.left, m.right, m.right);
        top = Clamp(top, m.top, m.bottom, m.top);
        bottom = Clamp(bottom, m.top, m.bottom, m.bottom);
    }
    // Limiting happens in the monitor's own units, and only then are the edges multiplied by the
    // rates: a right edge of 1920 at rate 1.25 becomes 2400.
    capture->left = static_cast<uint32_t>(static_cast<float>(left) * scale.scaleX);
    capture->right = static_cast<uint32_t>(static_cast<float>(right) * scale.scaleX);
    capture->top = static_cast<uint32_t>(static_cast<float>(top) * scale.scaleY);
    capture->bottom = static_cast<uint32_t>(static_cast<float>(bottom) * scale.scaleY);
    // A scaled display is trimmed on both sides. At rate 1.25 the inset is 3 x 2.25 = 6.75, cut to
    // 6, less 2, so 4: edges 0 and 2400 become 4 and 2396, a width of 2392.
    if (scale.scaleX > 1.0f) {
        capture->left += Inset(scale.scaleX);
        capture->right -= Inset(scale.scaleX);
    }
    if (scale.scaleY > 1.0f) {
        capture->top += Inset(scale.scaleY);
        capture->bottom -= Inset(scale.scaleY);
    }
    // The edges are unsigned, so crossed ones would wrap to a huge size; they give 0 instead,
    // which Tick rejects.
    capture->capturedWidth = capture->right > capture->left ? capture->right - capture->left : 0;
    capture->capturedHeight = capture->bottom > capture->top ? capture->bottom - capture->top : 0;
    // Scaling is set up only when both output dimensions were requested; this also starts the
    // interval for Tick's bitmap log.
    if (capture->requestedWidth != 0 && capture->requestedHeight != 0) {
        VKL::AVCORE::setScale(static_cast<int>(capture->capturedWidth), static_cast<int>(capture->capturedHeight),
                              capture->outWidth, capture->outHeight, kAlignment, 0);
        capture->lastLogTime = NowSeconds();
    }
    ONAIR_LOGI(
        "monitor config: region:%d (<%d,%d>/<%d,%d>)->(<%d,%d>/<%d,%d>)WxH:%ux%u=%.3f scale WxH:%ux%u=%.3f(src:%ux%u="
        "%.3f)",
        whole ? 0 : 1, static_cast<int>(givenLeft), static_cast<int>(givenTop), static_cast<int>(givenRight),
        static_cast<int>(givenBottom), static_cast<int>(capture->left), static_cast<int>(capture->top),
        static_cast<int>(capture->right), static_cast<int>(capture->bottom), capture->capturedWidth,
        capture->capturedHeight, Ratio(capture->capturedWidth, capture->capturedHeight), capture->outWidth,
        capture->outHeight, Ratio(capture->outWidth, capture->outHeight), capture->requestedWidth,
        capture->requestedHeight, Ratio(capture->requestedWidth, capture->requestedHeight));
}

const char* GetName(void*) { return ""; }

void* Create(obs_data_t* settings, obs_func::obs_source_t* source) {
    // The display is opened first because Update already queries the screen and its monitors.
    win::OpenXDisplay("");
    auto capture = std::make_unique<MonitorCapture>();
    capture->source = source;
    Update(capture.get(), settings);
    // The record belongs to the smart pointer until here, so an exception in Update frees it; from
    // here on libobs holds it until Destroy.
    return capture.release();
}

// Takes the record back into a smart pointer, whose end of scope deletes it along with its pixel
// buffer.
void Destroy(void* data) { std::unique_ptr<MonitorCapture> capture(static_cast<MonitorCapture*>(data)); }

uint32_t GetWidth(void* data) { return static_cast<uint32_t>(static_cast<MonitorCapture*>(data)->outWidth); }

uint32_t GetHeight(void* data) { return static_cast<uint32_t>(static_cast<MonitorCapture*>(data)->outHeight); }

// The edges and scale sizes get no default, so libobs reads them as 0 when unset, and four zero
// edges mean the whole monitor.
void GetDefaults(obs_data_t* settings) {
    obs_data_set_default_int(settings, kMonitor, 0);
    obs_data_set_default_bool(settings, kCaptureCursor, true);
    obs_data_set_default_bool(settings, kCompatibility, false);
}

obs_properties_t* GetProperties(void*) {
    obs_properties_t* props = obs_properties_create();
    obs_property_t* list =
        obs_properties_add_list(props, kMonitor, kMonitor, OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
    // The monitor's size travels as two extra items named "width" and "height", so the list holds
    // three items for each monitor.
    for (const win::MonitorInfo& monitor : win::GetMonitors()) {
        obs_property_list_add_int(list, "", static_cast<long long>(obs_property_list_item_count(list)));
        obs_property_list_add_int(list, kWidthItem, monitor.monitorRect.right - monitor.monitorRect.left);
        obs_property_list_add_int(list, kHeightItem, monitor.monitorRect.bottom - monitor.monitorRect.top);
    }
    return props;
}

// Produces one frame: copy, cursor, scale, read, output. A failed copy or stretch is logged and
// the tick carries on; a hidden source, an empty rectangle or a buffer that cannot be allocated
// ends it without a frame.
void Tick(void* data, float) {
    auto* capture = static_cast<MonitorCapture*>(data);
    if (!obs_func::obs_source_showing(capture->source)) {
        // A source that is not showing is activated on the main view and asked again; only if it
        // still does not show is the tick given up.
        obs_func::obs_source_activate(capture->source, obs_func::MAIN_VIEW);
        if (!obs_func::obs_source_showing(capture->source)) {
            ONAIR_LOGE("screen tick. not soure showing.");
            return;
        }
    }
    const int width = static_cast<int>(capture->capturedWidth);
    const int height = static_cast<int>(capture->capturedHeight);
    if (width == 0 || height == 0) {
        ONAIR_LOGE("screen tick. window size invalid size:%ux%u", capture->capturedHeight, capture->capturedWidth);
        return;
    }
    const int outWidth = capture->outWidth;
    const int outHeight = capture->outHeight;
    // A null window gives the device context of the whole screen, so the stored edges can be used
    // directly as source coordinates. It must be released on every path after this point.
    win::HDC desktop = win::GetDC(nullptr);
    bool haveBuffer = false;
    {  // the bitmaps go before the device context they are compatible with
        MemoryBitmap a(desktop, width, height);
        win::HDC memA = a.Dc();
        win::HBITMAP bitmapA = a.Bitmap();
        if (!win::BitBlt(memA, 0, 0, width, height, desktop, static_cast<int>(capture->left),
                         static_cast<int>(capture->top), win::SRCCOPY))
            ONAIR_LOGE("screen tick. copy desktop to Mem faild.");
        VKL::AVCORE::save_screen_bmp_obj(0, bitmapA);

        // The cursor goes into the unscaled copy, so the stretch below resizes it together with
        // the picture.
        if (capture->cursorWanted) {
            win::POINT origin;
            win::ClientToScreen(win::GetDesktopWindow(), &origin);
            // The cursor position is not scaled by the display rates.
            capture->cursor.Draw(memA, [&](long x, long y) {
                // Moves a desktop position into the bitmap's coordinates: with the origin at 0,0
                // and a region starting at 400,200, a cursor at 500,300 is drawn at 100,100.
                return win::POINT{x - origin.x - static_cast<long>(capture->left),
                                  y - origin.y - static_cast<long>(capture->top)};
            });
        }

        MemoryBitmap b(desktop, outWidth, outHeight);
        win::HDC memB = b.Dc();
        win::HBITMAP bitmapB = b.Bitmap();
        // HALFTONE averages source pixels, which keeps detail that would otherwise be dropped when
        // either dimension shrinks; enlarging keeps the default mode.
        if (outWidth < width || outHeight < height) win::SetStretchBltMode(memB, win::HALFTONE);
        if (!win::StretchBlt(memB, 0, 0, outWidth, outHeight, memA, 0, 0, width, height, win::SRCCOPY))
            ONAIR_LOGE("screen tick. scale desktop to Mem faild.");
        VKL::AVCORE::save_screen_bmp_obj(1, bitmapA);

        win::BITMAP info;
        win::GetObject(bitmapB, sizeof(info), &info);
        const int64_t now = NowSeconds();
        // The bitmap's properties are logged once more than 60 whole seconds have passed, and not
        // at all while lastLogTime is 0.
        if (capture->lastLogTime != 0 && now - capture->lastLogTime > kBitmapLogSeconds) {
            capture->lastLogTime = now;
            ONAIR_LOGI("Screen BITMAP.args t:%ld WxH:%ldx%ld wBytes:%ld p:%ld pixel:%ld bits:%p",
                       static_cast<long>(info.bmType), static_cast<long>(info.bmWidth),
                       static_cast<long>(info.bmHeight), static_cast<long>(info.bmWidthBytes),
                       static_cast<long>(info.bmPlanes), static_cast<long>(info.bmBitsPixel), info.bmBits);
        }

        bool read = false;
        // Two results are kept apart: without memory no frame is sent, while a failed pixel read
        // is only logged and the buffer goes out with what it holds.
        haveBuffer = capture->buffer.ReadBitmap(memB, bitmapB, outWidth, outHeight, &read);
        if (haveBuffer) {
            if (!read) ONAIR_LOGE("screen tick. get BMP data faild.");
            VKL::AVCORE::save_screen_bmp_obj(2, bitmapB);
        }
    }
    win::ReleaseDC(nullptr, desktop);
    // The check waits until the device context has been released, so an early return does not leak
    // it.
    if (!haveBuffer) return;
    VKL::AVCORE::save_screen_bmp_buf(3, capture->buffer.Data(), outWidth, outHeight, 32);
    // Negative sizes are raised to 0 first, as the cast to unsigned would make them enormous.
    capture->buffer.Output(capture->source, static_cast<uint32_t>(std::max(outWidth, 0)),
                           static_cast<uint32_t>(std::max(outHeight, 0)));
}

}  // namespace

// Describes the source type to libobs. Frames are pushed from the video_tick callback, and Update
// serves as the update callback as well as Create's configuration step.
obs_func::obs_source_info MonitorCaptureInfo() {
    obs_func::obs_source_info info{};
    info.id = "monitor_capture";
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = 141;
    info.get_name = GetName;
    info.create = Create;
    info.destroy = Destroy;
    info.get_width = GetWidth;
    info.get_height = GetHeight;
    info.get_defaults = GetDefaults;
    info.get_properties = GetProperties;
    info.update = Update;
    info.video_tick = Tick;
    return info;
}

}  // namespace win_capture
