// The layer's render target: a cairo image surface drawn through platform/gdi's canvas, with the toolkit's text
// layout (alignment, vertical centre, single line, word wrap) on top. A test switch records every text draw.
// UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gdi/Canvas.h"
#include "gdi/Surface.h"
#include "toolkit/IRenderTarget.h"

namespace toolkit {

// One recorded text draw (test switch).
struct TextDrawRecord {
    std::wstring text;  // as given
    CRect rect;
    COLORREF color;
    std::wstring shown;  // as drawn: its lines joined by '\n', cut with "..." under DT_END_ELLIPSIS
    CRect drawn;         // the box its lines take as laid out (aligned in `rect`), before any clip
};

class SRenderTarget : public IRenderTarget {
public:
    SRenderTarget(int width, int height);
    ~SRenderTarget() override;

    bool IsValid() const { return surface_ != nullptr; }
    // The image surface drawn on (null when the target is invalid).
    gdi::Surface* GetSurface() const { return surface_.get(); }
    // Makes `rc` transparent (no blending, whatever the clip), so that part can be painted afresh.
    void ClearRect(const CRect& rc);

    CSize GetSize() const override;
    void SelectFont(const FontDesc& font) override;
    FontDesc GetCurrentFont() const override { return font_; }
    COLORREF SetTextColor(COLORREF color) override;
    COLORREF GetTextColor() const override { return textColor_; }
    CSize MeasureText(const std::wstring& text) override;
    void DrawText(const std::wstring& text, CRect* rc, unsigned format) override;
    void FillSolidRect(const CRect& rc, COLORREF color) override;
    void DrawRectangle(const CRect& rc, const PenDesc& pen) override;
    void DrawLine(CPoint a, CPoint b, const PenDesc& pen) override;
    void DrawEllipse(const CRect& rc, const PenDesc& pen) override;
    void FillEllipse(const CRect& rc, COLORREF color) override;
    void DrawArc(const CRect& rc, float startAngle, float sweepAngle, const PenDesc& pen) override;
    void FillPie(const CRect& rc, float startAngle, float sweepAngle, COLORREF color) override;
    void DrawPath(const gdi::Path& path, const PenDesc& pen) override;
    void FillPath(const gdi::Path& path, COLORREF color) override;
    void FillRoundRect(const CRect& rc, int radius, COLORREF color) override;
    void DrawBitmap(const CRect& dest, const IBitmap* bmp, const CRect& src, uint8_t alpha = 255,
                    ExpandMode mode = ExpandMode::Stretch) override;
    void PushClipRect(const CRect& rc) override;
    void PopClip() override;
    void GetClipBox(CRect* rc) const override;
    void Save() override;
    void Restore() override;
    void Translate(float dx, float dy) override;
    void Rotate(float degrees) override;
    std::shared_ptr<IBitmap> Snapshot() override;

    // Test switch: while on, every DrawText (not DT_CALCRECT) of every render target is recorded.
    static void SetTextLogging(bool on);
    static std::vector<TextDrawRecord> TextLog();
    static void ClearTextLog();

    // Breaks text into lines for a width (-1: only at line breaks).
    std::vector<std::wstring> BreakLines(const std::wstring& text, int maxWidth);
    // The lines DrawText shows in `rc` for `format` (single line, word breaks, end ellipsis).
    std::vector<std::wstring> LayoutLines(const std::wstring& text, const CRect& rc, unsigned format);
    // The line cut to `maxWidth` with "..." at its end when it is wider (always with dots when `force`).
    std::wstring EllipsizeLine(const std::wstring& line, int maxWidth, bool force = false);

private:
    const gdi::Font& CurrentGdiFont();

    std::unique_ptr<gdi::Surface> surface_;
    std::unique_ptr<gdi::Canvas> canvas_;
    FontDesc font_;
    gdi::Font gdiFont_;
    bool fontDirty_ = true;
    COLORREF textColor_ = RGBA(0, 0, 0, 255);
    std::vector<int> clipDepths_;
    std::vector<int> saveDepths_;
};

// COLORREF (red lowest, alpha highest) to platform/gdi's 0xAARRGGBB.
gdi::Argb ToArgb(COLORREF c);

}  // namespace toolkit
