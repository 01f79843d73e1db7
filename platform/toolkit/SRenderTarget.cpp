// Render target over platform/gdi: shapes, pictures, clips, transforms and laid-out text.
#include "toolkit/SRenderTarget.h"

#include <cmath>
#include <mutex>

#include "base/StrUtil.h"
#include "gdi/FontFace.h"
#include "toolkit/SBitmap.h"
#include "toolkit/ToolkitLog.h"

namespace toolkit {

namespace {

// Draws shapes, bitmaps and text on a surface through a gdi canvas, converting toolkit rectangles,
// pens and colours on the way. Text passes from DrawText to LayoutLines, which breaks and shortens
// it using the font that CurrentGdiFont builds on demand, and comes back as lines to be placed one
// by one. If no surface could be made there is no canvas, and drawing calls do nothing. Clips and
// saved states keep their canvas depths on separate stacks. The text log is shared by the targets
// and guarded by one mutex.
std::mutex g_logMutex;
bool g_logText = false;
std::vector<TextDrawRecord> g_textLog;

// RectF holds a position and a size, not two corners: left 10, top 20, right 50, bottom 60 becomes
// 10, 20, 40, 40.
gdi::RectF ToRectF(const CRect& r) {
    return gdi::RectF{static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.Width()),
                      static_cast<float>(r.Height())};
}

gdi::PenStyle ToPen(const PenDesc& p) {
    gdi::PenStyle s;
    s.color = ToArgb(p.color);
    s.width = p.width;
    // A style outside the PS_SOLID to PS_DASHDOTDOT range is drawn solid. The cast needs
    // gdi::DashStyle to number its values as the PS_ constants do.
    s.dash = static_cast<gdi::DashStyle>(p.style >= PS_SOLID && p.style <= PS_DASHDOTDOT ? p.style : PS_SOLID);
    s.cap = p.roundCap ? gdi::LineCap::Round : gdi::LineCap::Flat;
    s.join = p.roundCap ? gdi::LineJoin::Round : gdi::LineJoin::Miter;
    return s;
}

// A line may end after a blank or after a character from 0x2E80 up, where the CJK blocks begin.
bool IsBreakable(wchar_t c) { return c == L' ' || c == L'\t' || c >= 0x2E80; }

const wchar_t kEllipsis[] = L"...";
const char kSurfaceCapped[] = "surface of %dx%d pixels capped to %dx%d";

std::wstring JoinLines(const std::vector<std::wstring>& lines) {
    std::wstring out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += L'\n';
        out += lines[i];
    }
    return out;
}

}  // namespace

gdi::Argb ToArgb(COLORREF c) { return gdi::MakeArgb(GetAValue(c), GetRValue(c), GetGValue(c), GetBValue(c)); }

SRenderTarget::SRenderTarget(int width, int height) {
    const int w = std::clamp(width, 1, kMaxPixelSide);
    // The width is settled first and the height then gets what the pixel area leaves for it.
    // Dividing the area, instead of multiplying the sides, cannot overflow.
    const int h = static_cast<int>(std::min<int64_t>(std::clamp(height, 1, kMaxPixelSide), kMaxPixelArea / w));
    // Compared with the request raised to at least 1, so an empty or negative size becomes 1
    // silently and only real capping is logged.
    if (w != std::max(width, 1) || h != std::max(height, 1)) {
        Log(LogLevel::Warning, base::StrFormat(kSurfaceCapped, width, height, w, h));
    }
    surface_ = gdi::Surface::Create(w, h);
    if (surface_) canvas_ = std::make_unique<gdi::Canvas>(*surface_);
}

SRenderTarget::~SRenderTarget() {
    // The canvas was built on *surface_, so it has to go first.
    canvas_.reset();
    surface_.reset();
}

void SRenderTarget::ClearRect(const CRect& rc) {
    if (!canvas_) return;
    const int depth = canvas_->Save();
    // rc is meant in untransformed surface pixels, whatever transform and clip are active; Restore
    // brings both back afterwards.
    canvas_->ResetTransform();
    canvas_->ResetClip();
    canvas_->ClipRect(ToRectF(rc));
    canvas_->Clear(0);
    canvas_->Restore(depth);
}

CSize SRenderTarget::GetSize() const { return surface_ ? CSize(surface_->Width(), surface_->Height()) : CSize(); }

void SRenderTarget::SelectFont(const FontDesc& font) {
    if (font == font_ && !fontDirty_) return;
    font_ = font;
    // Only marks the change. The gdi font is rebuilt at the next measurement or drawing, so
    // several selections in a row cost one build.
    fontDirty_ = true;
}

const gdi::Font& SRenderTarget::CurrentGdiFont() {
    if (fontDirty_) {
        gdiFont_ = gdi::Font(gdi::FontFace::Default(), font_.size > 0 ? font_.size : 12);
        gdiFont_.bold = font_.bold;
        gdiFont_.italic = font_.italic;
        gdiFont_.underline = font_.underline;
        fontDirty_ = false;
    }
    return gdiFont_;
}

COLORREF SRenderTarget::SetTextColor(COLORREF color) {
    COLORREF old = textColor_;
    textColor_ = color;
    return old;
}

CSize SRenderTarget::MeasureText(const std::wstring& text) {
    if (!canvas_) return {};
    gdi::TextExtent e = canvas_->MeasureText(CurrentGdiFont(), text);
    // Rounded up so that the size covers the text: a width of 10.2 gives 11.
    return CSize(SaturateFloat(std::ceil(e.width)), SaturateFloat(std::ceil(e.height)));
}

std::vector<std::wstring> SRenderTarget::BreakLines(const std::wstring& text, int maxWidth) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    // The `<=` lets an empty text yield one empty line and a closing newline yield another: "a\n"
    // gives "a" and "".
    while (start <= text.size()) {
        size_t nl = text.find(L'\n', start);
        std::wstring para = text.substr(start, nl == std::wstring::npos ? std::wstring::npos : nl - start);
        if (!para.empty() && para.back() == L'\r') para.pop_back();
        // A width of zero or less means no wrapping; LayoutLines passes -1 for that.
        if (maxWidth <= 0 || MeasureText(para).cx <= maxWidth) {
            lines.push_back(para);
        } else {
            // Greedy wrap: break after the last blank or CJK character that still fits, else at any character.
            std::wstring cur;
            size_t lastBreak = std::wstring::npos;
            for (wchar_t c : para) {
                std::wstring next = cur + c;
                // The test for an empty cur puts at least one character on each line, even when
                // maxWidth is narrower than that character.
                if (!cur.empty() && MeasureText(next).cx > maxWidth) {
                    // lastBreak is an index into cur. With cur "ab cd", lastBreak 2 and an
                    // overflowing "e", the line "ab " is stored and cur becomes "cde". If the
                    // break is cur's last character, the whole of cur is stored instead, which
                    // splits at the same place.
                    if (lastBreak != std::wstring::npos && lastBreak + 1 < cur.size()) {
                        lines.push_back(cur.substr(0, lastBreak + 1));
                        cur = cur.substr(lastBreak + 1) + c;
                    } else {
                        lines.push_back(cur);
                        cur = std::wstring(1, c);
                    }
                    // The old index does not fit the new cur. Nothing is lost, as the part carried
                    // over lies behind the last break.
                    lastBreak = std::wstring::npos;
                } else {
                    cur = next;
                }
                // By now c is the last character of cur in either branch, so its index is the size
                // less one.
                if (IsBreakable(c)) lastBreak = cur.size() - 1;
            }
            lines.push_back(cur);
        }
        if (nl == std::wstring::npos) break;
        start = nl + 1;
    }
    return lines;
}

std::wstring SRenderTarget::EllipsizeLine(const std::wstring& line, int maxWidth, bool force) {
    // `force` is for a line with cut text below it: it gets the dots even when it fits by itself.
    if (!force && MeasureText(line).cx <= maxWidth) return line;
    if (force && MeasureText(line + kEllipsis).cx <= maxWidth) return line + kEllipsis;
    // The longest start of the line that still fits with the dots after it.
    size_t lo = 0, hi = line.size();
    while (lo < hi) {
        // Rounded up so that the search ends: with lo 0 and hi 1, mid is 1, while rounding down
        // would give 0 and leave lo where it was.
        size_t mid = (lo + hi + 1) / 2;
        if (MeasureText(line.substr(0, mid) + kEllipsis).cx <= maxWidth) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    // With lo 0 only the dots remain, and they are returned even if they are wider than maxWidth.
    return line.substr(0, lo) + kEllipsis;
}

std::vector<std::wstring> SRenderTarget::LayoutLines(const std::wstring& text, const CRect& rc, unsigned format) {
    bool single = (format & DT_SINGLELINE) != 0;
    // DT_SINGLELINE overrides DT_WORDBREAK.
    bool wrap = !single && (format & DT_WORDBREAK);
    std::vector<std::wstring> lines;
    if (single) {
        std::wstring one = text;
        for (wchar_t& c : one) {
            // Replaced one for one, so a "\r\n" pair becomes two blanks.
            if (c == L'\n' || c == L'\r') c = L' ';
        }
        lines.push_back(one);
    } else {
        lines = BreakLines(text, wrap ? rc.Width() : -1);
    }
    if (!(format & DT_END_ELLIPSIS) || rc.Width() <= 0) return lines;
    // End ellipsis: lines below the rectangle are cut off and the last shown line ends in dots; every line wider
    // than the rectangle is cut to fit with dots.
    bool cut = false;
    int lineH = SaturateFloat(std::ceil(CurrentGdiFont().LineHeight()));
    if (!single && lineH > 0 && rc.Height() > 0) {
        // Only whole lines count, but at least one is kept: height 50 with lines of 20 gives 2,
        // and height 10 gives 0, raised to 1.
        size_t fit = std::max<size_t>(1, static_cast<size_t>(rc.Height() / lineH));
        if (lines.size() > fit) {
            lines.resize(fit);
            cut = true;
        }
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        // Only the last line kept after a cut is forced to end in dots; the others get them when
        // too wide.
        lines[i] = EllipsizeLine(lines[i], rc.Width(), cut && i + 1 == lines.size());
    }
    return lines;
}

void SRenderTarget::DrawText(const std::wstring& text, CRect* rc, unsigned format) {
    if (!canvas_ || !rc) return;
    const gdi::Font& font = CurrentGdiFont();
    // Wrapping uses the width rc has on entry, so a caller that combines DT_CALCRECT with
    // DT_WORDBREAK has to set that width first.
    std::vector<std::wstring> lines = LayoutLines(text, *rc, format);
    int lineH = SaturateFloat(std::ceil(font.LineHeight()));
    int width = 0;
    for (const auto& l : lines) width = std::max(width, MeasureText(l).cx);
    int height = SaturateInt(int64_t{lineH} * static_cast<int64_t>(lines.size()));
    // Measuring only: left and top stay, right and bottom are moved to enclose the lines, and
    // nothing is drawn or logged.
    if (format & DT_CALCRECT) {
        rc->right = SaturateInt(int64_t{rc->left} + width);
        rc->bottom = SaturateInt(int64_t{rc->top} + height);
        return;
    }
    int64_t top = rc->top;
    // A text taller than the rectangle sticks out on both sides: top 0, bottom 20 and height 30
    // give a top of -5. DT_BOTTOM is tested later and so wins over DT_VCENTER.
    if (format & DT_VCENTER) top = rc->top + (int64_t{rc->bottom} - rc->top - height) / 2;
    if (format & DT_BOTTOM) top = int64_t{rc->bottom} - height;
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        if (g_logText) {
            // Where the lines go: each aligned in the rectangle's width, one below the other from `top`.
            int64_t left = rc->left, right = rc->left;
            for (size_t i = 0; i < lines.size(); ++i) {
                const int w = MeasureText(lines[i]).cx;
                int64_t x = rc->left;
                if (format & DT_CENTER) x = rc->left + (int64_t{rc->Width()} - w) / 2;
                if (format & DT_RIGHT) x = int64_t{rc->right} - w;
                left = i == 0 ? x : std::min(left, x);
                right = i == 0 ? x + w : std::max(right, x + w);
            }
            const CRect drawn(SaturateInt(left), SaturateInt(top), SaturateInt(right), SaturateInt(top + height));
            // The positions are logged as computed from rc, without the canvas transform.
            g_textLog.push_back({text, *rc, textColor_, JoinLines(lines), drawn});
        }
    }
    gdi::HAlign h = (format & DT_CENTER)  ? gdi::HAlign::Center
                    : (format & DT_RIGHT) ? gdi::HAlign::Right
                                          : gdi::HAlign::Left;
    gdi::Argb color = ToArgb(textColor_);
    for (size_t i = 0; i < lines.size(); ++i) {
        gdi::RectF box{static_cast<float>(rc->left), static_cast<float>(top + static_cast<int64_t>(i) * lineH),
                       static_cast<float>(rc->Width()), static_cast<float>(lineH)};
        canvas_->DrawTextInRect(font, lines[i], box, color, h, gdi::VAlign::Top, false);
    }
}

void SRenderTarget::FillSolidRect(const CRect& rc, COLORREF color) {
    if (canvas_) canvas_->FillRect(ToRectF(rc), ToArgb(color));
}

void SRenderTarget::DrawRectangle(const CRect& rc, const PenDesc& pen) {
    if (canvas_) canvas_->StrokeRect(ToRectF(rc), ToPen(pen));
}

void SRenderTarget::DrawLine(CPoint a, CPoint b, const PenDesc& pen) {
    if (canvas_) {
        canvas_->StrokeLine(gdi::PointF{static_cast<float>(a.x), static_cast<float>(a.y)},
                            gdi::PointF{static_cast<float>(b.x), static_cast<float>(b.y)}, ToPen(pen));
    }
}

void SRenderTarget::DrawEllipse(const CRect& rc, const PenDesc& pen) {
    if (canvas_) canvas_->StrokeEllipse(ToRectF(rc), ToPen(pen));
}

void SRenderTarget::FillEllipse(const CRect& rc, COLORREF color) {
    if (canvas_) canvas_->FillEllipse(ToRectF(rc), ToArgb(color));
}

void SRenderTarget::DrawArc(const CRect& rc, float startAngle, float sweepAngle, const PenDesc& pen) {
    if (canvas_) canvas_->StrokeArc(ToRectF(rc), startAngle, sweepAngle, ToPen(pen));
}

void SRenderTarget::FillPie(const CRect& rc, float startAngle, float sweepAngle, COLORREF color) {
    if (canvas_) canvas_->FillPie(ToRectF(rc), startAngle, sweepAngle, ToArgb(color));
}

void SRenderTarget::DrawPath(const gdi::Path& path, const PenDesc& pen) {
    if (canvas_) canvas_->StrokePath(path, ToPen(pen));
}

void SRenderTarget::FillPath(const gdi::Path& path, COLORREF color) {
    if (canvas_) canvas_->FillPath(path, ToArgb(color));
}

void SRenderTarget::FillRoundRect(const CRect& rc, int radius, COLORREF color) {
    if (!canvas_) return;
    // Held to half the shorter side so that opposite corners do not overlap: a 10 by 40 rectangle
    // with radius 8 gets 5. At zero or below it is filled with square corners.
    float r = static_cast<float>(std::min({radius, rc.Width() / 2, rc.Height() / 2}));
    if (r <= 0) {
        FillSolidRect(rc, color);
        return;
    }
    float l = rc.left, t = rc.top, rr = rc.right, b = rc.bottom, d = 2 * r;
    gdi::Path p;
    // The arcs run clockwise from the top left corner, each in a box of twice the radius. One ends
    // on the same side of the rectangle on which the next begins, so changing the order would make
    // the outline cross itself.
    p.ArcTo(gdi::RectF{l, t, d, d}, 180, 90);
    p.ArcTo(gdi::RectF{rr - d, t, d, d}, 270, 90);
    p.ArcTo(gdi::RectF{rr - d, b - d, d, d}, 0, 90);
    p.ArcTo(gdi::RectF{l, b - d, d, d}, 90, 90);
    p.Close();
    canvas_->FillPath(p, ToArgb(color));
}

void SRenderTarget::DrawBitmap(const CRect& dest, const IBitmap* bmp, const CRect& src, uint8_t alpha,
                               ExpandMode mode) {
    if (!canvas_ || !bmp || dest.IsRectEmpty() || src.IsRectEmpty()) return;
    const auto* sb = dynamic_cast<const SBitmap*>(bmp);
    std::unique_ptr<gdi::Surface> tmp;
    const gdi::Surface* surface = sb ? sb->GetSurface() : nullptr;
    if (!surface) {
        // A bitmap without a gdi surface is converted from its pixel bits, at four bytes a pixel.
        // tmp is declared outside this block because the surface has to last until the drawing
        // below is done.
        tmp = gdi::Surface::FromStraightBgra(bmp->GetPixelBits(), bmp->Width(), bmp->Height(), bmp->Width() * 4);
        surface = tmp.get();
    }
    if (!surface) return;
    if (mode == ExpandMode::Tile) {
        // Only the tiles that meet the clip box are drawn; positions are 64-bit, so no step wraps around.
        CRect clip;
        GetClipBox(&clip);
        const CRect shown = dest.Intersect(clip);
        if (shown.IsRectEmpty()) return;
        const int64_t stepX = src.Width();
        const int64_t stepY = src.Height();
        // Steps back to the start of the tile that holds the clip's left edge, keeping the pattern
        // anchored at dest: left 0, tile width 10 and shown.left 25 give 20. src is not empty
        // here, so the steps are not zero.
        const int64_t firstX = dest.left + (int64_t{shown.left} - dest.left) / stepX * stepX;
        const int64_t firstY = dest.top + (int64_t{shown.top} - dest.top) / stepY * stepY;
        int depth = canvas_->Save();
        // The outer tiles can reach past the shown part, and this clip trims them.
        canvas_->ClipRect(ToRectF(shown));
        for (int64_t y = firstY; y < shown.bottom; y += stepY) {
            for (int64_t x = firstX; x < shown.right; x += stepX) {
                const gdi::RectF tile{static_cast<float>(x), static_cast<float>(y), static_cast<float>(stepX),
                                      static_cast<float>(stepY)};
                canvas_->DrawSurface(*surface, ToRectF(src), tile, alpha, gdi::Filter::Good);
            }
        }
        canvas_->Restore(depth);
        return;
    }
    canvas_->DrawSurface(*surface, ToRectF(src), ToRectF(dest), alpha, gdi::Filter::Good);
}

void SRenderTarget::PushClipRect(const CRect& rc) {
    if (!canvas_) return;
    // These depths and those of Save refer to the same canvas, so PushClipRect/PopClip and
    // Save/Restore pairs have to nest properly.
    clipDepths_.push_back(canvas_->Save());
    canvas_->ClipRect(ToRectF(rc));
}

void SRenderTarget::PopClip() {
    // A pop without a matching push is ignored.
    if (!canvas_ || clipDepths_.empty()) return;
    canvas_->Restore(clipDepths_.back());
    clipDepths_.pop_back();
}

void SRenderTarget::GetClipBox(CRect* rc) const {
    if (!canvas_) {
        *rc = CRect();
        return;
    }
    gdi::RectF r = canvas_->ClipBox();
    *rc = CRect(SaturateFloat(std::floor(r.x)), SaturateFloat(std::floor(r.y)),
                SaturateFloat(std::ceil(static_cast<double>(r.x) + r.width)),
                SaturateFloat(std::ceil(static_cast<double>(r.y) + r.height)));
}

void SRenderTarget::Save() {
    if (canvas_) saveDepths_.push_back(canvas_->Save());
}

void SRenderTarget::Restore() {
    if (!canvas_ || saveDepths_.empty()) return;
    canvas_->Restore(saveDepths_.back());
    saveDepths_.pop_back();
}

void SRenderTarget::Translate(float dx, float dy) {
    if (canvas_) canvas_->Translate(dx, dy);
}

void SRenderTarget::Rotate(float degrees) {
    if (canvas_) canvas_->Rotate(degrees);
}

std::shared_ptr<IBitmap> SRenderTarget::Snapshot() {
    if (!surface_) return nullptr;
    auto bmp = std::make_shared<SBitmap>();
    bmp->InitFromSurface(*surface_);
    return bmp;
}

void SRenderTarget::SetTextLogging(bool on) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    // Switching logging off keeps the records; ClearTextLog removes them.
    g_logText = on;
}

std::vector<TextDrawRecord> SRenderTarget::TextLog() {
    std::lock_guard<std::mutex> lock(g_logMutex);
    // Answers a copy made under the lock, so the caller can read it while other drawing adds
    // records.
    return g_textLog;
}

void SRenderTarget::ClearTextLog() {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_textLog.clear();
}

}  // namespace toolkit
