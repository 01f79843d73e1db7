// The I420 and NV12 to ARGB conversion of frames for the client, with the size checks libyuv does not make.
#include "libVkLiveSdk/ArgbConverter.h"

#include <libyuv.h>

#include <climits>

#include "libVkLiveSdk/VelkanLiveSDK.h"
#include "util/OnairLog.h"

namespace NS_VelkanliveSdk {

namespace {

#define kI420Failed "I420ToARGB failed."
#define kNv12Failed "NV12ToARGB failed."

// Whether the frame's sizes are positive, its ARGB stride fits an int and its data covers the luma and both chroma
// planes.
bool coversPlanes(int width, int height, int64_t size, const uint8_t* data) {
    if (data == nullptr || width <= 0 || height <= 0 || width > INT_MAX / 4) return false;
    const int64_t w = width;
    const int64_t h = height;
    const int64_t chroma = ((w + 1) / 2) * ((h + 1) / 2);
    return size >= w * h + 2 * chroma;
}

int convertPlanes(int format, int width, int height, const uint8_t* data, uint8_t* argb) {
    const int64_t w = width;
    const int64_t h = height;
    const int64_t cw = (w + 1) / 2;
    const int64_t ch = (h + 1) / 2;
    const uint8_t* y = data;
    const uint8_t* chroma = data + w * h;
    if (format == VIDEO_FORMAT_I420) {
        return libyuv::I420ToARGB(y, width, chroma, static_cast<int>(cw), chroma + cw * ch, static_cast<int>(cw), argb,
                                  width * 4, width, height);
    }
    return libyuv::NV12ToARGB(y, width, chroma, static_cast<int>(cw * 2), argb, width * 4, width, height);
}

}  // namespace

bool ArgbConverter::converts(int format) { return format == VIDEO_FORMAT_I420 || format == VIDEO_FORMAT_NV12; }

bool ArgbConverter::convert(int format, int width, int height, int64_t size, const uint8_t* data,
                            std::vector<uint8_t>& out) {
    out.clear();
    bool converted = false;
    if (converts(format) && coversPlanes(width, height, size, data)) {
        out.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
        converted = convertPlanes(format, width, height, data, out.data()) == 0;
    }
    if (converted) return true;
    out.clear();
    if (format == VIDEO_FORMAT_NV12) {
        ONAIR_LOGE(kNv12Failed);
    } else {
        ONAIR_LOGE(kI420Failed);
    }
    return false;
}

}  // namespace NS_VelkanliveSdk
