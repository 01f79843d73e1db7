// GDI+ Graphics over the layer's canvas.
#include "gdi/GdiplusGraphics.h"

#include <cwchar>
#include <vector>

namespace Gdiplus {

namespace {
// Checks arguments, converts GDI+ values to the layer's own and hands the drawing to one canvas
// over the image's surface. Integer and rectangle overloads funnel into the REAL ones, which do
// the work. The canvas exists only if construction succeeded, and Ready tests for it before
// drawing. Failures are stored in lastStatus_ until GetLastStatus reads them. This constant
// becomes the canvas's shape offset, so a coordinate of 3 corresponds to 3.5 in cairo.
constexpr float kPixelCentre = 0.5f;  // GDI+ pixel centres lie on whole coordinates, cairo's on halves
}

Graphics::Graphics(Image* image) {
    if (!image || !image->GetSurface()) {
        lastStatus_ = InvalidParameter;
        return;
    }
    // The canvas draws on the image's own surface, so results appear in the image without a copy
    // back.
    canvas_ = std::make_unique<gdi::Canvas>(*image->GetSurface());
    canvas_->SetShapeOffset(kPixelCentre);
    // Matches the initial smoothing_ value, SmoothingModeDefault, which SetSmoothingMode also maps
    // to no antialiasing.
    canvas_->SetAntialias(false);
}

Graphics::~Graphics() = default;

// Reading clears the error only when there is a canvas; a graphics whose construction failed
// reports InvalidParameter on every call. Successful drawing does not clear an earlier error, and
// a newer failure replaces it.
Status Graphics::GetLastStatus() const {
    Status s = lastStatus_;
    if (canvas_) lastStatus_ = Ok;
    return s;
}

Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height) {
    if (!Ready() || !image) return Fail(InvalidParameter);
    gdi::Surface* src = image->GetSurface();
    if (!src) return Fail(InvalidParameter);
    if (width <= 0 || height <= 0) return Fail(InvalidParameter);
    // At the same size each source pixel has one target pixel, so Nearest avoids needless
    // blending. A 64 x 64 picture drawn at 64 x 64 takes this path; at 128 x 64 it is resampled
    // with Good.
    const bool sameSize = width == static_cast<REAL>(src->Width()) && height == static_cast<REAL>(src->Height());
    canvas_->DrawSurface(*src, {0, 0, static_cast<float>(src->Width()), static_cast<float>(src->Height())},
                         {x, y, width, height}, 255, sameSize ? gdi::Filter::Nearest : gdi::Filter::Good);
    return Ok;
}

Status Graphics::DrawImage(Image* image, const Rect& dst) {
    return DrawImage(image, static_cast<REAL>(dst.X), static_cast<REAL>(dst.Y), static_cast<REAL>(dst.Width),
                     static_cast<REAL>(dst.Height));
}

Status Graphics::DrawImage(Image* image, const RectF& dst) {
    return DrawImage(image, dst.X, dst.Y, dst.Width, dst.Height);
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
    return DrawImage(image, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                     static_cast<REAL>(height));
}

Status Graphics::DrawImage(Image* image, REAL x, REAL y) {
    // The surface is needed here for its size, so it is checked before the forwarded call makes
    // its own checks.
    if (!Ready() || !image || !image->GetSurface()) return Fail(InvalidParameter);
    gdi::Surface* src = image->GetSurface();
    return DrawImage(image, x, y, static_cast<REAL>(src->Width()), static_cast<REAL>(src->Height()));
}

Status Graphics::DrawImage(Image* image, INT x, INT y) {
    return DrawImage(image, static_cast<REAL>(x), static_cast<REAL>(y));
}

Status Graphics::FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
    if (!Ready() || !brush) return Fail(InvalidParameter);
    canvas_->FillRect({x, y, width, height}, brush->FillColor());
    return Ok;
}

Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height) {
    return FillRectangle(brush, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                         static_cast<REAL>(height));
}

Status Graphics::FillRectangle(const Brush* brush, const Rect& r) {
    // The integer members select the INT overload, which converts them to REAL.
    return FillRectangle(brush, r.X, r.Y, r.Width, r.Height);
}

Status Graphics::FillRectangle(const Brush* brush, const RectF& r) {
    return FillRectangle(brush, r.X, r.Y, r.Width, r.Height);
}

Status Graphics::DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height) {
    if (!Ready() || !pen) return Fail(InvalidParameter);
    canvas_->StrokeRect({x, y, width, height}, pen->Style());
    return Ok;
}

Status Graphics::DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height) {
    return DrawRectangle(pen, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                         static_cast<REAL>(height));
}

Status Graphics::FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
    if (!Ready() || !brush) return Fail(InvalidParameter);
    canvas_->FillEllipse({x, y, width, height}, brush->FillColor());
    return Ok;
}

Status Graphics::FillEllipse(const Brush* brush, INT x, INT y, INT width, INT height) {
    return FillEllipse(brush, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                       static_cast<REAL>(height));
}

Status Graphics::DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height) {
    if (!Ready() || !pen) return Fail(InvalidParameter);
    canvas_->StrokeEllipse({x, y, width, height}, pen->Style());
    return Ok;
}

Status Graphics::DrawEllipse(const Pen* pen, INT x, INT y, INT width, INT height) {
    return DrawEllipse(pen, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                       static_cast<REAL>(height));
}

Status Graphics::DrawPath(const Pen* pen, const GraphicsPath* path) {
    if (!Ready() || !pen || !path) return Fail(InvalidParameter);
    // Figures are stroked one by one, so no line links the end of one to the start of the next. A
    // path without figures draws nothing and still returns Ok.
    for (const auto& figure : path->Figures()) canvas_->StrokePolyline(figure.points, figure.closed, pen->Style());
    return Ok;
}

Status Graphics::FillPolygon(const Brush* brush, const PointF* points, INT count, FillMode fillMode) {
    if (!Ready() || !brush || !points || count < 3) return Fail(InvalidParameter);
    std::vector<gdi::PointF> pts;
    pts.reserve(static_cast<size_t>(count));
    for (INT i = 0; i < count; ++i) pts.push_back({points[i].X, points[i].Y});
    // The flag is true for the alternate rule: a self-crossing five-pointed star keeps an empty
    // centre, whereas winding fills it.
    canvas_->FillPolygon(pts, brush->FillColor(), fillMode == FillModeAlternate);
    return Ok;
}

Status Graphics::FillPolygon(const Brush* brush, const Point* points, INT count, FillMode fillMode) {
    // The points are read here, before the REAL overload runs, so null and short arrays must be
    // refused first. That overload checks the brush and the canvas.
    if (!points || count < 3) return Fail(InvalidParameter);
    std::vector<PointF> pts;
    pts.reserve(static_cast<size_t>(count));
    for (INT i = 0; i < count; ++i) pts.emplace_back(static_cast<REAL>(points[i].X), static_cast<REAL>(points[i].Y));
    return FillPolygon(brush, pts.data(), count, fillMode);
}

Status Graphics::DrawString(const WCHAR* string, INT length, const Font* font, const RectF& layoutRect,
                            const StringFormat*, const Brush* brush) {
    if (!Ready() || !string || !font || !brush || !font->IsAvailable()) return Fail(InvalidParameter);
    // Any negative length means a zero-terminated string. Otherwise the caller's count is taken as
    // given, so that many characters must be readable.
    const size_t n = length < 0 ? std::wcslen(string) : static_cast<size_t>(length);
    std::wstring_view text(string, n);
    const gdi::RectF box{layoutRect.X, layoutRect.Y, layoutRect.Width, layoutRect.Height};
    // One side of zero or less is enough to choose plain drawing from the corner; the PointF
    // overload relies on this by passing a 0 x 0 box.
    if (box.width <= 0 || box.height <= 0) {
        canvas_->DrawText(font->LayerFont(), text, box.x, box.y, brush->FillColor());
    } else {
        canvas_->DrawTextInRect(font->LayerFont(), text, box, brush->FillColor(), gdi::HAlign::Left, gdi::VAlign::Top,
                                true);
    }
    return Ok;
}

Status Graphics::DrawString(const WCHAR* string, INT length, const Font* font, const PointF& origin,
                            const Brush* brush) {
    return DrawString(string, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, brush);
}

Status Graphics::Clear(const Color& color) {
    if (!Ready()) return Fail(InvalidParameter);
    canvas_->Clear(color.GetValue());
    return Ok;
}

GraphicsState Graphics::Save() {
    if (!Ready()) {
        Fail(InvalidParameter);
        return 0;
    }
    // Shifted by one so that 0 can mean failure: canvas state 0 is handed out as 1, and Restore
    // subtracts the one again.
    return static_cast<GraphicsState>(canvas_->Save() + 1);
}

Status Graphics::Restore(GraphicsState state) {
    if (!Ready() || state == 0) return Fail(InvalidParameter);
    canvas_->Restore(static_cast<int>(state) - 1);
    // The mode is derived from the canvas's antialias switch, so a saved HighQuality is reported
    // as AntiAlias after a restore.
    smoothing_ = canvas_->Antialias() ? SmoothingModeAntiAlias : SmoothingModeDefault;
    return Ok;
}

Status Graphics::SetSmoothingMode(SmoothingMode mode) {
    if (!Ready()) return Fail(InvalidParameter);
    // Refused before anything is stored, so the previous mode stays in force.
    if (mode == SmoothingModeInvalid) return Fail(InvalidParameter);
    smoothing_ = mode;
    canvas_->SetAntialias(mode == SmoothingModeHighQuality || mode == SmoothingModeAntiAlias);
    return Ok;
}

}  // namespace Gdiplus
