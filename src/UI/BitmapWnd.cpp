// The video and whiteboard canvas.
#include "UI/BitmapWnd.h"

#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "UI/Controls/ControlAttr.h"
#include "UI/EditTool.h"
#include "Util/Log.h"
#include "base/TextConv.h"
#include "toolkit/IRenderTarget.h"
#include "whiteboard/IDoc.h"
#include "win/WindowState.h"

namespace {

const char kTag[] = "bitmapwnd";
const char kLogOldSize[] = "ResizeSrc obj:%p WxH:%dx%d";
const char kLogRefused[] = "ResizeSrc obj:%p New WxH:%dx%d";
const char kAttrFloat[] = "float";
const char kAttrPos[] = "pos";
const char kPosFormat[] = "%d,%d,@%d,@%d";

// The text tool's font size and colour (0x00BBGGRR: red), and how far below the click its text starts.
constexpr int kTextFontSize = 23;
constexpr uint32_t kTextColor = 0x0000FF;
constexpr int kTextDrop = 6;

bool HasArea(const toolkit::CRect& rc) { return rc.right > rc.left && rc.bottom > rc.top; }

bool IsMouseMessage(win::UINT msg) { return msg >= win::WM_MOUSEMOVE && msg <= win::WM_MOUSEWHEEL; }

// The new origin on one axis of a floating view dragged by `delta` from `pos` (see OnMouseMove).
int DragAxis(int pos, int delta, int size, int parentSize) {
    int next = pos + delta;
    if (-size < next && next < 0) {
        // It would cross the anchor of the far edge: it stops at the near edge or stays at the far one.
        next = delta < 1 ? 0 : -size;
    } else if (pos < 0 && parentSize + pos < parentSize / 2) {
        next += parentSize;  // past half way from the far edge: anchored to the near edge
    } else if (pos >= 0 && pos > parentSize / 2) {
        next -= parentSize;  // past half way from the near edge: anchored to the far edge
    }
    return next;
}

}  // namespace

BitmapWnd::BitmapWnd() : doc_(VKLiveWbss::IDoc::GetInstance()) {}

toolkit::HRESULT BitmapWnd::SetAttribute(const std::wstring& wname, const std::wstring& wvalue, bool loading) {
    if (ctrlattr::Name(wname) == kAttrFloat) {
        floating_ = ctrlattr::ReadDecimal(wvalue) != 0;
        return toolkit::S_OK;
    }
    return SWindow::SetAttribute(wname, wvalue, loading);
}

void BitmapWnd::Init(bool fixedRatio, bool cropMode, int ratioW, int ratioH) {
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
        fixedRatio_ = fixedRatio;
        cropMode_ = cropMode;
        ratioW_ = ratioW;
        ratioH_ = ratioH;
    }
    const toolkit::CRect rc = GetClientRect();
    ResizeCanvas(rc.Width(), rc.Height());
    std::lock_guard<std::mutex> lock(frameMutex_);
    Layout();
}

void BitmapWnd::OnSize(unsigned type, toolkit::CSize size) {
    SWindow::OnSize(type, size);
    ResizeCanvas(size.cx, size.cy);
    if (!whiteboardMode_) return;
    if (doc_) doc_->SetViewSize(size.cx, size.cy);
    if (EditTool* editor = FindEditTool()) editor->End();
}

void BitmapWnd::ResizeCanvas(int width, int height) {
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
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
        ClearLocked(kBackground);
    }
    Invalidate();
}

void BitmapWnd::ResizeSrc(int width, int height) {
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
        if (srcWidth_ == 0 || srcHeight_ == 0)
            VKLOG_INFO(kTag, kLogOldSize, static_cast<void*>(this), srcWidth_, srcHeight_);
        if (width <= 0 || height <= 0) {
            VKLOG_INFO(kTag, kLogRefused, static_cast<void*>(this), width, height);
            return;
        }
        srcWidth_ = width;
        srcHeight_ = height;
        Layout();
    }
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

void BitmapWnd::ClearLocked(uint32_t argb) {
    if (canvas_) Fill(toolkit::CRect(0, 0, viewWidth_, viewHeight_), argb);
}

void BitmapWnd::DrawBits(const uint8_t* pixels) {
    if (!pixels || whiteboardMode_ || !IsVisible(true)) return;
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
        if (!canvas_ || !HasArea(srcRect_) || !HasArea(dstRect_)) return;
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
            // The nearest pixel (COLORONCOLOR).
            libyuv::ARGBScale(from, srcStride, srcRect_.Width(), srcRect_.Height(), to, dstStride, dstRect_.Width(),
                              dstRect_.Height(), libyuv::kFilterNone);
        }
        canvas_->UnlockPixelBits();
        Fill(bar1_, kBackground);
        Fill(bar2_, kBackground);
    }
    Invalidate();
}

void BitmapWnd::SetFrame(int width, int height, const void* pixels) {
    if (!pixels) return;
    if (width != srcWidth_ || height != srcHeight_) ResizeSrc(width, height);
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
        if (!canvas_ || width != srcWidth_ || height != srcHeight_) return;
        ClearLocked(kBackground);
        if (HasArea(srcRect_) && HasArea(dstRect_)) {
            const auto* page = static_cast<const uint8_t*>(pixels);
            const int srcStride = srcWidth_ * 4;
            const int dstStride = viewWidth_ * 4;
            uint8_t* canvas = canvas_->LockPixelBits();
            // HALFTONE: the box filter, which averages every page pixel a canvas pixel covers.
            libyuv::ARGBScale(page + static_cast<size_t>(srcRect_.top) * srcStride + srcRect_.left * 4, srcStride,
                              srcRect_.Width(), srcRect_.Height(),
                              canvas + static_cast<size_t>(dstRect_.top) * dstStride + dstRect_.left * 4, dstStride,
                              dstRect_.Width(), dstRect_.Height(), libyuv::kFilterBox);
            // The toolkit composes with alpha: the canvas stays opaque whatever the page's alpha.
            auto* argb = reinterpret_cast<uint32_t*>(canvas);
            const size_t count = static_cast<size_t>(viewWidth_) * viewHeight_;
            for (size_t i = 0; i < count; ++i) argb[i] |= 0xFF000000u;
            canvas_->UnlockPixelBits();
        }
        ++pagesDrawn_;
    }
    Invalidate();
}

void BitmapWnd::Clear(uint32_t argb) {
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
        if (!canvas_) return;
        ClearLocked(argb);
    }
    Invalidate();
}

void BitmapWnd::EnableInput(bool enable) {
    Clear(kBackground);
    whiteboardMode_ = enable;
    if (EditTool* editor = FindEditTool()) editor->SetVisible(false, true);
}

uint32_t BitmapWnd::CanvasPixel(int x, int y) const {
    std::lock_guard<std::mutex> lock(frameMutex_);
    if (!canvas_ || x < 0 || y < 0 || x >= viewWidth_ || y >= viewHeight_) return 0;
    return reinterpret_cast<const uint32_t*>(canvas_->GetPixelBits())[static_cast<size_t>(y) * viewWidth_ + x];
}

bool BitmapWnd::SaveCanvasPng(const std::string& path) const {
    std::lock_guard<std::mutex> lock(frameMutex_);
    return canvas_ && canvas_->SaveToPng(path);
}

toolkit::CRect BitmapWnd::Largest16By9Rect() const {
    const toolkit::CRect rc = GetWindowRect();
    const int64_t w = rc.Width();
    const int64_t h = rc.Height();
    int64_t fitW = w;
    int64_t fitH = w * 9 / 16;
    if (fitH > h) {
        fitH = h;
        fitW = h * 16 / 9;
    }
    const int left = rc.left + static_cast<int>((w - fitW) / 2);
    const int top = rc.top + static_cast<int>((h - fitH) / 2);
    return toolkit::CRect(left, top, left + static_cast<int>(fitW), top + static_cast<int>(fitH));
}

void BitmapWnd::OnPaint(toolkit::IRenderTarget* rt) {
    std::lock_guard<std::mutex> lock(frameMutex_);
    if (!canvas_) return;
    const toolkit::CRect rc = GetClientRect();
    rt->DrawBitmap(toolkit::CRect(rc.left, rc.top, rc.left + viewWidth_, rc.top + viewHeight_), canvas_.get(),
                   toolkit::CRect(0, 0, viewWidth_, viewHeight_));
}

// ---- Whiteboard input ----

EditTool* BitmapWnd::FindEditTool() {
    for (size_t i = 0; i < GetChildrenCount(); ++i) {
        if (auto* editor = dynamic_cast<EditTool*>(GetChild(i))) return editor;
    }
    return nullptr;
}

bool BitmapWnd::PreMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT* result, bool* handled) {
    if (!whiteboardMode_ || !doc_ || !IsMouseMessage(msg)) return false;
    const toolkit::CRect rc = GetWindowRect();
    const toolkit::CPoint pt(win::GET_X_LPARAM(lp), win::GET_Y_LPARAM(lp));
    if (msg == win::WM_LBUTTONDOWN && doc_->GetTool() == kTextTool) {
        int left = 0, top = 0, right = 0, bottom = 0;
        doc_->DisplayRect(left, top, right, bottom);
        toolkit::CRect display(left, top, right, bottom);
        display.OffsetRect(rc.left, rc.top);
        // The document never sees this click: inside the board it opens the editor, outside it is an ordinary one.
        if (!display.PtInRect(pt)) return false;
        OpenTextEditor(pt, display);
        *result = 0;
        *handled = false;
        return true;
    }
    win::LPARAM local = lp;
    if (msg == win::WM_MOUSEMOVE || msg == win::WM_LBUTTONDOWN || msg == win::WM_LBUTTONUP) {
        local = win::MAKELPARAM(pt.x - rc.left, pt.y - rc.top);
        if (msg == win::WM_LBUTTONDOWN) SetCapture();
        if (msg == win::WM_LBUTTONUP) ReleaseCapture();
    }
    if (!doc_->OnMouse(msg, wp, local, 0)) {
        // Not the document's: the ordinary message map, with the position as it came.
        return false;
    }
    *result = 0;
    *handled = true;
    return true;
}

void BitmapWnd::OpenTextEditor(toolkit::CPoint pt, const toolkit::CRect& display) {
    EditTool* editor = FindEditTool();
    if (!editor) return;
    if (editor->IsVisible()) {
        editor->End();  // the focus loss commits
        return;
    }
    float scale = doc_->Scale();
    if (scale <= 0) scale = 1.0f;  // no document
    editor->Begin(L"", static_cast<int>(kTextFontSize / scale), kTextColor,
                  toolkit::CRect(pt.x, pt.y, display.right, display.bottom), scale);
    const toolkit::SWND self = GetSwnd();
    const toolkit::SWND editorSwnd = editor->GetSwnd();
    editor->commitHandlers += [self, editorSwnd, scale, pt](const std::string& text) {
        auto* canvas = dynamic_cast<BitmapWnd*>(SWindow::FromSwnd(self));
        auto* tool = dynamic_cast<EditTool*>(SWindow::FromSwnd(editorSwnd));
        if (!canvas || !tool) return;
        const toolkit::CRect rc = canvas->GetWindowRect();
        if (canvas->doc_)
            canvas->doc_->AddText(pt.x - rc.left, pt.y + static_cast<int>(kTextDrop / scale) - rc.top, text);
        tool->SetVisible(false, true);
        tool->commitHandlers.clear();
    };
}

// ---- Floating view ----

void BitmapWnd::OnLButtonDown(unsigned flags, toolkit::CPoint pt) {
    if (floating_ && GetWindowRect().PtInRect(pt)) {
        dragging_ = true;
        lastPoint_ = pt;
    }
    SWindow::OnLButtonDown(flags, pt);
}

void BitmapWnd::OnLButtonUp(unsigned flags, toolkit::CPoint pt) {
    if (floating_) dragging_ = false;
    SWindow::OnLButtonUp(flags, pt);
}

void BitmapWnd::OnMouseMove(unsigned flags, toolkit::CPoint pt) {
    if (floating_ && dragging_) {
        const int dx = pt.x - lastPoint_.x;
        const int dy = pt.y - lastPoint_.y;
        const toolkit::CRect rc = GetWindowRect();
        const toolkit::CRect parent = GetParent() ? GetParent()->GetWindowRect() : rc;
        const int nx = DragAxis(posX_, dx, rc.Width(), parent.Width());
        const int ny = DragAxis(posY_, dy, rc.Height(), parent.Height());
        char pos[64];
        std::snprintf(pos, sizeof(pos), kPosFormat, nx, ny, rc.Width(), rc.Height());
        SWindow::SetAttribute(base::Utf8ToWide(kAttrPos), base::Utf8ToWide(pos), false);
        posX_ = nx;
        posY_ = ny;
        lastPoint_ = pt;
    }
    SWindow::OnMouseMove(flags, pt);
}
