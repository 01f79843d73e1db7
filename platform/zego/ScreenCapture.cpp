// The zego_screencapture_* functions, served by the process's screen-capture library of the Zego cloud.
#include "zego/ScreenCapture.h"

#include "zego/ZegoHub.h"

namespace {

// Exposes the hub's single screen capturer as plain C functions. Each function passes its
// arguments on unchanged and returns the capturer's result, so validation, recording, locking and
// state are all on the capturer's side. As there is one capturer per process, every caller shares
// its target, pixel format and notifications. A capture needs init and a target before start.
zego::ScreenCapturer& Screen() { return zego::ZegoHub::Instance().Screen(); }

}  // namespace

extern "C" {

// The user data pointer is not read here; it is stored with the function and handed back on each
// notification.
void zego_screencapture_reg_capture_error_notify(zego_screencapture_error_notify notify, void* user_data) {
    Screen().RegErrorNotify(notify, user_data);
}
void zego_screencapture_reg_window_moved_notify(zego_screencapture_window_moved_notify notify, void* user_data) {
    Screen().RegWindowMovedNotify(notify, user_data);
}
void zego_screencapture_reg_frame_notify(zego_screencapture_frame_notify notify, void* user_data) {
    Screen().RegFrameNotify(notify, user_data);
}
int zego_screencapture_init(void) { return Screen().Init(); }
void zego_screencapture_uninit(void) { Screen().Uninit(); }
void zego_screencapture_set_log_level(int level, const char* folder) { Screen().SetLogLevel(level, folder); }
// The returned array belongs to the capturer, so callers must not free it.
const struct zego_screencapture_screen_item* zego_screencapture_enum_screen_list(uint32_t* count) {
    return Screen().EnumScreens(count);
}
int zego_screencapture_set_capture_video_pixel_format(int format) { return Screen().SetPixelFormat(format); }
int zego_screencapture_set_target_screen(const char* name) { return Screen().SetTargetScreen(name); }
int zego_screencapture_set_target_rect(int x, int y, int width, int height) {
    return Screen().SetTargetRect(x, y, width, height);
}
int zego_screencapture_set_target_window(void* window) { return Screen().SetTargetWindow(window); }
int zego_screencapture_set_capture_window_method(int method) { return Screen().SetWindowMethod(method); }
int zego_screencapture_start_capture(void) { return Screen().StartCapture(); }
int zego_screencapture_is_capturing(void) { return Screen().IsCapturing(); }
void zego_screencapture_stop_capture(void) { Screen().StopCapture(); }

}  // extern "C"
