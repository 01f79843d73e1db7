// Starts and stops libobs's global core on an X display of its own.
#include "common/GlobalCore.h"

#include <X11/Xlib.h>
#include <obs-nix-platform.h>
#include <obs.h>

#include <mutex>

#include "util/OnairLog.h"

// Brings libobs up in two stages, core first and video later, and takes both down together. One
// mutex serialises the three calls that change state, and each checks libobs's own state first, so
// repeating a call is harmless. The X display opened for the core is kept in a global until
// Shutdown, because libobs uses it for as long as it runs.
#define LOG_NO_DISPLAY "global core: no X display (%s)"
#define LOG_STARTUP_FAILED "global core: obs_startup failed"
#define LOG_RESET_VIDEO_FAILED "global core: obs_reset_video failed (%d)"
#define LOG_VIDEO_STARTED "global core: video started"
#define LOG_STARTED "global core started"
#define LOG_SHUT_DOWN "global core shut down"

namespace obs_func {

namespace {

constexpr char kGraphicsModule[] = "libobs-opengl";
constexpr uint32_t kCanvasSize = 64;
constexpr uint32_t kCanvasFps = 10;

std::mutex g_mutex;
// Set only after a successful Start here; it stays null if the core was already running, so
// Shutdown closes only a display this code opened.
Display* g_display = nullptr;

}  // namespace

bool GlobalCore::Start(const char* locale, const char* moduleConfigPath) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (obs_initialized()) return true;

    XInitThreads();  // before the display libobs's threads share is opened
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        const char* name = XDisplayName(nullptr);
        ONAIR_LOGE(LOG_NO_DISPLAY, name != nullptr ? name : "");
        return false;
    }
    // Platform and display must be set before obs_startup, which reads them while it initialises.
    obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
    obs_set_nix_platform_display(display);
    if (!obs_startup(locale, moduleConfigPath, nullptr)) {
        ONAIR_LOGE(LOG_STARTUP_FAILED);
        // Clears whatever a failed startup left behind, while the display it may still use is
        // open.
        obs_shutdown();
        XCloseDisplay(display);
        return false;
    }

    g_display = display;
    ONAIR_LOGI(LOG_STARTED);
    return true;
}

bool GlobalCore::StartVideo() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!obs_initialized()) return false;
    struct obs_video_info video = {};
    // Succeeds only when video is already set up, which makes a second call leave the running
    // canvas alone.
    if (obs_get_video_info(&video)) return true;
    video.graphics_module = kGraphicsModule;
    video.fps_num = kCanvasFps;
    video.fps_den = 1;
    video.base_width = kCanvasSize;
    video.base_height = kCanvasSize;
    video.output_width = kCanvasSize;
    video.output_height = kCanvasSize;
    video.output_format = VIDEO_FORMAT_NV12;
    video.adapter = 0;
    video.gpu_conversion = true;
    video.colorspace = VIDEO_CS_709;
    video.range = VIDEO_RANGE_PARTIAL;
    video.scale_type = OBS_SCALE_BICUBIC;
    const int reset = obs_reset_video(&video);
    if (reset != OBS_VIDEO_SUCCESS) {
        ONAIR_LOGE(LOG_RESET_VIDEO_FAILED, reset);
        return false;
    }
    ONAIR_LOGI(LOG_VIDEO_STARTED);
    return true;
}

void GlobalCore::Shutdown() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (obs_initialized()) {
        obs_shutdown();
        ONAIR_LOGI(LOG_SHUT_DOWN);
    }
    // The display goes last, after libobs has stopped using it.
    if (g_display != nullptr) {
        XCloseDisplay(g_display);
        g_display = nullptr;
    }
}

bool GlobalCore::Running() { return obs_initialized(); }

}  // namespace obs_func
