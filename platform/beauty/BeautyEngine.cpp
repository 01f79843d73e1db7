// The beauty filter's picture work over libyuv; backgrounds through stb_image.
#include "beauty/BeautyEngine.h"

#include <libyuv.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "beauty/BeautyBlend.h"

namespace beauty {
namespace {

constexpr int kArgb = 4;
// A pixel is keyed when green leads both red and blue by this much and is at least this bright.
constexpr int kKeyLead = 40;
constexpr int kKeyMinGreen = 90;

int64_t I420Size(int width, int height) {
    const int64_t chroma = ((static_cast<int64_t>(width) + 1) / 2) * ((static_cast<int64_t>(height) + 1) / 2);
    return static_cast<int64_t>(width) * height + 2 * chroma;
}

uint8_t ToByte(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

}  // namespace

void BeautyEngine::SetWhite(int level) {
    white_ = Clamp(level);
    // A logarithmic lift: dark values rise most, black and white stay.
    const double base = 1.0 + white_ * 0.6;
    for (int v = 0; v < 256; ++v) {
        int lifted = v;
        if (white_ > 0)
            lifted = static_cast<int>(std::lround(255.0 * std::log1p(v / 255.0 * (base - 1.0)) / std::log(base)));
        for (int c = 0; c < 3; ++c) whiteTable_[v * kArgb + c] = ToByte(lifted);
        whiteTable_[v * kArgb + 3] = static_cast<uint8_t>(v);  // alpha unchanged
    }
}

bool BeautyEngine::SetGreenScreen(const std::string& file, bool fill) {
    ClearGreenScreen();
    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> rgb(stbi_load(file.c_str(), &width, &height, &channels, 3),
                                                  stbi_image_free);
    if (!rgb || width <= 0 || height <= 0) return false;
    background_.resize(static_cast<size_t>(width) * height * kArgb);
    // stb_image's three channels are R, G, B in memory: libyuv's RAW.
    libyuv::RAWToARGB(rgb.get(), width * 3, background_.data(), width * kArgb, width, height);
    backgroundWidth_ = width;
    backgroundHeight_ = height;
    fill_ = fill;
    return true;
}

void BeautyEngine::ClearGreenScreen() {
    background_.clear();
    backgroundWidth_ = 0;
    backgroundHeight_ = 0;
    fitted_.clear();
    fittedWidth_ = 0;
    fittedHeight_ = 0;
}

int BeautyEngine::Process(uint8_t* data, int length, int width, int height, int format) {
    if (format != kFormatI420 || data == nullptr || width <= 0 || height <= 0 || length < I420Size(width, height)) {
        return -1;
    }
    if (!Active()) return 0;
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    uint8_t* y = data;
    uint8_t* u = y + static_cast<size_t>(width) * height;
    uint8_t* v = u + static_cast<size_t>(chromaWidth) * chromaHeight;
    const int stride = width * kArgb;
    argb_ = argbBuffer_.Get(static_cast<size_t>(stride) * height);
    libyuv::I420ToARGB(y, width, u, chromaWidth, v, chromaWidth, argb_, stride, width, height);

    if (Keying()) Key(width, height);
    if (beauty_ > 0 || sharpness_ > 0) Smooth(width, height);
    if (white_ > 0) libyuv::ARGBColorTable(argb_, stride, whiteTable_, 0, 0, width, height);

    libyuv::ARGBToI420(argb_, stride, y, width, u, chromaWidth, v, chromaWidth, width, height);
    return 0;
}

void BeautyEngine::PrepareBackground(int width, int height) {
    if (fittedWidth_ == width && fittedHeight_ == height && !fitted_.empty()) return;
    fitted_.assign(static_cast<size_t>(width) * height * kArgb, 0);
    for (size_t i = 3; i < fitted_.size(); i += kArgb) fitted_[i] = 255;  // opaque black borders
    const double sx = static_cast<double>(width) / backgroundWidth_;
    const double sy = static_cast<double>(height) / backgroundHeight_;
    const double scale = fill_ ? std::max(sx, sy) : std::min(sx, sy);
    const int scaledWidth = std::max(1, static_cast<int>(std::lround(backgroundWidth_ * scale)));
    const int scaledHeight = std::max(1, static_cast<int>(std::lround(backgroundHeight_ * scale)));
    scaled_.resize(static_cast<size_t>(scaledWidth) * scaledHeight * kArgb);
    libyuv::ARGBScale(background_.data(), backgroundWidth_ * kArgb, backgroundWidth_, backgroundHeight_, scaled_.data(),
                      scaledWidth * kArgb, scaledWidth, scaledHeight, libyuv::kFilterBilinear);
    // Centre the scaled picture on the frame: cropped when it is larger, bordered when smaller.
    const int offsetX = (scaledWidth - width) / 2;
    const int offsetY = (scaledHeight - height) / 2;
    for (int row = 0; row < height; ++row) {
        const int srcRow = row + offsetY;
        if (srcRow < 0 || srcRow >= scaledHeight) continue;
        const int firstX = std::max(0, -offsetX);
        const int lastX = std::min(width, scaledWidth - offsetX);
        if (lastX <= firstX) continue;
        std::memcpy(fitted_.data() + (static_cast<size_t>(row) * width + firstX) * kArgb,
                    scaled_.data() + (static_cast<size_t>(srcRow) * scaledWidth + firstX + offsetX) * kArgb,
                    static_cast<size_t>(lastX - firstX) * kArgb);
    }
    fittedWidth_ = width;
    fittedHeight_ = height;
}

void BeautyEngine::Key(int width, int height) {
    PrepareBackground(width, height);
    const size_t pixels = static_cast<size_t>(width) * height;
    uint8_t* p = argb_;
    const uint8_t* bg = fitted_.data();
    for (size_t i = 0; i < pixels; ++i, p += kArgb, bg += kArgb) {
        const int b = p[0];
        const int g = p[1];
        const int r = p[2];
        if (g >= kKeyMinGreen && g - r >= kKeyLead && g - b >= kKeyLead) std::memcpy(p, bg, kArgb);
    }
}

int BeautyEngine::BlendWeight() const {
    const double t = static_cast<double>(beauty_) / kMaxLevel;
    // Style 1 rises quickly and levels off (1 - (1 - t)²); the others grow in step with the level.
    const double share = style_ == 1 ? 1.0 - (1.0 - t) * (1.0 - t) : t;
    return static_cast<int>(std::lround(share * 0.85 * 255.0));
}

void BeautyEngine::Smooth(int width, int height) {
    const int stride = width * kArgb;
    // The blur's radius grows with the beauty level (sharpening alone uses a small one).
    int radius = beauty_ > 0 ? 1 + beauty_ / 2 : 1;
    radius = std::min({radius, height - 1, width / 2 - 1});
    if (radius < 1) return;  // too small a picture to blur
    const size_t bytes = static_cast<size_t>(stride) * height;
    uint8_t* blurred = blur_.Get(bytes);
    // The table libyuv asks for: width x (height + 1) x 4 sums.
    int32_t* cumsum = cumsum_.Get(static_cast<size_t>(width) * kArgb * (height + 1));
    libyuv::ARGBBlur(argb_, stride, blurred, stride, cumsum, width * kArgb, width, height, radius);
    const int weight = beauty_ > 0 ? BlendWeight() : 0;
    Blend(argb_, blurred, bytes, weight, sharpness_);
}

}  // namespace beauty
