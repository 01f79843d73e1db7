// Size fitting for the capture sources, and their diagnostic hooks over the hub's dump recorder.
#include "avcore/CaptureCalls.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "avcore/AvCoreHub.h"
#include "win/Gdi.h"

namespace VKL::AVCORE {
namespace {

// Computes output sizes for captured pictures and reports intermediate pictures to the hub.
// setScale is plain arithmetic on its arguments; the save hooks pass a function that builds a
// DumpRecord to AvCoreHub::Dump, so without a recorder no pixels are copied.
constexpr char kCameraFrame[] = "save_camera_frame";
constexpr char kScreenObj[] = "save_screen_bmp_obj";
constexpr char kScreenBuf[] = "save_screen_bmp_buf";
constexpr char kWindowObj[] = "save_window_bmp_obj";
constexpr char kWindowBuf[] = "save_window_bmp_buf";

// Rounds down to a multiple but not below one step: with 16, 360 becomes 352 and 5 becomes 16.
int Align(int64_t value, int alignment) {
    if (alignment <= 1) return static_cast<int>(value);
    return static_cast<int>(std::max<int64_t>(alignment, value / alignment * alignment));
}

void DumpBitmap(const char* hook, int stage, void* bitmap) {
    avcore::AvCoreHub::Instance().Dump([&] {
        avcore::DumpRecord record;
        record.hook = hook;
        record.stage = stage;
        win::BITMAP info;
        // A null or unreadable bitmap still gives a record, with its sizes left at 0.
        if (bitmap != nullptr && win::GetObject(bitmap, sizeof(info), &info) != 0) {
            record.width = info.bmWidth;
            record.height = info.bmHeight;
            record.bitsPerPixel = info.bmBitsPixel;
        }
        return record;
    });
}

void DumpBuffer(const char* hook, int stage, const void* buffer, int width, int height, int bitsPerPixel) {
    avcore::AvCoreHub::Instance().Dump([&] {
        avcore::DumpRecord record;
        record.hook = hook;
        record.stage = stage;
        record.width = width;
        record.height = height;
        record.bitsPerPixel = bitsPerPixel;
        // Widened before multiplying so that large sizes do not overflow. The buffer must hold at
        // least this many bytes: 1920x1080 at 32 bits reads 8294400.
        const int64_t bytes = static_cast<int64_t>(width) * height * bitsPerPixel / 8;
        if (buffer != nullptr && bytes > 0)
            record.bytes.assign(static_cast<const char*>(buffer), static_cast<size_t>(bytes));
        return record;
    });
}

}  // namespace

void setScale(int width, int height, int& outWidth, int& outHeight, int alignment, int) {
    if (width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0) return;
    int64_t fitWidth = outWidth;
    // Tries the full output width first and falls back to the full height if the result is too
    // tall. With alignment 16 and an output of 640x480, 1920x1080 gives 640x360, then 640x352;
    // 1080x1920 would be 1137 high, so it becomes 270x480, then 256x480.
    int64_t fitHeight = static_cast<int64_t>(height) * outWidth / width;
    if (fitHeight > outHeight) {
        fitHeight = outHeight;
        fitWidth = static_cast<int64_t>(width) * outHeight / height;
    }
    outWidth = Align(fitWidth, alignment);
    outHeight = Align(fitHeight, alignment);
}

// The frame is not read: the record carries the hook's name and otherwise its defaults.
void save_camera_frame(const void*) {
    avcore::AvCoreHub::Instance().Dump([&] {
        avcore::DumpRecord record;
        record.hook = kCameraFrame;
        return record;
    });
}

void save_screen_bmp_obj(int stage, void* bitmap) { DumpBitmap(kScreenObj, stage, bitmap); }

void save_screen_bmp_buf(int stage, const void* buffer, int width, int height, int bitsPerPixel) {
    DumpBuffer(kScreenBuf, stage, buffer, width, height, bitsPerPixel);
}

void save_window_bmp_obj(int stage, void* bitmap) { DumpBitmap(kWindowObj, stage, bitmap); }

void save_window_bmp_buf(int stage, const void* buffer, int width, int height, int bitsPerPixel) {
    DumpBuffer(kWindowBuf, stage, buffer, width, height, bitsPerPixel);
}

}  // namespace VKL::AVCORE
