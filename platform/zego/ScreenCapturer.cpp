// The screen-capture library: screens, targets and the capture thread over the X server's pixels.
#include "zego/ScreenCapturer.h"

#include <libyuv/convert.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "hub/CallbackThread.h"
#include "win/Clock.h"
#include "win/Display.h"
#include "win/XServer.h"
#include "zego/I420Frame.h"
#include "zego/ZegoCodes.h"
#include "zego/ZegoTypes.h"

namespace zego {
namespace {

// Captures a screen, rectangle or window on a ticker's thread and hands out frames as BGRA or
// I420. Setters check their arguments and store the choice under the mutex; each Tick copies it,
// lets Grab read the pixels and lets Hand convert and deliver them. Errors and window moves are
// posted to the event thread instead. StartCapture needs an earlier Init and a target, and a
// second start is refused until the capture is stopped. Where Record's result is tested, false
// makes the call fail as if refused.
constexpr char kLogFile[] = "zegoscreencapture.log";
constexpr uint64_t kLogMaxBytes = 10 * 1024 * 1024;
constexpr int kMinWindowMethod = 1;
constexpr int kMaxWindowMethod = 3;
// Units per second of the reference time passed with a frame. The clock counts milliseconds, so a
// time of 2500 with scale 1000 means 2.5 seconds.
constexpr uint32_t kTimeScaleMs = 1000;
// Sets the alpha byte, which a pixel read from the X server need not carry: 0x00112233 becomes
// 0xFF112233.
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uintptr_t kMaxXWindowId = 0xFFFFFFFFu;

// The X window of a window target: a display-layer handle, or an X window id as such.
unsigned long XWindowOf(void* window) {
    // Asked first, because a display-layer handle is also just a number and could otherwise be
    // taken for an X id.
    if (win::XServer::IsWindowHandle(window)) {
        return win::XServer::WindowOf(window);
    }
    const auto value = reinterpret_cast<uintptr_t>(window);
    // X ids fit in 32 bits. A larger value gives 0, which names no window in X.
    return value <= kMaxXWindowId ? static_cast<unsigned long>(value) : 0;
}

// A rectangle of the desktop (logical coordinates) in physical pixels.
x11capture::Area PhysicalArea(long left, long top, long right, long bottom) {
    x11capture::Area area;
    area.x = win::PhysicalFromLogical(left, true);
    area.y = win::PhysicalFromLogical(top, false);
    // Sizes are the difference of converted edges, not converted sizes, so adjoining rectangles
    // still meet after rounding. If the scale is 1.5 and results round down, edges 1 and 2 become
    // 1 and 3, a width of 2, where converting the width 1 alone would give 1.
    area.width = win::PhysicalFromLogical(right, true) - area.x;
    area.height = win::PhysicalFromLogical(bottom, false) - area.y;
    return area;
}

bool SameArea(const x11capture::Area& a, const x11capture::Area& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

// Both references are borrowed, so the recorder and the event thread must outlive the capturer.
ScreenCapturer::ScreenCapturer(CallRecorder& recorder, hub::CallbackThread& events)
    : recorder_(recorder), events_(events) {}

// The tick uses this object's members, so the ticker is stopped before they are destroyed.
ScreenCapturer::~ScreenCapturer() { ticker_.Stop(); }

void ScreenCapturer::RegErrorNotify(zego_screencapture_error_notify notify, void* user) {
    recorder_.Record("zego_screencapture_reg_capture_error_notify",
                     {CallRecorder::Ptr(reinterpret_cast<void*>(notify)), CallRecorder::Ptr(user)});
    // Function and user data are stored as one value, so a notification is not made with one
    // registration's function and another's data.
    errorNotify_.Set({notify, user});
}

void ScreenCapturer::RegWindowMovedNotify(zego_screencapture_window_moved_notify notify, void* user) {
    recorder_.Record("zego_screencapture_reg_window_moved_notify",
                     {CallRecorder::Ptr(reinterpret_cast<void*>(notify)), CallRecorder::Ptr(user)});
    movedNotify_.Set({notify, user});
}

void ScreenCapturer::RegFrameNotify(zego_screencapture_frame_notify notify, void* user) {
    recorder_.Record("zego_screencapture_reg_frame_notify",
                     {CallRecorder::Ptr(reinterpret_cast<void*>(notify)), CallRecorder::Ptr(user)});
    frameNotify_.Set({notify, user});
}

int ScreenCapturer::Init() {
    if (!recorder_.Record("zego_screencapture_init", {})) {
        return -1;
    }
    // The display's monitors are the screens from now on (where the process has an X server).
    win::OpenXDisplay("");
    std::lock_guard<std::mutex> lock(mutex_);
    initialised_ = true;
    return 0;
}

// Target, pixel format and frame rate are kept, so a later Init can be followed by StartCapture
// directly. Clearing the list ends the life of the array EnumScreens returned.
void ScreenCapturer::Uninit() {
    recorder_.Record("zego_screencapture_uninit", {});
    ticker_.Stop();
    std::lock_guard<std::mutex> lock(mutex_);
    capturing_ = false;
    initialised_ = false;
    listed_.clear();
}

void ScreenCapturer::SetLogLevel(int level, const char* folder) {
    recorder_.Record("zego_screencapture_set_log_level", {std::to_string(level), CallRecorder::Text(folder)});
    // Without a folder the log stays as it is, whether open or closed.
    if (folder != nullptr && *folder != '\0') {
        log_.Open(folder, kLogFile, kLogMaxBytes);
        log_.Write("log level " + std::to_string(level));
    }
}

// The caller must hold the mutex. A list given through SetScreens takes the place of the real
// monitors; an empty one means the monitors are asked afresh at each call. A monitor from 1920 to
// 3840 has width 1920.
std::vector<ScreenCapturer::Screen> ScreenCapturer::ScreensLocked() const {
    if (!screens_.empty()) {
        return screens_;
    }
    std::vector<Screen> out;
    for (const win::MonitorInfo& monitor : win::GetMonitors()) {
        out.push_back({monitor.deviceName, static_cast<int>(monitor.monitorRect.right - monitor.monitorRect.left),
                       static_cast<int>(monitor.monitorRect.bottom - monitor.monitorRect.top), monitor.primary});
    }
    return out;
}

const zego_screencapture_screen_item* ScreenCapturer::EnumScreens(uint32_t* count) {
    const bool taken = recorder_.Record("zego_screencapture_enum_screen_list", {});
    std::lock_guard<std::mutex> lock(mutex_);
    listed_.clear();
    if (taken) {
        for (const Screen& screen : ScreensLocked()) {
            zego_screencapture_screen_item item{};
            // The item starts zeroed and at most 31 characters are copied, so the name always ends
            // in a null character; longer names are cut.
            std::strncpy(item.name, screen.name.c_str(), sizeof(item.name) - 1);
            item.is_primary = screen.primary ? 1 : 0;
            listed_.push_back(item);
        }
    }
    if (count != nullptr) {
        *count = static_cast<uint32_t>(listed_.size());
    }
    // The pointer leads into listed_, which the next call rebuilds. With no screens it is null and
    // the count is 0.
    return listed_.empty() ? nullptr : listed_.data();
}

int ScreenCapturer::SetPixelFormat(int format) {
    // Record stands first in the condition so that a call with an unsupported format is recorded
    // too; the other setters follow the same order.
    if (!recorder_.Record("zego_screencapture_set_capture_video_pixel_format", {std::to_string(format)}) ||
        (format != ZEGO::AV::kPixelFormatI420 && format != ZEGO::AV::kPixelFormatBGRA)) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    pixelFormat_ = format;
    return 0;
}

// An unknown name answers -1 and leaves the earlier target in place.
int ScreenCapturer::SetTargetScreen(const char* name) {
    if (!recorder_.Record("zego_screencapture_set_target_screen", {CallRecorder::Text(name)}) || name == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Screen& screen : ScreensLocked()) {
        // Names are compared as the 32-character list entries hand them out.
        if (screen.name.substr(0, sizeof(zego_screencapture_screen_item::name) - 1) == name) {
            // Keeps the full name, not the shortened one, because Grab compares it with the
            // monitor's whole device name. A screen that exists only in a list given to SetScreens
            // can be chosen here, but its ticks report kScreenErrNoScreen.
            target_ = {Target::Kind::kScreen, screen.name, 0, 0, screen.width, screen.height, nullptr};
            return 0;
        }
    }
    return -1;
}

// Position and size are logical desktop coordinates, converted at each grab. A negative position
// is accepted, as a monitor may lie left of or above the origin.
int ScreenCapturer::SetTargetRect(int x, int y, int width, int height) {
    if (!recorder_.Record("zego_screencapture_set_target_rect",
                          {std::to_string(x), std::to_string(y), std::to_string(width), std::to_string(height)}) ||
        width <= 0 || height <= 0) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    target_ = {Target::Kind::kRect, "", x, y, width, height, nullptr};
    return 0;
}

// Only null is refused. Whether the window exists shows at the first tick, as an error
// notification.
int ScreenCapturer::SetTargetWindow(void* window) {
    if (!recorder_.Record("zego_screencapture_set_target_window", {CallRecorder::Ptr(window)}) || window == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    target_ = {Target::Kind::kWindow, "", 0, 0, 0, 0, window};
    return 0;
}

int ScreenCapturer::SetWindowMethod(int method) {
    if (!recorder_.Record("zego_screencapture_set_capture_window_method", {std::to_string(method)}) ||
        method < kMinWindowMethod || method > kMaxWindowMethod) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    windowMethod_ = method;
    return 0;
}

int ScreenCapturer::StartCapture() {
    if (!recorder_.Record("zego_screencapture_start_capture", {})) {
        return -1;
    }
    int fps = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!initialised_ || capturing_ || target_.kind == Target::Kind::kNone) {
            return -1;
        }
        // Set under the same lock as the check, so of two simultaneous starts only one goes on to
        // start the ticker.
        capturing_ = true;
        fps = fps_;
    }
    // The capture thread's state is its own once it runs.
    readable_ = true;
    // The first sight of the window in this capture only stores its area, so a move made between
    // two captures is not reported.
    windowSeen_ = false;
    // Whole milliseconds: 15 frames a second give 1000 / 15 = 66. SetFrameRate keeps the rate at 1
    // or more, so the division is defined.
    ticker_.Start(0, 1000 / fps, [this](uint64_t n) { Tick(n); });
    return 0;
}

int ScreenCapturer::IsCapturing() {
    recorder_.Record("zego_screencapture_is_capturing", {});
    std::lock_guard<std::mutex> lock(mutex_);
    return capturing_ ? 1 : 0;
}

void ScreenCapturer::StopCapture() {
    recorder_.Record("zego_screencapture_stop_capture", {});
    // Stopped before the mutex is taken, because a running Tick needs that mutex to finish; Uninit
    // and Reset keep the same order.
    ticker_.Stop();
    std::lock_guard<std::mutex> lock(mutex_);
    capturing_ = false;
}

// Copies the settings and releases the lock before grabbing, so setters do not wait for the X
// server. A target or format changed during a capture takes effect at the next tick.
void ScreenCapturer::Tick(uint64_t) {
    Target target;
    int pixelFormat = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        target = target_;
        pixelFormat = pixelFormat_;
    }
    x11capture::Picture picture;
    const int error = Grab(target, &picture);
    if (error != kOk) {
        // Reported once each time the target stops being readable.
        if (readable_) {
            // If ticks 5 to 7 fail, only tick 5 notifies; after a good tick 8, a failure at tick 9
            // notifies again. The ticker keeps running throughout, so frames resume by themselves.
            readable_ = false;
            log_.Write("target lost: error " + std::to_string(error));
            InjectError(error);
        }
        return;
    }
    readable_ = true;
    if (picture.width > 0 && picture.height > 0) {
        Hand(picture, pixelFormat);
    }
}

int ScreenCapturer::Grab(const Target& target, x11capture::Picture* picture) {
    x11capture::GrabResult result = x11capture::GrabResult::kFailed;
    switch (target.kind) {
        case Target::Kind::kScreen: {
            std::optional<win::RECT> rect;
            // The monitor is looked up at every tick, so a screen that moves or changes its
            // resolution is followed and one that disappears is noticed.
            for (const win::MonitorInfo& monitor : win::GetMonitors()) {
                if (monitor.deviceName == target.screen) {
                    rect = monitor.monitorRect;
                }
            }
            if (!rect) {
                return kScreenErrNoScreen;
            }
            const x11capture::Area area = PhysicalArea(rect->left, rect->top, rect->right, rect->bottom);
            result = x11capture::GrabArea(area.x, area.y, static_cast<int>(area.width), static_cast<int>(area.height),
                                          true, picture);
            break;
        }
        case Target::Kind::kRect: {
            const x11capture::Area area =
                PhysicalArea(target.x, target.y, target.x + target.width, target.y + target.height);
            result = x11capture::GrabArea(area.x, area.y, static_cast<int>(area.width), static_cast<int>(area.height),
                                          true, picture);
            break;
        }
        case Target::Kind::kWindow: {
            const unsigned long window = XWindowOf(target.window);
            result = x11capture::GrabWindow(window, true, picture);
            x11capture::Area area;
            bool viewable = false;
            x11capture::XCapture* capture = x11capture::XCapture::Instance();
            // The area is read only after a successful grab. While a window is minimised the last
            // area stays, so one that comes back elsewhere is reported as moved.
            if (result == x11capture::GrabResult::kGrabbed && capture != nullptr &&
                capture->WindowArea(window, &area, &viewable)) {
                if (lastWindow_ != target.window) {
                    windowSeen_ = false;  // a new target: nothing moved yet
                    lastWindow_ = target.window;
                }
                // Size counts as well as position: a window that goes from 800x600 to 900x600 in
                // place is reported too.
                if (windowSeen_ && !SameArea(area, lastWindowArea_)) {
                    // Converted back to logical coordinates, the same kind SetTargetRect takes.
                    InjectWindowMoved(target.window, static_cast<int>(win::LogicalFromPhysical(area.x, true)),
                                      static_cast<int>(win::LogicalFromPhysical(area.y, false)),
                                      static_cast<int>(win::LogicalFromPhysical(area.width, true)),
                                      static_cast<int>(win::LogicalFromPhysical(area.height, false)));
                }
                windowSeen_ = true;
                lastWindowArea_ = area;
            }
            break;
        }
        case Target::Kind::kNone:
            return kScreenErrNoScreen;
    }
    switch (result) {
        case x11capture::GrabResult::kGrabbed:
            return kOk;
        case x11capture::GrabResult::kNotShown:
            // The zero size tells Tick to send no frame while the target still counts as readable.
            picture->width = 0;  // a minimised window: no frame now, and nothing lost
            picture->height = 0;
            return kOk;
        case x11capture::GrabResult::kNoServer:
            return kScreenErrNoDisplay;
        case x11capture::GrabResult::kGone:
            return kScreenErrWindowGone;
        case x11capture::GrabResult::kFailed:
            break;
    }
    return kScreenErrReadFailed;
}

// Runs on the capture thread and delivers before returning. A 640x480 picture gives 1,228,800
// bytes with stride 2560 as BGRA, or 460,800 bytes with strides 640, 320 and 320 as I420; unused
// strides stay 0.
void ScreenCapturer::Hand(const x11capture::Picture& picture, int pixelFormat) {
    zego_screencapture_frame_format format{};
    format.width = picture.width;
    format.height = picture.height;
    format.pixel_format = pixelFormat;
    std::vector<uint8_t> bytes;
    if (pixelFormat == ZEGO::AV::kPixelFormatBGRA) {
        bytes.resize(picture.pixels.size() * 4);
        for (size_t i = 0; i < picture.pixels.size(); ++i) {
            const uint32_t pixel = picture.pixels[i] | kOpaque;
            std::memcpy(&bytes[i * 4], &pixel, 4);  // little-endian: B, G, R, A
        }
        format.strides[0] = picture.width * 4;
    } else {
        std::shared_ptr<I420Frame> frame = I420Frame::Make(picture.width, picture.height);
        if (!frame) {
            return;
        }
        // libyuv's ARGB is a 32-bit word stored as B, G, R, A on a little-endian machine, so the
        // grabbed pixels go in without reordering.
        libyuv::ARGBToI420(reinterpret_cast<const uint8_t*>(picture.pixels.data()), picture.width * 4, frame->Y(),
                           frame->Width(), frame->U(), frame->ChromaWidth(), frame->V(), frame->ChromaWidth(),
                           picture.width, picture.height);
        bytes = frame->Data();
        format.strides[0] = frame->Width();
        format.strides[1] = frame->ChromaWidth();
        format.strides[2] = frame->ChromaWidth();
    }
    const uint64_t now = win::NowMs();
    // The bytes and the format are locals of this call, so a receiver that needs them after
    // returning must copy them.
    frameNotify_.Call([&](const Notify<zego_screencapture_frame_notify>& notify) {
        notify.fn(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), &format, now,
                  kTimeScaleMs, notify.user);
    });
}

void ScreenCapturer::SetScreens(const std::vector<Screen>& screens) {
    std::lock_guard<std::mutex> lock(mutex_);
    screens_ = screens;
}

void ScreenCapturer::SetFrameRate(int fps) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A rate of 0 or less becomes 1, which avoids dividing by zero below and gives an interval of
    // 1000 ms. A running capture takes on the new interval as well.
    fps_ = std::max(1, fps);
    ticker_.SetInterval(1000 / fps_);
}

void ScreenCapturer::InjectError(int error) {
    // The registration is looked up when the posted task runs, so an error already queued goes to
    // whichever notification is set by then.
    events_.Post([this, error] {
        errorNotify_.Call([&](const Notify<zego_screencapture_error_notify>& n) { n.fn(error, n.user); });
    });
}

void ScreenCapturer::InjectWindowMoved(void* window, int left, int top, int width, int height) {
    events_.Post([this, window, left, top, width, height] {
        movedNotify_.Call([&](const Notify<zego_screencapture_window_moved_notify>& n) {
            n.fn(window, left, top, width, height, n.user);
        });
    });
}

ScreenCapturer::Target ScreenCapturer::CurrentTarget() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return target_;
}

int ScreenCapturer::WindowMethod() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return windowMethod_;
}

int ScreenCapturer::PixelFormat() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pixelFormat_;
}

bool ScreenCapturer::Capturing() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return capturing_;
}

void ScreenCapturer::Reset() {
    // Notifications go first, so events already queued no longer reach the old receivers while the
    // rest is torn down.
    errorNotify_.Set({});
    movedNotify_.Set({});
    frameNotify_.Set({});
    ticker_.Stop();
    log_.Close();
    std::lock_guard<std::mutex> lock(mutex_);
    // Back to the state before Init: a new capture needs Init and a target again, and the monitors
    // replace any list that was set.
    initialised_ = false;
    capturing_ = false;
    pixelFormat_ = 1;
    windowMethod_ = 0;
    fps_ = 15;
    target_ = {};
    screens_.clear();
    listed_.clear();
}

}  // namespace zego
