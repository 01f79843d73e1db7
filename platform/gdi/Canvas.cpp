// cairo drawing for the GDI+ stand-in and the toolkit's render target.
#include "gdi/Canvas.h"

#include <cairo-ft.h>
#include <cairo.h>

#include <cmath>

namespace gdi {

namespace {

// Turns shape, picture and text calls into cairo operations on one context bound to a Surface. A
// shape call builds a fresh path under the shape offset, then sets colour or pen, then fills or
// strokes, which consumes the path. Clip, transform, fill rule and pen settings stay in the
// context between calls, so each drawing method sets what it depends on or wraps its changes in a
// save and restore. Measuring and drawing text share one glyph layout routine. The antialias flag
// and shape offset live beside cairo's state and are saved and restored in step with it.
constexpr double kPi = 3.14159265358979323846;
constexpr double kBoldStrengthDivisor = 24.0;  // the em over the extra width of a bold glyph

// No sign flip is needed for clockwise angles: y grows downward here, so cairo's positive angles
// already turn clockwise on screen.
double Rad(float deg) { return deg * kPi / 180.0; }

// Moves the path being built by the shape offset, and back once built.
class OffsetScope {
public:
    // Cairo transforms points as they are added to a path, so a path built inside the scope keeps
    // its shift after the translation is undone. A zero offset leaves the matrix untouched.
    OffsetScope(cairo_t* cr, float offset) : cr_(cr), offset_(offset) {
        if (offset_ != 0) cairo_translate(cr_, offset_, offset_);
    }
    // Undoes the shift relative to the current matrix, so any cairo_save made inside the scope has
    // to be restored before this runs.
    ~OffsetScope() {
        if (offset_ != 0) cairo_translate(cr_, -offset_, -offset_);
    }

private:
    cairo_t* cr_;
    float offset_;
};

}  // namespace

// The antialias mode set here matches the initial antialias_ of true. Hinting of shapes and
// metrics is turned off so that glyph advances are not rounded to whole pixels and text widths
// scale evenly with the font size.
Canvas::Canvas(Surface& surface) : surface_(surface), cr_(cairo_create(surface.Handle())) {
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr_, fo);
    // The context keeps its own copy of the options, so this one is released at once.
    cairo_font_options_destroy(fo);
}

// The context goes first, so all drawing has ended by the time the surface is told that its pixels
// changed.
Canvas::~Canvas() {
    cairo_destroy(cr_);
    surface_.MarkDirty();
}

// Pushes cairo's state and the two fields cairo does not hold for us, one entry each, so both
// stacks keep the same height. The result is the index of the new entry: 0 for the first save, 1
// for a second one nested in it.
int Canvas::Save() {
    cairo_save(cr_);
    saved_.push_back({antialias_, offset_});
    return static_cast<int>(saved_.size()) - 1;
}

void Canvas::Restore(int depth) {
    // An unknown or already restored depth is ignored. This also covers Restore() with nothing
    // saved, which passes -1.
    if (depth < 0 || depth >= static_cast<int>(saved_.size())) return;
    // Unwinds until the entry at depth itself is gone. With three states saved, Restore(1) pops
    // entries 2 and 1 and leaves entry 0.
    while (static_cast<int>(saved_.size()) > depth) {
        cairo_restore(cr_);
        antialias_ = saved_.back().antialias;
        offset_ = saved_.back().offset;
        saved_.pop_back();
    }
}

void Canvas::Translate(float dx, float dy) { cairo_translate(cr_, dx, dy); }
void Canvas::Rotate(float degrees) { cairo_rotate(cr_, Rad(degrees)); }
void Canvas::Scale(float sx, float sy) { cairo_scale(cr_, sx, sy); }
void Canvas::ResetTransform() { cairo_identity_matrix(cr_); }

void Canvas::SetAntialias(bool on) {
    antialias_ = on;
    cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

// Narrows the clip: the rectangle is intersected with the clip in force, so only ResetClip or a
// restore can widen it again. The shape offset is not applied.
void Canvas::ClipRect(const RectF& r) {
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
    cairo_clip(cr_);
}

void Canvas::ResetClip() { cairo_reset_clip(cr_); }

// The extents come back in user space, so the same clip gives different numbers after a Translate
// or Scale.
RectF Canvas::ClipBox() {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    return {static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2 - x1), static_cast<float>(y2 - y1)};
}

// Cairo takes unmultiplied colour components from 0 to 1, which fits the straight alpha of Argb:
// 255 becomes 1.0 and no premultiplying is needed.
void Canvas::SetSource(Argb c) {
    cairo_set_source_rgba(cr_, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0, AlphaOf(c) / 255.0);
}

// Sets every stroke property each time, because the context would otherwise keep those of the
// previous pen. The width is in user space and scales with the transform in force when the stroke
// is made.
void Canvas::ApplyPen(const PenStyle& pen) {
    SetSource(pen.color);
    // A zero or negative width is drawn as one unit; the dash lengths below use this corrected
    // value too.
    const double w = pen.width > 0 ? pen.width : 1.0;
    cairo_set_line_width(cr_, w);
    switch (pen.cap) {
        case LineCap::Flat:
            cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
            break;
        case LineCap::Round:
            cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
            break;
        case LineCap::Square:
            cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
            break;
    }
    switch (pen.join) {
        case LineJoin::Miter:
            cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
            break;
        case LineJoin::Round:
            cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
            break;
        case LineJoin::Bevel:
            cairo_set_line_join(cr_, CAIRO_LINE_JOIN_BEVEL);
            break;
    }
    cairo_set_miter_limit(cr_, 10.0);
    // Dash lengths in pen widths, as GDI+ measures them.
    static const double kDash[] = {3, 1};
    static const double kDot[] = {1, 1};
    static const double kDashDot[] = {3, 1, 1, 1};
    static const double kDashDotDot[] = {3, 1, 1, 1, 1, 1};
    const double* pattern = nullptr;
    int count = 0;
    switch (pen.dash) {
        case DashStyle::Solid:
            break;
        case DashStyle::Dash:
            pattern = kDash;
            count = 2;
            break;
        case DashStyle::Dot:
            pattern = kDot;
            count = 2;
            break;
        case DashStyle::DashDot:
            pattern = kDashDot;
            count = 4;
            break;
        case DashStyle::DashDotDot:
            pattern = kDashDotDot;
            count = 6;
            break;
    }
    if (!pattern) {
        // Switches off a dash pattern that an earlier pen may have left in the context.
        cairo_set_dash(cr_, nullptr, 0, 0);
        return;
    }
    // Six entries hold the longest pattern, DashDotDot. A DashDot pen of width 2 gives 6, 2, 2, 2.
    // Cairo copies the array, so a local one is enough.
    double scaled[6];
    for (int i = 0; i < count; ++i) scaled[i] = pattern[i] * w;
    cairo_set_dash(cr_, scaled, count, 0);
}

void Canvas::Clear(Argb color) {
    cairo_save(cr_);
    // The source operator overwrites pixels, alpha included, so clearing to a transparent colour
    // really erases. The restore below brings back the blending operator.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    SetSource(color);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

void Canvas::FillRect(const RectF& r, Argb color) {
    cairo_new_path(cr_);
    {
        OffsetScope o(cr_, offset_);
        cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
    }
    SetSource(color);
    cairo_fill(cr_);
}

void Canvas::StrokeRect(const RectF& r, const PenStyle& pen) {
    cairo_new_path(cr_);
    {
        OffsetScope o(cr_, offset_);
        cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
    }
    ApplyPen(pen);
    cairo_stroke(cr_);
}

void Canvas::EllipsePath(const RectF& box) {
    cairo_new_path(cr_);
    // Leaves the path empty, so the caller's fill or stroke draws nothing. A zero scale would also
    // put the cairo context into a lasting error state.
    if (box.width <= 0 || box.height <= 0) return;
    OffsetScope o(cr_, offset_);
    cairo_save(cr_);
    // Draws a unit circle through a matrix that stretches it onto the box. For a box at (10, 20)
    // sized 40 by 20, the centre is (30, 30) and the radii are 20 and 10.
    cairo_translate(cr_, box.x + box.width / 2.0, box.y + box.height / 2.0);
    cairo_scale(cr_, box.width / 2.0, box.height / 2.0);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * kPi);
    cairo_close_path(cr_);
    // Restoring the matrix keeps the path, which is not part of the saved state. It must happen
    // before the caller strokes, or the pen would be stretched along with the circle.
    cairo_restore(cr_);
}

void Canvas::ArcPath(const RectF& box, float startDeg, float sweepDeg, bool pie) {
    cairo_new_path(cr_);
    if (box.width <= 0 || box.height <= 0) return;
    OffsetScope o(cr_, offset_);
    cairo_save(cr_);
    cairo_translate(cr_, box.x + box.width / 2.0, box.y + box.height / 2.0);
    cairo_scale(cr_, box.width / 2.0, box.height / 2.0);
    // Starting at the centre makes cairo join it to the start of the arc with a line; closing the
    // path then adds the second straight side.
    if (pie) cairo_move_to(cr_, 0, 0);
    const double a1 = Rad(startDeg);
    const double a2 = Rad(startDeg + sweepDeg);
    // Direction needs its own call. From 0 with a sweep of -90, cairo_arc would raise the end
    // angle by a full turn and draw the other 270 degrees.
    if (sweepDeg >= 0)
        cairo_arc(cr_, 0, 0, 1, a1, a2);
    else
        cairo_arc_negative(cr_, 0, 0, 1, a1, a2);
    if (pie) cairo_close_path(cr_);
    cairo_restore(cr_);
}

void Canvas::FillEllipse(const RectF& box, Argb color) {
    EllipsePath(box);
    SetSource(color);
    cairo_fill(cr_);
}

void Canvas::StrokeEllipse(const RectF& box, const PenStyle& pen) {
    EllipsePath(box);
    ApplyPen(pen);
    cairo_stroke(cr_);
}

void Canvas::StrokeArc(const RectF& box, float startDeg, float sweepDeg, const PenStyle& pen) {
    ArcPath(box, startDeg, sweepDeg, false);
    ApplyPen(pen);
    cairo_stroke(cr_);
}

void Canvas::FillPie(const RectF& box, float startDeg, float sweepDeg, Argb color) {
    ArcPath(box, startDeg, sweepDeg, true);
    SetSource(color);
    cairo_fill(cr_);
}

void Canvas::StrokePie(const RectF& box, float startDeg, float sweepDeg, const PenStyle& pen) {
    ArcPath(box, startDeg, sweepDeg, true);
    ApplyPen(pen);
    cairo_stroke(cr_);
}

void Canvas::StrokeLine(PointF a, PointF b, const PenStyle& pen) { StrokePolyline({a, b}, false, pen); }

void Canvas::StrokePolyline(const std::vector<PointF>& points, bool closed, const PenStyle& pen) {
    cairo_new_path(cr_);
    // A single point makes no line; returning after the path reset also keeps leftovers of an
    // earlier path from being drawn.
    if (points.size() < 2) return;
    {
        OffsetScope o(cr_, offset_);
        cairo_move_to(cr_, points[0].x, points[0].y);
        for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
        if (closed) cairo_close_path(cr_);
    }
    ApplyPen(pen);
    cairo_stroke(cr_);
}

void Canvas::FillPolygon(const std::vector<PointF>& points, Argb color, bool evenOdd) {
    cairo_new_path(cr_);
    if (points.size() < 3) return;
    {
        OffsetScope o(cr_, offset_);
        cairo_move_to(cr_, points[0].x, points[0].y);
        for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
        cairo_close_path(cr_);
    }
    SetSource(color);
    // The rule matters where the outline crosses itself: even-odd leaves doubly covered areas
    // empty, while winding fills them if both loops run the same way.
    cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
}

// Replays the commands in order into one cairo path, so several figures are filled together and
// can cut holes in each other. The offset applies to all of them.
void Canvas::BuildPath(const Path& path) {
    cairo_new_path(cr_);
    OffsetScope o(cr_, offset_);
    for (const Path::Cmd& c : path.Commands()) {
        switch (c.op) {
            case Path::Op::Move:
                cairo_move_to(cr_, c.p.x, c.p.y);
                break;
            case Path::Op::Line:
                // A line with no point before it only sets the starting point of the figure.
                if (cairo_has_current_point(cr_))
                    cairo_line_to(cr_, c.p.x, c.p.y);
                else
                    cairo_move_to(cr_, c.p.x, c.p.y);
                break;
            case Path::Op::Arc: {
                // Skips just this arc; the current point stays put and the following commands
                // carry on from it.
                if (c.box.width <= 0 || c.box.height <= 0) break;
                // The matrix change covers this arc alone. If the figure already has a current
                // point, cairo joins it to the arc's start with a straight line.
                cairo_save(cr_);
                cairo_translate(cr_, c.box.x + c.box.width / 2.0, c.box.y + c.box.height / 2.0);
                cairo_scale(cr_, c.box.width / 2.0, c.box.height / 2.0);
                const double a1 = Rad(c.start), a2 = Rad(c.start + c.sweep);
                if (c.sweep >= 0)
                    cairo_arc(cr_, 0, 0, 1, a1, a2);
                else
                    cairo_arc_negative(cr_, 0, 0, 1, a1, a2);
                cairo_restore(cr_);
                break;
            }
            case Path::Op::Close:
                cairo_close_path(cr_);
                break;
        }
    }
}

void Canvas::FillPath(const Path& path, Argb color, bool evenOdd) {
    BuildPath(path);
    SetSource(color);
    cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
}

void Canvas::StrokePath(const Path& path, const PenStyle& pen) {
    BuildPath(path);
    ApplyPen(pen);
    cairo_stroke(cr_);
}

void Canvas::DrawSurface(const Surface& src, const RectF& srcRect, const RectF& dst, uint8_t alpha, Filter filter) {
    // Besides having nothing to draw, empty rectangles must stop here because the source size is a
    // divisor below.
    if (srcRect.width <= 0 || srcRect.height <= 0 || dst.width <= 0 || dst.height <= 0 || alpha == 0) return;
    cairo_save(cr_);
    cairo_new_path(cr_);
    // The clip is set while dst is still in the caller's coordinates, before the matrix changes.
    // It confines the paint below, which would otherwise cover the whole clip and show parts of
    // the source outside srcRect.
    cairo_rectangle(cr_, dst.x, dst.y, dst.width, dst.height);
    cairo_clip(cr_);
    cairo_translate(cr_, dst.x, dst.y);
    cairo_scale(cr_, dst.width / srcRect.width, dst.height / srcRect.height);
    // Maps the corner of srcRect onto the corner of dst. With srcRect x 10, width 20 and dst x
    // 100, width 40, the scale is 2: source x 10 lands at 100 and source x 30 at 140.
    cairo_set_source_surface(cr_, src.Handle(), -srcRect.x, -srcRect.y);
    cairo_filter_t f = CAIRO_FILTER_GOOD;
    if (filter == Filter::Nearest) f = CAIRO_FILTER_NEAREST;
    if (filter == Filter::Best) f = CAIRO_FILTER_BEST;
    const bool sameSize = dst.width == srcRect.width && dst.height == srcRect.height;
    // The filter belongs to the source pattern, so it can be set only after the source surface is.
    cairo_pattern_set_filter(cairo_get_source(cr_), sameSize ? CAIRO_FILTER_NEAREST : f);
    // Scaled draws pad their edges so the border pixels do not fade; a same-size copy needs no sampling outside.
    cairo_pattern_set_extend(cairo_get_source(cr_), sameSize ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_PAD);
    if (alpha == 255)
        cairo_paint(cr_);
    else
        cairo_paint_with_alpha(cr_, alpha / 255.0);
    cairo_restore(cr_);
}

// Source and destination sizes are equal, so this takes the unscaled branch of the other overload.
void Canvas::DrawSurface(const Surface& src, float x, float y, uint8_t alpha) {
    const float w = static_cast<float>(src.Width()), h = static_cast<float>(src.Height());
    DrawSurface(src, {0, 0, w, h}, {x, y, w, h}, alpha, Filter::Nearest);
}

// Lays out one line from x along the baseline and reports its width, drawing it in the current
// source only when asked. Both uses run the same loop, so measured and drawn widths agree. The
// shape offset is not applied.
void Canvas::ShowGlyphs(const Font& font, std::wstring_view text, double x, double baseline, bool draw,
                        double* advance) {
    *advance = 0;
    if (!font.Valid() || text.empty()) return;
    cairo_set_font_face(cr_, font.Face()->CairoFace());
    cairo_set_font_size(cr_, font.PixelSize());
    // Borrowed from the context, so it is not destroyed here.
    cairo_scaled_font_t* sf = cairo_get_scaled_font(cr_);
    if (cairo_scaled_font_status(sf) != CAIRO_STATUS_SUCCESS) return;
    std::vector<cairo_glyph_t> glyphs;
    glyphs.reserve(text.size());
    // Locked only for the index lookups. The loop leaves by break, not return, so that the unlock
    // is always reached.
    FT_Face face = cairo_ft_scaled_font_lock_face(sf);
    if (!face) return;
    for (wchar_t ch : text) {
        // Text ends at the first null character, even if the view is longer.
        if (ch == 0) break;
        cairo_glyph_t g;
        // Each wchar_t is looked up on its own as a character code; one the font lacks gives index
        // 0, its missing-glyph shape.
        g.index = FT_Get_Char_Index(face, static_cast<FT_ULong>(ch));
        g.x = 0;
        g.y = 0;
        glyphs.push_back(g);
    }
    cairo_ft_scaled_font_unlock_face(sf);
    // The one face has no bold cut: bold glyphs are emboldened (their outline stroked as wide as a 24th of the
    // em, as FreeType's synthetic bold does) and advance that much further, so bold text is as wide as it is drawn.
    const double embolden = font.bold ? font.PixelSize() / kBoldStrengthDivisor : 0.0;
    double pen = x;
    for (cairo_glyph_t& g : glyphs) {
        // The stroke adds half its width on each side, so the glyph moves right by that half. At
        // 24 pixels the extra width is 1: the glyph shifts by 0.5 and the pen advances 1 further.
        g.x = pen + embolden / 2;
        g.y = baseline;
        cairo_text_extents_t ext;
        cairo_glyph_t probe{g.index, 0, 0};
        cairo_scaled_font_glyph_extents(sf, &probe, 1, &ext);
        pen += ext.x_advance + embolden;
    }
    *advance = pen - x;
    if (!draw || glyphs.empty()) return;
    if (embolden <= 0) {
        cairo_show_glyphs(cr_, glyphs.data(), static_cast<int>(glyphs.size()));
        return;
    }
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_glyph_path(cr_, glyphs.data(), static_cast<int>(glyphs.size()));
    // Keeps the path so the same outlines can be stroked afterwards.
    cairo_fill_preserve(cr_);
    cairo_set_line_width(cr_, embolden);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    // A dashed pen used earlier would otherwise break up the outline.
    cairo_set_dash(cr_, nullptr, 0, 0);
    cairo_stroke(cr_);
    cairo_restore(cr_);
}

// Empty text still gets the full line height, with width 0; an invalid font gives all zeros.
TextExtent Canvas::MeasureText(const Font& font, std::wstring_view text) {
    TextExtent e;
    if (!font.Valid()) return e;
    e.ascent = font.Ascent();
    e.height = font.LineHeight();
    e.descent = e.height - e.ascent;
    ShowGlyphs(font, text, 0, 0, false, &e.width);
    return e;
}

void Canvas::DrawText(const Font& font, std::wstring_view text, float x, float y, Argb color) {
    if (!font.Valid()) return;
    cairo_new_path(cr_);
    SetSource(color);
    double adv = 0;
    // Glyphs are placed by baseline, so the ascent is added to the top edge: y 10 with an ascent
    // of 16 puts the baseline at 26.
    ShowGlyphs(font, text, x, y + font.Ascent(), true, &adv);
}

void Canvas::DrawTextInRect(const Font& font, std::wstring_view text, const RectF& box, Argb color, HAlign h, VAlign v,
                            bool clip) {
    // In a box at x 10 of width 100, text 40 wide starts at 40 when centred and 70 when
    // right-aligned. Text 140 wide centres at -10 and overhangs both sides unless clipped.
    TextExtent e = MeasureText(font, text);
    float x = box.x, y = box.y;
    if (h == HAlign::Center) x = box.x + static_cast<float>((box.width - e.width) / 2);
    if (h == HAlign::Right) x = box.x + static_cast<float>(box.width - e.width);
    if (v == VAlign::Middle) y = box.y + static_cast<float>((box.height - e.height) / 2);
    if (v == VAlign::Bottom) y = box.y + static_cast<float>(box.height - e.height);
    if (clip) {
        cairo_save(cr_);
        ClipRect(box);
    }
    DrawText(font, text, x, y, color);
    // Mirrors the save above under the same condition, bringing back the caller's clip.
    if (clip) cairo_restore(cr_);
}

}  // namespace gdi
