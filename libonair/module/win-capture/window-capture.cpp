// Window capture over the display layer's window and bitmap calls.
#include "module/win-capture/window-capture.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "avcore/CaptureCalls.h"
#include "common/ObsSource.h"
#include "common/ScreenSize.h"
#include "module/win-capture/CaptureBuffer.h"
#include "module/win-capture/CaptureCursor.h"
#include "module/win-capture/MemoryBitmap.h"
#include "module/win-capture/WindowList.h"
#include "util/OnairLog.h"
#include "win/Clock.h"
#include "win/DesktopWindow.h"
#include "win/Display.h"
#include "win/Gdi.h"
#include "win/ShellExecute.h"
#include "win/Window.h"
#include "win/WindowState.h"

namespace win_capture {
namespace {

// Copies one window's picture into a memory bitmap, draws the cursor on it, scales it into an
// output-sized bitmap and sends the pixels to the source. Create builds a WindowCapture record and
// runs Update on it; the record then travels through the callbacks as a void pointer until Destroy
// frees it. Update turns the settings into a window handle, an output size and a capture style,
// and Tick makes a frame from them. The refresh flag and the last captured size carry over from
// tick to tick and help choose how the window is copied.
constexpr char kHandle[] = "handle";
constexpr char kScaleWidth[] = "scalewidth";
constexpr char kScaleHeight[] = "scaleheight";
constexpr char kCaptureStyle[] = "capturewtyle";
constexpr char kCursor[] = "cursor";
constexpr char kCompatibility[] = "compatibility";
constexpr char kWindow[] = "window";
constexpr char kPriority[] = "priority";
constexpr char kWindowLabel[] = "WindowCapture.Window";
constexpr char kPriorityLabel[] = "WindowCapture.Priority";
constexpr char kPriorityTitle[] = "WindowCapture.Priority.Title";
constexpr char kPriorityClass[] = "WindowCapture.Priority.Class";
constexpr char kPriorityExe[] = "WindowCapture.Priority.Exe";
constexpr char kCursorLabel[] = "CaptureCursor";
constexpr char kCompatibilityLabel[] = "Compatibility";
// Matched as substrings of the lowercased class name. A match makes Tick copy the window's area
// from the screen instead of from the window itself.
const char* const kSpecialClasses[] = {"chrome",  "txgui",  "windows.ui.core.corewindow",
                                       "OpusApp", "XLMAIN", "kwmusicmaindlg"};
// A window whose class name contains this word is captured without the screen scale factors.
constexpr char kRateExempt[] = "kugou";
constexpr int kClassNameSize = 256;
constexpr int64_t kBitmapLogSeconds = 60;

// One record per source, allocated by Create and freed by Destroy. The source pointer is borrowed
// and is not released here.
struct WindowCapture {
    obs_func::obs_source_t* source = nullptr;
    win::HWND window = nullptr;
    bool cursorWanted = true;
    CaptureCursor cursor;
    int outWidth = 0;
    int outHeight = 0;
    // Kept within 0 to 2 by Update. Tick only tells 1 from the rest: style 1 uses PrintWindow on
    // each frame and carries on while the window is minimized.
    int captureStyle = 0;
    bool specialClass = false;
    // Asks for the next copy to go through PrintWindow. It starts true and is set again after a
    // minimized tick or a size change.
    bool refresh = true;
    // The size found at the last change, 0 at first, so the first tick with a real size counts as
    // a change.
    uint32_t capturedWidth = 0;
    uint32_t capturedHeight = 0;
    ScreenSizeInfo scale{};
    CaptureBuffer buffer;
    int64_t lastLogTime = 0;
};

int64_t NowSeconds() { return win::WallMs() / 1000; }

// Used for log lines only; a zero height gives 0 instead of a division by zero.
double Ratio(double width, double height) { return height != 0 ? width / height : 0.0; }

std::string Lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string ClassNameOf(win::HWND window) {
    char name[kClassNameSize] = {};
    // A failed call gives an empty string, which contains none of the words looked for, so the
    // window is treated as an ordinary one.
    return win::GetClassName(window, name, sizeof(name)) > 0 ? Lower(name) : std::string();
}

bool ClassContains(const std::string& lowerClass, const char* word) {
    // The word is lowered too, since the table holds mixed case such as "OpusApp". A class
    // "Chrome_WidgetWin_1" arrives here as "chrome_widgetwin_1" and matches "chrome".
    return lowerClass.find(Lower(word)) != std::string::npos;
}

// Cuts the handle to 32 bits to suit the %X in the log formats; the result must not be turned back
// into a handle.
unsigned Handle32(win::HWND window) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)); }

// Runs from Create and again on each settings change. It rewrites the whole configuration but
// leaves the refresh flag and the captured size alone, so a running capture goes on from its last
// state.
void Update(void* data, obs_data_t* settings) {
    auto* capture = static_cast<WindowCapture*>(data);
    capture->window = reinterpret_cast<win::HWND>(static_cast<intptr_t>(obs_data_get_int(settings, kHandle)));
    capture->outWidth = static_cast<int>(obs_data_get_int(settings, kScaleWidth));
    capture->outHeight = static_cast<int>(obs_data_get_int(settings, kScaleHeight));
    capture->captureStyle = static_cast<int>(obs_data_get_int(settings, kCaptureStyle));
    if (capture->captureStyle < 0 || capture->captureStyle > 2) capture->captureStyle = 0;
    capture->cursorWanted = obs_data_get_bool(settings, kCursor);
    obs_data_get_bool(settings, kCompatibility);  // read; changes nothing
    obs_data_get_string(settings, kWindow);       // read; the window comes from "handle"

    const std::string className = capture->window != nullptr ? ClassNameOf(capture->window) : std::string();
    ScreenSizeInfo& scale = capture->scale;
    if (myScreenSize(&scale)) {
        // Must follow myScreenSize, which is handed the record to fill in; this then overrides the
        // scaling choice for the exempt class.
        if (ClassContains(className, kRateExempt)) scale.scaled = false;
        ONAIR_LOGI("window_config_rate: WxH:%ux%u=%.3f => WxH:%dx%d=%.3f  Max.WxH:%dx%d  Wrate:%.3f Hrate:%.3f rate:%d",
                   scale.width, scale.height, Ratio(scale.width, scale.height), scale.metricsWidth, scale.metricsHeight,
                   Ratio(scale.metricsWidth, scale.metricsHeight), win::GetSystemMetrics(win::SM_CXFULLSCREEN),
                   win::GetSystemMetrics(win::SM_CYFULLSCREEN), scale.scaleX, scale.scaleY, scale.scaled ? 1 : 0);
    } else {
        ONAIR_LOGE("window_config_rate: WxH:%ux%u => WxH:%dx%d Wrate:%.3f Hrate:%.3f rate:%d", scale.width,
                   scale.height, scale.metricsWidth, scale.metricsHeight, scale.scaleX, scale.scaleY,
                   scale.scaled ? 1 : 0);
    }
    capture->specialClass = false;
    for (const char* word : kSpecialClasses) {
        if (!ClassContains(className, word)) continue;
        capture->specialClass = true;
        // Overrides the style from the settings, so a window of a special class is not skipped
        // when minimized.
        capture->captureStyle = 1;
        break;
    }
    // Widening to size_t first keeps the product out of 32-bit arithmetic. A 1920x1080 screen
    // gives 1920 * 1080 * 8 = 16588800 bytes.
    capture->buffer.SetInitialSize(size_t{scale.width} * scale.height * 8);
    capture->buffer.Reserve(0);
    // Starts the wait for the periodic bitmap log, so its first line comes more than 60 seconds
    // after the latest Update.
    capture->lastLogTime = NowSeconds();
}

const char* GetName(void*) { return ""; }

void* Create(obs_data_t* settings, obs_func::obs_source_t* source) {
    win::OpenXDisplay("");
    // The unique_ptr frees the record if a later step throws; release() then hands ownership to
    // the caller, and Destroy takes it back.
    auto capture = std::make_unique<WindowCapture>();
    capture->source = source;
    // Has to come before Update, which works on the scale record.
    myScreenInit(&capture->scale);
    Update(capture.get(), settings);
    return capture.release();
}

void Destroy(void* data) { std::unique_ptr<WindowCapture> capture(static_cast<WindowCapture*>(data)); }

// Reports the configured output size, not the window's, matching the size Tick passes to Output.
uint32_t GetWidth(void* data) { return static_cast<uint32_t>(static_cast<WindowCapture*>(data)->outWidth); }

uint32_t GetHeight(void* data) { return static_cast<uint32_t>(static_cast<WindowCapture*>(data)->outHeight); }

// The output size gets no default here. It reads as 0 until it is set, and Tick then produces no
// frame.
void GetDefaults(obs_data_t* settings) {
    obs_data_set_default_bool(settings, kCursor, true);
    obs_data_set_default_bool(settings, kCompatibility, false);
}

obs_properties_t* GetProperties(void*) {
    obs_properties_t* props = obs_properties_create();
    obs_property_t* windows =
        obs_properties_add_list(props, kWindow, kWindowLabel, OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
    ListCaptureWindows(windows);
    obs_property_t* priority =
        obs_properties_add_list(props, kPriority, kPriorityLabel, OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
    obs_property_list_add_int(priority, kPriorityTitle, 1);
    obs_property_list_add_int(priority, kPriorityClass, 0);
    obs_property_list_add_int(priority, kPriorityExe, 2);
    obs_properties_add_bool(props, kCursor, kCursorLabel);
    obs_properties_add_bool(props, kCompatibility, kCompatibilityLabel);
    return props;
}

// One side of the screen area to copy: its start and where it lands in the captured bitmap; the copy length is the
// window's, or what is left of the monitor from the start when the far edge lies beyond either edge of the monitor.
void Span(long low, long high, long monitorLow, long monitorHigh, long* start, long* length, long* offset) {
    *start = low;
    *offset = 0;
    // Moves the start onto the monitor and remembers the hidden part. On a monitor from 0 to 1920,
    // a window from -8 to 792 gives start 0, offset 8 and length 800; a window from 1800 to 2000
    // gives start 1800, offset 0 and length 120.
    if (low < monitorLow) {
        *offset = std::labs(low) + monitorLow;
        *start = monitorLow;
    } else if (low > monitorHigh) {
        *start = monitorLow;
    }
    *length = high > monitorHigh || high < monitorLow ? monitorHigh - *start : high - low;
}

// The cast truncates toward zero: 101 at a rate of 1.5 is 151.5 and becomes 151.
long Scaled(long value, float rate) { return static_cast<long>(static_cast<float>(value) * rate); }

// Meant for values of 0 and up and a positive step. For 853 and 8 it computes 860 / 8 = 107, then
// 107 * 8 = 856; an exact multiple stays as it is.
int RoundUp(int value, int step) { return (value + step - 1) / step * step; }

// Produces at most one frame. The early returns come before the window's device context is taken,
// so they have nothing to release.
void Tick(void* data, float) {
    auto* capture = static_cast<WindowCapture*>(data);
    if (!obs_func::obs_source_showing(capture->source)) {
        // A source that is not showing is activated once and asked again; if it still is not
        // showing, the tick ends without a frame.
        obs_func::obs_source_activate(capture->source, obs_func::MAIN_VIEW);
        if (!obs_func::obs_source_showing(capture->source)) {
            ONAIR_LOGE("window tick. not soure showing.");
            return;
        }
    }
    win::HWND window = capture->window;
    // The value -1 is caught before IsWindow sees it, and a handle whose window has been closed
    // ends the tick here.
    if (window != nullptr && (reinterpret_cast<intptr_t>(window) == -1 || !win::IsWindow(window))) {
        ONAIR_LOGE("window tick. window invalid window:0x%X", Handle32(window));
        return;
    }
    // A zero side would mean an empty output bitmap and nothing to scale into.
    if (capture->outWidth == 0 || capture->outHeight == 0) {
        ONAIR_LOGE("window tick. scale window. scale:%dx%d", capture->outWidth, capture->outHeight);
        return;
    }
    if (win::IsIconic(window)) {
        ONAIR_LOGE("window tick. window:0x%X is minimized. captureStyle:%d", Handle32(window), capture->captureStyle);
        if (capture->captureStyle != 1) {
            // Makes the first copy after the window is restored a PrintWindow, not a copy from the
            // window's device context.
            capture->refresh = true;
            return;
        }
    }
    win::WINDOWINFO info;
    if (!win::GetWindowInfo(window, &info)) {
        ONAIR_LOGE("window tick. get window rect. hwnd:%X", Handle32(window));
        return;
    }

    // The screen area to copy and where it lands, against the first monitor.
    const std::vector<win::MonitorInfo> monitors = win::GetMonitors();
    // With no monitor listed a zero rectangle is used, because front() on an empty vector is
    // undefined.
    const win::RECT monitor = monitors.empty() ? win::RECT{} : monitors.front().monitorRect;
    const win::RECT& r = info.rcWindow;
    long W = r.right - r.left;
    long H = r.bottom - r.top;
    long x = 0, w = 0, dx = 0;
    long y = 0, h = 0, dy = 0;
    Span(r.left, r.right, monitor.left, monitor.right, &x, &w, &dx);
    Span(r.top, r.bottom, monitor.top, monitor.bottom, &y, &h, &dy);

    const ScreenSizeInfo& scale = capture->scale;
    if (const long b = static_cast<long>(info.cxWindowBorders); b != 0) {
        const long c = static_cast<long>(static_cast<unsigned>(static_cast<float>(b) * scale.scaleX));
        if (W > b) W -= c;
        x += c;
        if (w > 2 * b) w -= 2 * c;
    }
    if (const long b = static_cast<long>(info.cyWindowBorders); b != 0) {
        const long c = static_cast<long>(static_cast<unsigned>(static_cast<float>(b) * scale.scaleY));
        if (H > b) H -= c;
        if (h > b) h -= c;
    }
    long clientHeight = info.rcClient.bottom - info.rcClient.top;
    // Sizes, positions and offsets are scaled together so that they stay in one coordinate system.
    // At a rate of 1.5 a width of 800 becomes 1200. The client height is scaled too because the
    // cursor code compares it with the captured height.
    if (scale.scaled) {
        W = Scaled(W, scale.scaleX);
        x = Scaled(x, scale.scaleX);
        w = Scaled(w, scale.scaleX);
        dx = Scaled(dx, scale.scaleX);
        H = Scaled(H, scale.scaleY);
        y = Scaled(y, scale.scaleY);
        h = Scaled(h, scale.scaleY);
        dy = Scaled(dy, scale.scaleY);
        clientHeight = Scaled(clientHeight, scale.scaleY);
    }
    bool sizeChanged = false;
    // A zero side does not count as a change by itself, but a change on either side stores both.
    // It also forces a PrintWindow copy and lets the two size log lines out for this tick only.
    if ((W != 0 && static_cast<uint32_t>(W) != capture->capturedWidth) ||
        (H != 0 && static_cast<uint32_t>(H) != capture->capturedHeight)) {
        capture->capturedWidth = static_cast<uint32_t>(W);
        capture->capturedHeight = static_cast<uint32_t>(H);
        capture->refresh = true;
        sizeChanged = true;
        ONAIR_LOGI(
            "window_size:xy:%ux%u wh:%dx%d WxH:%dx%d(%.3fx%.3f) => WxH:%ux%u=%.3f -> WxH:(%dx%d)=%.3f client: "
            "WxH:%ux%u=%.3f => H:%d ws=%u wb:%ux%u cver:%u",
            static_cast<unsigned>(x), static_cast<unsigned>(y), static_cast<int>(w), static_cast<int>(h),
            static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top), scale.scaleX, scale.scaleY,
            capture->capturedWidth, capture->capturedHeight, Ratio(capture->capturedWidth, capture->capturedHeight),
            capture->outWidth, capture->outHeight, Ratio(capture->outWidth, capture->outHeight),
            static_cast<unsigned>(info.rcClient.right - info.rcClient.left),
            static_cast<unsigned>(info.rcClient.bottom - info.rcClient.top),
            Ratio(info.rcClient.right - info.rcClient.left, info.rcClient.bottom - info.rcClient.top),
            static_cast<int>(clientHeight), static_cast<unsigned>(info.dwWindowStatus), info.cxWindowBorders,
            info.cyWindowBorders, static_cast<unsigned>(info.wCreatorVersion));
    }

    const int capturedWidth = static_cast<int>(capture->capturedWidth);
    const int capturedHeight = static_cast<int>(capture->capturedHeight);
    const int outWidth = capture->outWidth;
    const int outHeight = capture->outHeight;
    // Released once, after the block below. A return added in between would have to release it as
    // well.
    win::HDC windowDc = win::GetWindowDC(window);
    bool haveBuffer = false;
    {  // the bitmaps go before the device context they are compatible with
        // Bitmap a holds the picture at captured size and b, further down, at output size; the
        // cursor is drawn on a, so it is scaled together with the window.
        MemoryBitmap a(windowDc, capturedWidth, capturedHeight);
        win::HDC memA = a.Dc();
        win::HBITMAP bitmapA = a.Bitmap();
        if (capture->specialClass) {
            // The screen's device context holds what is visible, so other windows lying over this
            // one are copied too. The offsets dx and dy leave room for the part beyond the
            // monitor's near edge.
            win::HDC desktop = win::GetDC(nullptr);
            if (!win::BitBlt(memA, static_cast<int>(dx), static_cast<int>(dy), static_cast<int>(w), static_cast<int>(h),
                             desktop, static_cast<int>(x), static_cast<int>(y), win::SRCCOPY))
                ONAIR_LOGE("window tick. copy window to Mem faild.");
            win::ReleaseDC(nullptr, desktop);
            VKL::AVCORE::save_window_bmp_obj(4, bitmapA);
        } else {
            // The plain copy from the window's device context is the usual path for styles 0 and
            // 2. A pending refresh sends one frame through PrintWindow, which has the window paint
            // itself into memA, and later frames go back to the plain copy.
            if (!capture->refresh && capture->captureStyle != 1) {
                if (!win::BitBlt(memA, 0, 0, capturedWidth, capturedHeight, windowDc, 0, 0, win::SRCCOPY))
                    ONAIR_LOGE("window tick. copy window to Mem faild.");
            } else {
                win::PrintWindow(window, memA, 0);
                capture->refresh = false;
            }
            VKL::AVCORE::save_window_bmp_obj(0, bitmapA);
        }

        if (capture->cursorWanted) {
            win::POINT origin;
            win::ClientToScreen(window, &origin);
            const long frameWidth = win::GetSystemMetrics(win::SM_CXSIZEFRAME) +
                                    win::GetSystemMetrics(win::SM_CXFIXEDFRAME) +
                                    win::GetSystemMetrics(win::SM_CXBORDER);
            const long frameHeight = win::GetSystemMetrics(win::SM_CYSIZEFRAME) +
                                     win::GetSystemMetrics(win::SM_CYFIXEDFRAME) +
                                     win::GetSystemMetrics(win::SM_CYBORDER);
            // Turns a screen position into one in bitmap a. Horizontally the client origin is
            // subtracted and the frame width added: a cursor at 510 with the origin at 108 and
            // frames of 8 lands at 410.
            capture->cursor.Draw(memA, [&](long cx, long cy) {
                long px = cx - origin.x + frameWidth;
                long py = cy - origin.y;
                if (scale.scaled) {
                    px = Scaled(px, scale.scaleX);
                    py = Scaled(py, scale.scaleY);
                }
                const long framed = capturedHeight - (scale.scaled ? frameHeight : 0);
                const float a = framed == clientHeight ? 1.0f : scale.scaleY;
                return win::POINT{px, static_cast<long>(static_cast<float>(py) + a)};
            });
        }

        // Fit, raise the width to a multiple of 8 and the height to an even number, centre.
        int fitWidth = capture->outWidth;
        int fitHeight = capture->outHeight;
        VKL::AVCORE::setScale(capturedWidth, capturedHeight, fitWidth, fitHeight, 0, 0);
        fitWidth = RoundUp(fitWidth, 8);
        fitHeight = RoundUp(fitHeight, 2);
        // Half of the unused width goes to each side: an output of 1920 with a fitted width of
        // 1440 starts at 240.
        const int offsetX = std::abs(capture->outWidth - fitWidth) / 2;
        const int offsetY = std::abs(capture->outHeight - fitHeight) / 2;
        if (sizeChanged) {
            ONAIR_LOGI("window_size_scale: WxH:%ux%u=%.3f => WxH:%dx%d=%.3f XxY:%ux%u h:%X For:%X top:%X",
                       capture->capturedWidth, capture->capturedHeight,
                       Ratio(capture->capturedWidth, capture->capturedHeight), fitWidth, fitHeight,
                       Ratio(fitWidth, fitHeight), static_cast<unsigned>(offsetX), static_cast<unsigned>(offsetY),
                       Handle32(window), 0u, 0u);
        }
        MemoryBitmap b(windowDc, outWidth, outHeight);
        win::HDC memB = b.Dc();
        win::HBITMAP bitmapB = b.Bitmap();
        // HALFTONE averages source pixels, which keeps detail that would be dropped when the
        // picture shrinks. It is set when either side gets smaller.
        if (fitWidth < capturedWidth || fitHeight < capturedHeight) win::SetStretchBltMode(memB, win::HALFTONE);
        if (!win::StretchBlt(memB, offsetX, offsetY, fitWidth, fitHeight, memA, 0, 0, capturedWidth, capturedHeight,
                             win::SRCCOPY))
            ONAIR_LOGE("window tick. scale desktop to Mem faild.");
        VKL::AVCORE::save_window_bmp_obj(1, bitmapB);

        win::BITMAP bitmapInfo;
        win::GetObject(bitmapB, sizeof(bitmapInfo), &bitmapInfo);
        const int64_t now = NowSeconds();
        // Limits this log line to one in more than 60 seconds; storing the time restarts the wait.
        if (capture->lastLogTime != 0 && now - capture->lastLogTime > kBitmapLogSeconds) {
            capture->lastLogTime = now;
            ONAIR_LOGI("window BITMAP.args t:%ld WxH:%ldx%ld wBytes:%ld p:%ld pixel:%ld bits:%p",
                       static_cast<long>(bitmapInfo.bmType), static_cast<long>(bitmapInfo.bmWidth),
                       static_cast<long>(bitmapInfo.bmHeight), static_cast<long>(bitmapInfo.bmWidthBytes),
                       static_cast<long>(bitmapInfo.bmPlanes), static_cast<long>(bitmapInfo.bmBitsPixel),
                       bitmapInfo.bmBits);
        }

        bool read = false;
        // Runs inside the block because memB and bitmapB end with it, while the pixels live on in
        // the record's buffer. Without a buffer the frame is dropped; a failed read is logged.
        haveBuffer = capture->buffer.ReadBitmap(memB, bitmapB, outWidth, outHeight, &read);
        if (haveBuffer) {
            if (!read) ONAIR_LOGE("window tick. get BMP data faild. ec:%d le:%u", 0, win::GetLastError());
            VKL::AVCORE::save_window_bmp_obj(2, bitmapB);
        }
    }
    win::ReleaseDC(window, windowDc);
    if (!haveBuffer) return;
    VKL::AVCORE::save_window_bmp_buf(3, capture->buffer.Data(), outWidth, outHeight, 32);
    capture->buffer.Output(capture->source, static_cast<uint32_t>(outWidth), static_cast<uint32_t>(outHeight));
}

}  // namespace

obs_func::obs_source_info WindowCaptureInfo() {
    // Value-initialising the record leaves the callbacks that are not set below null.
    obs_func::obs_source_info info{};
    info.id = "window_capture";
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = 13;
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
