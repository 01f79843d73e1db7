// GDI+ Graphics on a Bitmap: pictures, rectangles, ellipses, line paths, polygons and single-line text, with saved
// states and smoothing. Pixel centres lie on whole coordinates, as in GDI+: shapes are drawn half a pixel further
// than cairo would place them, while pictures are copied at whole pixels (a same-size DrawImage at (0, 0) copies
// exactly). Errors are kept as the last status.
//
// Not provided: transforms, clipping, string formats, hatches, metafiles, HDC graphics.
//
// Threads: one thread at a time; the image must outlive the graphics.
#pragma once

#include <memory>

#include "gdi/Canvas.h"
#include "gdi/GdiplusBrush.h"
#include "gdi/GdiplusFont.h"
#include "gdi/GdiplusGraphicsPath.h"
#include "gdi/GdiplusImage.h"
#include "gdi/GdiplusPen.h"
#include "gdi/GdiplusTypes.h"

namespace Gdiplus {

class Graphics {
public:
    explicit Graphics(Image* image);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    static Graphics* FromImage(Image* image) { return new Graphics(image); }

    Status GetLastStatus() const;

    Status DrawImage(Image* image, const Rect& dst);
    Status DrawImage(Image* image, const RectF& dst);
    Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
    Status DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height);
    // At the image's own size.
    Status DrawImage(Image* image, INT x, INT y);
    Status DrawImage(Image* image, REAL x, REAL y);

    Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
    Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
    Status FillRectangle(const Brush* brush, const Rect& rect);
    Status FillRectangle(const Brush* brush, const RectF& rect);
    Status DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height);
    Status DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
    Status FillEllipse(const Brush* brush, INT x, INT y, INT width, INT height);
    Status FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
    Status DrawEllipse(const Pen* pen, INT x, INT y, INT width, INT height);
    Status DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
    Status DrawPath(const Pen* pen, const GraphicsPath* path);
    Status FillPolygon(const Brush* brush, const Point* points, INT count, FillMode fillMode = FillModeAlternate);
    Status FillPolygon(const Brush* brush, const PointF* points, INT count, FillMode fillMode = FillModeAlternate);
    // One line whose top-left corner is at the layout rectangle's origin; a zero-size rectangle neither wraps nor
    // clips. `length` -1 means up to the terminating zero.
    Status DrawString(const WCHAR* string, INT length, const Font* font, const RectF& layoutRect,
                      const StringFormat* format, const Brush* brush);
    Status DrawString(const WCHAR* string, INT length, const Font* font, const PointF& origin, const Brush* brush);

    // Sets every pixel to the colour, without blending.
    Status Clear(const Color& color);

    GraphicsState Save();
    Status Restore(GraphicsState state);
    Status SetSmoothingMode(SmoothingMode mode);
    SmoothingMode GetSmoothingMode() const { return smoothing_; }

private:
    Status Fail(Status s) const { return lastStatus_ = s; }
    bool Ready() const { return canvas_ != nullptr; }

    std::unique_ptr<gdi::Canvas> canvas_;
    SmoothingMode smoothing_ = SmoothingModeDefault;
    mutable Status lastStatus_ = Ok;
};

}  // namespace Gdiplus
