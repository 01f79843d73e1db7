// "bitmapwnd": the canvas of the live room's views. It keeps a 32-bit picture of its own size, draws each incoming
// video frame or whiteboard page into it by a fixed rule (the whole frame with bars, or cut to fill when cropping)
// inside a content area that may keep an aspect ratio, fills what the frame does not cover with the empty colour,
// and paints it. In whiteboard mode it hands the mouse to the whiteboard document and opens the child "edit.tool"
// for the text tool. With "float" set it can be dragged inside its parent and anchors to the nearer edge.
//
// Threads: UI thread (frames and pages reach it after the controller moved them there). The canvas is guarded by
// its own lock, which drawing, clearing, resizing and painting take.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "toolkit/SBitmap.h"
#include "toolkit/SWindow.h"

class EditTool;
namespace VKLiveWbss {
class IDoc;
}  // namespace VKLiveWbss

class BitmapWnd : public toolkit::SWindow {
    TK_CLASS_NAME(BitmapWnd, toolkit::SWindow, "bitmapwnd")
public:
    // The empty colour of every canvas (0xAARRGGBB).
    static constexpr uint32_t kBackground = 0xFF222324;
    // The whiteboard's text tool, and where a floating view starts.
    static constexpr int kTextTool = 6;
    static constexpr int kFloatStartX = -252;
    static constexpr int kFloatStartY = 60;

    BitmapWnd();

    toolkit::HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    void OnSize(unsigned type, toolkit::CSize size) override;
    void OnPaint(toolkit::IRenderTarget* rt) override;
    bool PreMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT* result, bool* handled) override;
    void OnLButtonDown(unsigned flags, toolkit::CPoint pt) override;
    void OnLButtonUp(unsigned flags, toolkit::CPoint pt) override;
    void OnMouseMove(unsigned flags, toolkit::CPoint pt) override;

    // Keeps the content area at ratioW:ratioH when `fixedRatio`; `cropMode` cuts frames to fill it instead of
    // fitting them with bars. Sizes the canvas to the control.
    void Init(bool fixedRatio, bool cropMode, int ratioW, int ratioH);
    // The size of the frames that follow; a size with a zero is refused.
    void ResizeSrc(int width, int height);
    // Draws one frame of the source size (32-bit, top-down, rows of width x 4 bytes). Nothing while the control is
    // hidden, without a source size or without a canvas.
    void DrawBits(const uint8_t* pixels);
    // Draws one whiteboard page of `width` x `height` (32-bit B, G, R, A, rows top-down) with the box filter: the
    // canvas is filled with the empty colour first and stays opaque. Nothing for null pixels.
    void SetFrame(int width, int height, const void* pixels);
    // Fills the whole canvas with `argb`.
    void Clear(uint32_t argb);
    // The largest 16:9 rectangle centred in the control's window rectangle.
    virtual toolkit::CRect Largest16By9Rect() const;

    int GetSrcWidth() const { return srcWidth_; }
    int GetSrcHeight() const { return srcHeight_; }
    toolkit::CSize GetViewSize() const { return {viewWidth_, viewHeight_}; }
    // The canvas pixel at (x, y) as 0xAARRGGBB; 0 outside the canvas.
    uint32_t CanvasPixel(int x, int y) const;
    // Whiteboard pages drawn so far.
    int GetPagesDrawn() const { return pagesDrawn_; }
    // Writes the canvas as a PNG file.
    bool SaveCanvasPng(const std::string& path) const;
    bool IsFloating() const { return floating_; }
    bool IsInputEnabled() const { return whiteboardMode_; }
    // Clears the canvas, takes the whiteboard's mouse input (true) or only shows frames, and hides the text editor.
    void EnableInput(bool enable);
    // The whiteboard document the input goes to (the library's instance unless a test gives another).
    void SetDoc(VKLiveWbss::IDoc* doc) { doc_ = doc; }
    // A floating view's "pos" origin (negative: from the parent's right or bottom edge).
    int GetPosX() const { return posX_; }
    int GetPosY() const { return posY_; }
    // Where frames go, in canvas pixels: the frame part drawn, its place and the two bars.
    toolkit::CRect GetSrcRect() const { return srcRect_; }
    toolkit::CRect GetDstRect() const { return dstRect_; }

private:
    void ResizeCanvas(int width, int height);
    void Layout();
    // Callers hold frameMutex_.
    void Fill(const toolkit::CRect& rc, uint32_t argb);
    void ClearLocked(uint32_t argb);
    // The text tool at the click `pt` (host coordinates) inside the board's display rectangle `display` (host).
    void OpenTextEditor(toolkit::CPoint pt, const toolkit::CRect& display);
    EditTool* FindEditTool();

    mutable std::mutex frameMutex_;
    VKLiveWbss::IDoc* doc_ = nullptr;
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
    bool dragging_ = false;
    int pagesDrawn_ = 0;
    toolkit::CPoint lastPoint_;
    int posX_ = kFloatStartX;
    int posY_ = kFloatStartY;
    std::shared_ptr<toolkit::SBitmap> canvas_;
};
