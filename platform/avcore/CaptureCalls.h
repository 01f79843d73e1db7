// The core library's calls that the capture sources make: fitting a captured size into the output size, and the
// diagnostic hooks that receive the camera frames and every intermediate screen and window picture.
//
// Behaviour relied on: setScale replaces only the two output values. The hooks return nothing the caller uses.
// Not provided: the real library's dump files; the hooks hand what they are given to the recorder a test installs on
// AvCoreHub (SetDumpRecorder) and do nothing without one.
//
// Threads: any thread.
#pragma once

namespace VKL::AVCORE {

// Fits a capture of `width` x `height` into `outWidth` x `outHeight`: the largest size of the capture's aspect that
// fits, each side then rounded down to a multiple of `alignment` when it is above 1, never below it. Nothing changes
// when a size is not positive. `reserved` is 0.
void setScale(int width, int height, int& outWidth, int& outHeight, int alignment, int reserved);

// Diagnostic hooks. `frame`: the camera's raw frame record (recorded by address only); `bitmap`: a win::HBITMAP
// (recorded with its size); `buffer`: width x height pixels of `bitsPerPixel` bits (copied).
void save_camera_frame(const void* frame);
void save_screen_bmp_obj(int stage, void* bitmap);
void save_screen_bmp_buf(int stage, const void* buffer, int width, int height, int bitsPerPixel);
void save_window_bmp_obj(int stage, void* bitmap);
void save_window_bmp_buf(int stage, const void* buffer, int width, int height, int bitsPerPixel);

}  // namespace VKL::AVCORE
