// The screen-capture library: screens, targets and the capture thread.
#include "zego/ScreenCapturer.h"

#include <algorithm>
#include <cstring>

#include "hub/CallbackThread.h"
#include "win/Clock.h"
#include "win/Display.h"
#include "zego/TestPattern.h"
#include "zego/ZegoTypes.h"

namespace zego {
namespace {

constexpr char kLogFile[] = "zegoscreencapture.log";
constexpr uint64_t kLogMaxBytes = 10 * 1024 * 1024;
constexpr int kDefaultWindowWidth = 640;
constexpr int kDefaultWindowHeight = 360;
constexpr int kMinWindowMethod = 1;
constexpr int kMaxWindowMethod = 3;
constexpr uint32_t kTimeScaleMs = 1000;

}  // namespace

ScreenCapturer::ScreenCapturer(CallRecorder& recorder, hub::CallbackThread& events)
    : recorder_(recorder), events_(events) {}

ScreenCapturer::~ScreenCapturer() { ticker_.Stop(); }

void ScreenCapturer::RegErrorNotify(zego_screencapture_error_notify notify, void* user) {
    recorder_.Record("zego_screencapture_reg_capture_error_notify",
                     {CallRecorder::Ptr(reinterpret_cast<void*>(notify)), CallRecorder::Ptr(user)});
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
    std::lock_guard<std::mutex> lock(mutex_);
    initialised_ = true;
    return 0;
}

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
    if (folder != nullptr && *folder != '\0') {
        log_.Open(folder, kLogFile, kLogMaxBytes);
        log_.Write("log level " + std::to_string(level));
    }
}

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
            std::strncpy(item.name, screen.name.c_str(), sizeof(item.name) - 1);
            item.is_primary = screen.primary ? 1 : 0;
            listed_.push_back(item);
        }
    }
    if (count != nullptr) {
        *count = static_cast<uint32_t>(listed_.size());
    }
    return listed_.empty() ? nullptr : listed_.data();
}

int ScreenCapturer::SetPixelFormat(int format) {
    if (!recorder_.Record("zego_screencapture_set_capture_video_pixel_format", {std::to_string(format)}) ||
        (format != ZEGO::AV::kPixelFormatI420 && format != ZEGO::AV::kPixelFormatBGRA)) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    pixelFormat_ = format;
    return 0;
}

int ScreenCapturer::SetTargetScreen(const char* name) {
    if (!recorder_.Record("zego_screencapture_set_target_screen", {CallRecorder::Text(name)}) || name == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Screen& screen : ScreensLocked()) {
        // Names are compared as the 32-character list entries hand them out.
        if (screen.name.substr(0, sizeof(zego_screencapture_screen_item::name) - 1) == name) {
            target_ = {Target::Kind::kScreen, screen.name, 0, 0, screen.width, screen.height, nullptr};
            return 0;
        }
    }
    return -1;
}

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

int ScreenCapturer::SetTargetWindow(void* window) {
    if (!recorder_.Record("zego_screencapture_set_target_window", {CallRecorder::Ptr(window)}) || window == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto size = windowSizes_.find(window);
    const int width = size != windowSizes_.end() ? size->second.first : kDefaultWindowWidth;
    const int height = size != windowSizes_.end() ? size->second.second : kDefaultWindowHeight;
    target_ = {Target::Kind::kWindow, "", 0, 0, width, height, window};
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
        capturing_ = true;
        fps = fps_;
    }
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
    ticker_.Stop();
    std::lock_guard<std::mutex> lock(mutex_);
    capturing_ = false;
}

void ScreenCapturer::Tick(uint64_t index) {
    Target target;
    int pixelFormat = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        target = target_;
        pixelFormat = pixelFormat_;
    }
    zego_screencapture_frame_format format{};
    format.width = target.width;
    format.height = target.height;
    format.pixel_format = pixelFormat;
    std::vector<uint8_t> bytes;
    if (pixelFormat == ZEGO::AV::kPixelFormatBGRA) {
        bytes = TestPattern::MakeBgra(target.width, target.height, index);
        format.strides[0] = target.width * 4;
    } else {
        std::shared_ptr<I420Frame> frame = TestPattern::Make(target.width, target.height, index);
        if (frame) {
            bytes = frame->Data();
            format.strides[0] = frame->Width();
            format.strides[1] = frame->ChromaWidth();
            format.strides[2] = frame->ChromaWidth();
        }
    }
    if (bytes.empty()) {
        return;
    }
    const uint64_t now = win::NowMs();
    frameNotify_.Call([&](const Notify<zego_screencapture_frame_notify>& notify) {
        notify.fn(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), &format, now,
                  kTimeScaleMs, notify.user);
    });
}

void ScreenCapturer::SetScreens(const std::vector<Screen>& screens) {
    std::lock_guard<std::mutex> lock(mutex_);
    screens_ = screens;
}

void ScreenCapturer::SetWindowSize(void* window, int width, int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    windowSizes_[window] = {width, height};
}

void ScreenCapturer::SetFrameRate(int fps) {
    std::lock_guard<std::mutex> lock(mutex_);
    fps_ = std::max(1, fps);
    ticker_.SetInterval(1000 / fps_);
}

void ScreenCapturer::InjectError(int error) {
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
    errorNotify_.Set({});
    movedNotify_.Set({});
    frameNotify_.Set({});
    ticker_.Stop();
    log_.Close();
    std::lock_guard<std::mutex> lock(mutex_);
    initialised_ = false;
    capturing_ = false;
    pixelFormat_ = 1;
    windowMethod_ = 0;
    fps_ = 15;
    target_ = {};
    screens_.clear();
    windowSizes_.clear();
    listed_.clear();
}

}  // namespace zego
