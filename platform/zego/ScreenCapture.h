// The vendor's screen-capture library (C functions zego_screencapture_*): captures a screen, a rectangle or a window
// of the X server with the cursor drawn in and hands each frame to the frame notification, paced on the clock layer
// (zego/ScreenCapturer.h). Screens are platform/win's monitors unless a test sets a list. A target that cannot be read
// gives no frames and an error notification (zego/ZegoCodes.h), and the capture runs on until it is stopped; a window
// target that moves or changes its size is reported through the window-moved notification.
//
// Results: 0 (or a non-zero "yes" for zego_screencapture_is_capturing) means done; -1 refused.
//
// Not provided: the window capture methods differ in nothing (each reads the window's own pixels), hardware
// (desktop duplication) capture, screens of the virtual display without an X server.
//
// Threads: calls from any thread. Frames come on the capture thread, errors and window moves on the SDK's event
// thread; never on the caller's thread.
#pragma once

#include <cstdint>

extern "C" {

// A frame's layout: eight 32-bit values (width, height, four strides, rotation, pixel format 1 I420 or 4 BGRA).
struct zego_screencapture_frame_format {
    int width;
    int height;
    int strides[4];
    int rotation;
    int pixel_format;
};

// One screen of the list.
struct zego_screencapture_screen_item {
    char name[32];
    int is_primary;
};

typedef void (*zego_screencapture_error_notify)(int error, void* user_data);
typedef void (*zego_screencapture_window_moved_notify)(void* window, int left, int top, int width, int height,
                                                       void* user_data);
typedef void (*zego_screencapture_frame_notify)(const char* data, uint32_t length,
                                                const struct zego_screencapture_frame_format* format,
                                                uint64_t reference_time, uint32_t reference_time_scale,
                                                void* user_data);

void zego_screencapture_reg_capture_error_notify(zego_screencapture_error_notify notify, void* user_data);
void zego_screencapture_reg_window_moved_notify(zego_screencapture_window_moved_notify notify, void* user_data);
void zego_screencapture_reg_frame_notify(zego_screencapture_frame_notify notify, void* user_data);
int zego_screencapture_init(void);
void zego_screencapture_uninit(void);
void zego_screencapture_set_log_level(int level, const char* folder);
// The screens, valid until the next call or uninit; count receives their number.
const struct zego_screencapture_screen_item* zego_screencapture_enum_screen_list(uint32_t* count);
int zego_screencapture_set_capture_video_pixel_format(int format);
int zego_screencapture_set_target_screen(const char* name);
int zego_screencapture_set_target_rect(int x, int y, int width, int height);
int zego_screencapture_set_target_window(void* window);
// 1 to 3.
int zego_screencapture_set_capture_window_method(int method);
int zego_screencapture_start_capture(void);
int zego_screencapture_is_capturing(void);
void zego_screencapture_stop_capture(void);

}  // extern "C"
