// The blurred picture control.
#include "UI/Controls/SImageFuzzyWnd.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/TextConv.h"
#include "toolkit/SApplication.h"

namespace toolkit {

namespace {

constexpr int kRadius = 8;  // a 17 x 17 window

IRenderFactory* Factory() {
    SApplication* app = SApplication::getSingletonPtr();
    return app ? app->GetRenderFactory() : nullptr;
}

// Averages bytes 0, 1 and 2 of 32-bit pixels over the window inside the picture; byte 3 stays. Summed-area tables
// give the same integer sums as adding the window up pixel by pixel.
void Blur32(uint8_t* bits, int w, int h) {
    const size_t stride = static_cast<size_t>(w) * 4;
    std::vector<uint8_t> scratch(bits, bits + stride * h);
    std::vector<uint64_t> sat(static_cast<size_t>(w + 1) * (h + 1));
    auto at = [&](int x, int y) -> uint64_t& { return sat[static_cast<size_t>(y) * (w + 1) + x]; };
    for (int c = 0; c < 3; ++c) {
        for (int y = 0; y < h; ++y) {
            uint64_t row = 0;
            for (int x = 0; x < w; ++x) {
                row += scratch[y * stride + x * 4 + c];
                at(x + 1, y + 1) = at(x + 1, y) + row;
            }
        }
        for (int y = 0; y < h; ++y) {
            const int y0 = std::max(0, y - kRadius), y1 = std::min(h - 1, y + kRadius);
            for (int x = 0; x < w; ++x) {
                const int x0 = std::max(0, x - kRadius), x1 = std::min(w - 1, x + kRadius);
                const uint64_t sum = at(x1 + 1, y1 + 1) - at(x0, y1 + 1) - at(x1 + 1, y0) + at(x0, y0);
                const uint64_t count = static_cast<uint64_t>(x1 - x0 + 1) * (y1 - y0 + 1);
                bits[y * stride + x * 4 + c] = static_cast<uint8_t>(sum / count);
            }
        }
    }
}

}  // namespace

void SImageFuzzyWnd::SetImage(const std::wstring& path) {
    if (path == path_) return;
    IRenderFactory* factory = Factory();
    std::shared_ptr<IBitmap> bmp = factory ? factory->CreateBitmap() : nullptr;
    if (!bmp || bmp->LoadFromFile(base::WideToUtf8(path)) != 0) return;
    path_ = path;
    BlurBitmap(bmp);
}

void SImageFuzzyWnd::BlurBitmap(const std::shared_ptr<IBitmap>& picture) {
    if (!picture) return;
    bitmap_ = picture;
    width_ = picture->Width();
    height_ = picture->Height();
    opaque_.reset();
    if (width_ <= 0 || height_ <= 0) return;
    // Toolkit bitmaps are all 32 bits per pixel.
    Blur32(bitmap_->LockPixelBits(), width_, height_);
    bitmap_->UnlockPixelBits();
    IRenderFactory* factory = Factory();
    std::shared_ptr<IBitmap> opaque = factory ? factory->CreateBitmap() : nullptr;
    if (opaque && opaque->Init(width_, height_, bitmap_->GetPixelBits())) {
        uint8_t* px = opaque->LockPixelBits();
        for (size_t i = 0; i < static_cast<size_t>(width_) * height_; ++i) px[i * 4 + 3] = 255;
        opaque->UnlockPixelBits();
        opaque_ = std::move(opaque);
    }
    Invalidate();
}

CRect SImageFuzzyWnd::SourceRect(int w, int h) const {
    if (!bitmap_ || w <= 0 || h <= 0 || width_ <= 0 || height_ <= 0) return {};
    // Source height = W / (w / h), kept in integers so that exact ratios give exact rows.
    const int64_t W = width_, H = height_;
    const int64_t srcH = W * h / w;
    if (srcH <= H) {
        const int top = static_cast<int>((H * w - W * h) / (2 * static_cast<int64_t>(w)));
        return CRect(0, top, width_, top + static_cast<int>(srcH));
    }
    // A picture relatively wider than the control: crop the sides, centred, so the source stays in the picture.
    const int64_t srcW = H * w / h;
    const int left = static_cast<int>((W - srcW) / 2);
    return CRect(left, 0, left + static_cast<int>(srcW), height_);
}

void SImageFuzzyWnd::OnEraseBkgnd(IRenderTarget* rt) {
    // The base picture is never drawn; only the background colour.
    if (GetStyle().crBg != CR_INVALID) rt->FillSolidRect(GetWindowRect(), GetStyle().crBg);
}

void SImageFuzzyWnd::OnPaint(IRenderTarget* rt) {
    if (!opaque_) return;
    CRect client = GetClientRect();
    CRect src = SourceRect(client.Width(), client.Height());
    if (src.IsRectEmpty()) return;
    rt->DrawBitmap(client, opaque_.get(), src);
}

}  // namespace toolkit
