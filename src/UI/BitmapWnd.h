// "bitmapwnd": the video canvas of the live room's views. It keeps a 32-bit picture of its own size, draws each
// incoming frame into it by a fixed rule (the whole frame with bars, or cut to fill when cropping) inside a content
// area that may keep an aspect ratio, fills what the frame does not cover with the empty colour, and paints it.
//
// Threads: UI thread only (frames reach it after the controller moved them there).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "toolkit/SBitmap.h"
#include "toolkit/SWindow.h"

class BitmapWnd : public toolkit::SWindow {
    TK_CLASS_NAME(BitmapWnd, toolkit::SWindow, "bitmapwnd")
public:
    // The empty colour of every canvas (0xAARRGGBB).
    static constexpr uint32_t kBackground = 0xFF222324;

    toolkit::HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    void OnSize(unsigned type, toolkit::CSize size) override;
    void OnPaint(toolkit::IRenderTarget* rt) override;

    // Keeps the content area at ratioW:ratioH when `fixedRatio`; `cropMode` cuts frames to fill it instead of
    // fitting them with bars. Sizes the canvas to the control.
    void Init(bool fixedRatio, bool cropMode, int ratioW, int ratioH);
    // The size of the frames that follow; a size with a zero is refused.
    void ResizeSrc(int width, int height);
    // Draws one frame of the source size (32-bit, top-down, rows of width x 4 bytes). Nothing while the control is
    // hidden, without a source size or without a canvas.
    void DrawBits(const uint8_t* pixels);
    // Fills the whole canvas with `argb`.
    void Clear(uint32_t argb);

    int GetSrcWidth() const { return srcWidth_; }
    int GetSrcHeight() const { return srcHeight_; }
    toolkit::CSize GetViewSize() const { return {viewWidth_, viewHeight_}; }
    // The canvas pixel at (x, y) as 0xAARRGGBB; 0 outside the canvas.
    uint32_t CanvasPixel(int x, int y) const;
    bool IsFloating() const { return floating_; }
    bool IsInputEnabled() const { return whiteboardMode_; }
    // Takes the whiteboard's mouse input (true) or only shows frames.
    void EnableInput(bool enable) { whiteboardMode_ = enable; }
    // Where frames go, in canvas pixels: the frame part drawn, its place and the two bars.
    toolkit::CRect GetSrcRect() const { return srcRect_; }
    toolkit::CRect GetDstRect() const { return dstRect_; }

private:
    void ResizeCanvas(int width, int height);
    void Layout();
    void Fill(const toolkit::CRect& rc, uint32_t argb);

    bool whiteboardMode_ = false;
    bool fixedRatio_ = false;
    bool cropMode_ = false;
    int ratioW_ = 4;
    int ratioH_ = 3;
    int srcWidth_ = 0;
    int srcHeight_ = 0;
    int viewWidth_ = -1;
    int viewHeight_ = -1;
    int contentWidth_ = 0;
    int contentHeight_ = 0;
    toolkit::CRect srcRect_;
    toolkit::CRect dstRect_;
    toolkit::CRect bar1_;
    toolkit::CRect bar2_;
    toolkit::CRect spareRect_;
    bool floating_ = false;
    std::shared_ptr<toolkit::SBitmap> canvas_;
};
