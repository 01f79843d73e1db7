// Drawing on a Surface through cairo: fills, outlines with pens (width, dash styles 0-4, caps, joins), ellipses,
// arcs, pies, polygons and paths, scaled picture draws with constant alpha, single-line text with alignment, clips and
// transforms. The GDI+ stand-in and the toolkit's render target both draw through it.
//
// Coordinates: by default user space is cairo's, where pixel centres lie at half coordinates. SetShapeOffset(0.5)
// moves shapes (not pictures) by half a pixel, for callers whose pixel centres lie on whole coordinates (GDI+).
//
// Bold text is the one face emboldened (no bold cut), measured as wide as it is drawn.
//
// Not provided: gradients, text wrapping, complex-script shaping, font fallback.
//
// Threads: one thread at a time; the surface must outlive the canvas.
#pragma once

#include <string_view>
#include <vector>

#include "gdi/Font.h"
#include "gdi/GdiTypes.h"
#include "gdi/Path.h"
#include "gdi/Surface.h"

typedef struct _cairo cairo_t;

namespace gdi {

struct TextExtent {
    double width = 0;   // advance width of the text
    double height = 0;  // line height (ascent + descent)
    double ascent = 0;
    double descent = 0;
};

class Canvas {
public:
    explicit Canvas(Surface& surface);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    Surface& Target() { return surface_; }
    cairo_t* Handle() { return cr_; }

    // State: transform, clip, antialiasing and the shape offset. Save answers a depth to give Restore; Restore of a
    // depth restores every state saved after it.
    int Save();
    void Restore(int depth);
    void Restore() { Restore(static_cast<int>(saved_.size()) - 1); }

    void Translate(float dx, float dy);
    void Rotate(float degrees);  // clockwise on screen
    void Scale(float sx, float sy);
    void ResetTransform();

    void SetAntialias(bool on);
    bool Antialias() const { return antialias_; }
    void SetShapeOffset(float offset) { offset_ = offset; }
    float ShapeOffset() const { return offset_; }

    void ClipRect(const RectF& r);
    void ResetClip();
    RectF ClipBox();

    // Sets every pixel of the clip to `color` (no blending).
    void Clear(Argb color);
    void FillRect(const RectF& r, Argb color);
    void StrokeRect(const RectF& r, const PenStyle& pen);
    void FillEllipse(const RectF& box, Argb color);
    void StrokeEllipse(const RectF& box, const PenStyle& pen);
    // Angles in degrees, clockwise from the x axis, as GDI+ gives them.
    void StrokeArc(const RectF& box, float startDeg, float sweepDeg, const PenStyle& pen);
    void FillPie(const RectF& box, float startDeg, float sweepDeg, Argb color);
    void StrokePie(const RectF& box, float startDeg, float sweepDeg, const PenStyle& pen);
    void StrokeLine(PointF a, PointF b, const PenStyle& pen);
    void StrokePolyline(const std::vector<PointF>& points, bool closed, const PenStyle& pen);
    void FillPolygon(const std::vector<PointF>& points, Argb color, bool evenOdd = true);
    void FillPath(const Path& path, Argb color, bool evenOdd = true);
    void StrokePath(const Path& path, const PenStyle& pen);

    // Draws `src` (the part `srcRect`) scaled into `dst` with a constant alpha 0-255. Pictures sit on whole pixels:
    // the shape offset does not apply.
    void DrawSurface(const Surface& src, const RectF& srcRect, const RectF& dst, uint8_t alpha = 255,
                     Filter filter = Filter::Good);
    void DrawSurface(const Surface& src, float x, float y, uint8_t alpha = 255);

    TextExtent MeasureText(const Font& font, std::wstring_view text);
    // One line of text whose line box has its top-left corner at (x, y). No wrapping, no clipping.
    void DrawText(const Font& font, std::wstring_view text, float x, float y, Argb color);
    // One line aligned inside `box` (clipped to it when `clip`).
    void DrawTextInRect(const Font& font, std::wstring_view text, const RectF& box, Argb color, HAlign h, VAlign v,
                        bool clip = false);

private:
    void SetSource(Argb color);
    void ApplyPen(const PenStyle& pen);
    void EllipsePath(const RectF& box);
    void ArcPath(const RectF& box, float startDeg, float sweepDeg, bool pie);
    void BuildPath(const Path& path);
    void ShowGlyphs(const Font& font, std::wstring_view text, double x, double baseline, bool draw, double* advance);

    struct SavedState {
        bool antialias;
        float offset;
    };

    Surface& surface_;
    cairo_t* cr_ = nullptr;
    bool antialias_ = true;
    float offset_ = 0;
    std::vector<SavedState> saved_;
};

}  // namespace gdi
