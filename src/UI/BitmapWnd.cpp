// The video canvas.
#include "UI/BitmapWnd.h"

#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cstring>

#include "UI/Controls/ControlAttr.h"
#include "Util/Log.h"
#include "toolkit/IRenderTarget.h"

namespace {

const char kTag[] = "bitmapwnd";
const char kLogOldSize[] = "ResizeSrc obj:%p WxH:%dx%d";
const char kLogRefused[] = "ResizeSrc obj:%p New WxH:%dx%d";
const char kAttrFloat[] = "float";

bool HasArea(const toolkit::CRect& rc) { return rc.right > rc.left && rc.bottom > rc.top; }

}  // namespace

toolkit::HRESULT BitmapWnd::SetAttribute(const std::wstring& wname, const std::wstring& wvalue, bool loading) {
    if (ctrlattr::Name(wname) == kAttrFloat) {
        floating_ = ctrlattr::ReadDecimal(wvalue) != 0;
        return toolkit::S_OK;
    }
    return SWindow::SetAttribute(wname, wvalue, loading);
}

void BitmapWnd::Init(bool fixedRatio, bool cropMode, int ratioW, int ratioH) {
    fixedRatio_ = fixedRatio;
    cropMode_ = cropMode;
    ratioW_ = ratioW;
    ratioH_ = ratioH;
    const toolkit::CRect rc = GetClientRect();
    ResizeCanvas(rc.Width(), rc.Height());
    Layout();
}

void BitmapWnd::OnSize(unsigned type, toolkit::CSize size) {
    SWindow::OnSize(type, size);
    ResizeCanvas(size.cx, size.cy);
}

void BitmapWnd::ResizeCanvas(int width, int height) {
    if (width == viewWidth_ && height == viewHeight_) return;
    viewWidth_ = width;
    viewHeight_ = height;
    if (srcWidth_ > 0 && srcHeight_ > 0) Layout();
    auto canvas = std::make_shared<toolkit::SBitmap>();
    if (width <= 0 || height <= 0 || !canvas->Init(width, height, nullptr)) {
        canvas_.reset();
        return;
    }
    canvas_ = std::move(canvas);
    Clear(kBackground);
}

void BitmapWnd::ResizeSrc(int width, int height) {
    if (srcWidth_ == 0 || srcHeight_ == 0)
        VKLOG_INFO(kTag, kLogOldSize, static_cast<void*>(this), srcWidth_, srcHeight_);
    if (width <= 0 || height <= 0) {
        VKLOG_INFO(kTag, kLogRefused, static_cast<void*>(this), width, height);
        return;
    }
    srcWidth_ = width;
    srcHeight_ = height;
    Layout();
    Invalidate();
}

void BitmapWnd::Layout() {
    const int64_t vw = std::max(viewWidth_, 0);
    const int64_t vh = std::max(viewHeight_, 0);
    contentWidth_ = static_cast<int>(vw);
    contentHeight_ = static_cast<int>(vh);
    spareRect_ = toolkit::CRect();
    if (fixedRatio_ && ratioW_ > 0 && ratioH_ > 0) {
        const int64_t d = vw * ratioH_;
        const int64_t e = vh * ratioW_;
        if (e < d) {
            contentWidth_ = static_cast<int>(e / ratioH_);
            spareRect_ = toolkit::CRect(contentWidth_, 0, static_cast<int>(vw), static_cast<int>(vh));
        } else if (d < e) {
            contentHeight_ = static_cast<int>(d / ratioW_);
            spareRect_ = toolkit::CRect(0, contentHeight_, static_cast<int>(vw), static_cast<int>(vh));
        }
    }
    bar1_ = bar2_ = toolkit::CRect();
    const int64_t sw = srcWidth_;
    const int64_t sh = srcHeight_;
    const int64_t cw = contentWidth_;
    const int64_t ch = contentHeight_;
    if (sw <= 0 || sh <= 0 || cw <= 0 || ch <= 0) {
        srcRect_ = dstRect_ = toolkit::CRect();
        return;
    }
    if (cropMode_) {
        const int64_t ex = sw - cw * sh / ch;
        if (ex >= 0) {
            srcRect_ = toolkit::CRect(static_cast<int>(ex / 2), 0, static_cast<int>(sw - ex / 2), static_cast<int>(sh));
        } else {
            const int64_t ey = sh - ch * sw / cw;
            srcRect_ = toolkit::CRect(0, static_cast<int>(ey / 2), static_cast<int>(sw), static_cast<int>(sh - ey / 2));
        }
        dstRect_ = toolkit::CRect(0, 0, static_cast<int>(cw), static_cast<int>(ch));
        return;
    }
    srcRect_ = toolkit::CRect(0, 0, static_cast<int>(sw), static_cast<int>(sh));
    const int64_t ex = cw - sw * ch / sh;
    if (ex >= 0) {
        const int half = static_cast<int>(ex / 2);
        bar1_ = toolkit::CRect(0, 0, half, static_cast<int>(ch));
        dstRect_ = toolkit::CRect(half, 0, static_cast<int>(cw) - half, static_cast<int>(ch));
        bar2_ = toolkit::CRect(static_cast<int>(cw) - half, 0, static_cast<int>(cw), static_cast<int>(ch));
    } else {
        const int half = static_cast<int>((ch - sh * cw / sw) / 2);
        bar1_ = toolkit::CRect(0, 0, static_cast<int>(cw), half);
        dstRect_ = toolkit::CRect(0, half, static_cast<int>(cw), static_cast<int>(ch) - half);
        bar2_ = toolkit::CRect(0, static_cast<int>(ch) - half, static_cast<int>(cw), static_cast<int>(ch));
    }
}

void BitmapWnd::Fill(const toolkit::CRect& rc, uint32_t argb) {
    if (!canvas_ || !HasArea(rc)) return;
    auto* bits = reinterpret_cast<uint32_t*>(canvas_->LockPixelBits());
    const int left = std::max(rc.left, 0);
    const int right = std::min(rc.right, viewWidth_);
    for (int y = std::max(rc.top, 0); y < std::min(rc.bottom, viewHeight_); ++y) {
        std::fill(bits + static_cast<size_t>(y) * viewWidth_ + left, bits + static_cast<size_t>(y) * viewWidth_ + right,
                  argb);
    }
    canvas_->UnlockPixelBits();
}

void BitmapWnd::DrawBits(const uint8_t* pixels) {
    if (!pixels || !canvas_ || whiteboardMode_ || !IsVisible(true)) return;
    if (!HasArea(srcRect_) || !HasArea(dstRect_)) return;
    Fill(spareRect_, kBackground);
    uint8_t* canvas = canvas_->LockPixelBits();
    const int srcStride = srcWidth_ * 4;
    const int dstStride = viewWidth_ * 4;
    const uint8_t* from = pixels + static_cast<size_t>(srcRect_.top) * srcStride + srcRect_.left * 4;
    uint8_t* to = canvas + static_cast<size_t>(dstRect_.top) * dstStride + dstRect_.left * 4;
    if (srcRect_.Size() == dstRect_.Size()) {
        // Same size: a plain copy of the rows.
        for (int y = 0; y < dstRect_.Height(); ++y)
            std::memcpy(to + static_cast<size_t>(y) * dstStride, from + static_cast<size_t>(y) * srcStride,
                        static_cast<size_t>(dstRect_.Width()) * 4);
    } else {
        libyuv::ARGBScale(from, srcStride, srcRect_.Width(), srcRect_.Height(), to, dstStride, dstRect_.Width(),
                          dstRect_.Height(), libyuv::kFilterNone);
    }
    canvas_->UnlockPixelBits();
    Fill(bar1_, kBackground);
    Fill(bar2_, kBackground);
    Invalidate();
}

void BitmapWnd::Clear(uint32_t argb) {
    if (!canvas_) return;
    Fill(toolkit::CRect(0, 0, viewWidth_, viewHeight_), argb);
    Invalidate();
}

uint32_t BitmapWnd::CanvasPixel(int x, int y) const {
    if (!canvas_ || x < 0 || y < 0 || x >= viewWidth_ || y >= viewHeight_) return 0;
    return reinterpret_cast<const uint32_t*>(canvas_->GetPixelBits())[static_cast<size_t>(y) * viewWidth_ + x];
}

void BitmapWnd::OnPaint(toolkit::IRenderTarget* rt) {
    if (!canvas_) return;
    const toolkit::CRect rc = GetClientRect();
    rt->DrawBitmap(toolkit::CRect(rc.left, rc.top, rc.left + viewWidth_, rc.top + viewHeight_), canvas_.get(),
                   toolkit::CRect(0, 0, viewWidth_, viewHeight_));
}
