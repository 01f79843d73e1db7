// Built-in skins: their list and their pictures, drawn with platform/gdi and encoded as PNG on first use.
#include "toolkit/SSysResProvider.h"

#include <cairo.h>

#include <functional>
#include <memory>

#include "gdi/Canvas.h"
#include "gdi/Surface.h"

namespace toolkit {

namespace {

using gdi::Argb;
using gdi::PenStyle;
using gdi::PointF;
using gdi::RectF;

// Colours of the built-in look.
constexpr Argb kFace = 0xFFF4F4F4;
constexpr Argb kFaceHover = 0xFFE8F1FC;
constexpr Argb kFacePushed = 0xFFCCE0F7;
constexpr Argb kFaceDisabled = 0xFFE6E6E6;
constexpr Argb kLine = 0xFFA0A0A0;
constexpr Argb kLineHover = 0xFF3C8DE0;
constexpr Argb kLineDisabled = 0xFFC8C8C8;
constexpr Argb kAccent = 0xFF3484F0;
constexpr Argb kAccentDark = 0xFF1F63C0;
constexpr Argb kRail = 0xFFD8D8D8;
constexpr Argb kMark = 0xFF333333;

// Both SysSkinName and SkinListXml put this before a skin's short name, so a name looked up by id
// matches the one in the XML list. Changing it in one of them alone would break that match.
const char kSkinPrefix[] = "_skin.sys.";
const char kTypeSys[] = "sys";
const char kNameSkins[] = "skins";
const char kTypePicture[] = "sysimg";

// Four looks of a part by state: normal, hover, pushed, disabled.
Argb FaceOf(int state) {
    // Indexed by look: 0 normal, 1 hover, 2 pushed, 3 disabled. The mask below keeps the index
    // inside the table, so state 5 gives the hover face.
    static const Argb faces[4] = {kFace, kFaceHover, kFacePushed, kFaceDisabled};
    return faces[state & 3];
}
Argb LineOf(int state) {
    // Hover and pushed share one line colour; the two looks differ by the face alone.
    static const Argb lines[4] = {kLine, kLineHover, kLineHover, kLineDisabled};
    return lines[state & 3];
}

PenStyle Pen(Argb color, float width = 1) {
    PenStyle p;
    p.color = color;
    p.width = width;
    return p;
}

// Shrinks a rectangle by d on every side: a 16x16 frame at 0,0 with d 1 becomes 14x14 at 1,1.
// Nothing clamps the result, so r must be larger than 2 * d both ways.
RectF Inset(const RectF& r, float d) { return RectF{r.x + d, r.y + d, r.width - 2 * d, r.height - 2 * d}; }

void Box(gdi::Canvas& c, const RectF& r, Argb face, Argb line) {
    c.FillRect(r, face);
    // A stroke one unit wide and centred on its path reaches half a unit to both sides; the
    // half-unit inset keeps it inside r and on whole pixels.
    c.StrokeRect(Inset(r, 0.5f), Pen(line));
}

using Painter = std::function<void(gdi::Canvas&, const RectF&, int)>;

struct SkinDef {
    int id;
    const char* name;  // pool name after the prefix, also the picture's name
    const char* cls;   // skin class
    int w, h;          // one frame
    int states;
    const char* margin;  // frame skins
    Painter paint;
};

// Frames 0-3 are unchecked and 4-7 checked. The remainder by 4 picks the look, and 4 or more adds
// the tick: frame 7 is the disabled box with a grey tick.
void PaintCheck(gdi::Canvas& c, const RectF& r, int state) {
    RectF b = Inset(r, 1);
    Box(c, b, state % 4 == 3 ? kFaceDisabled : 0xFFFFFFFF, LineOf(state % 4));
    if (state < 4) return;
    PenStyle p = Pen(state % 4 == 3 ? kLineDisabled : kAccent, 2);
    p.cap = gdi::LineCap::Round;
    // In the first 16x16 frame b is 14x14 at 1,1, so the tick runs (4,8), (7,11), (12,4).
    c.StrokePolyline({PointF{b.x + 3, b.y + b.height / 2}, PointF{b.x + b.width / 2 - 1, b.y + b.height - 4},
                      PointF{b.x + b.width - 3, b.y + 3}},
                     false, p);
}

void PaintRadio(gdi::Canvas& c, const RectF& r, int state) {
    RectF b = Inset(r, 1);
    c.FillEllipse(b, state % 4 == 3 ? kFaceDisabled : 0xFFFFFFFF);
    c.StrokeEllipse(Inset(b, 0.5f), Pen(LineOf(state % 4)));
    // The same frame order as the check box. The dot is inset 4 from the 14-wide circle, which
    // leaves it 6 wide.
    if (state >= 4) c.FillEllipse(Inset(b, 4), state % 4 == 3 ? kLineDisabled : kAccent);
}

void PaintButton(gdi::Canvas& c, const RectF& r, int state) { Box(c, r, FaceOf(state), LineOf(state)); }

void PaintEdit(gdi::Canvas& c, const RectF& r, int state) {
    Box(c, r, state == 3 ? kFaceDisabled : 0xFFFFFFFF, LineOf(state));
}

// Scroll bars: frame 0 the rail, frames 1-3 the thumb (normal, hover, pushed).
void PaintScroll(gdi::Canvas& c, const RectF& r, int state) {
    if (state == 0) {
        c.FillRect(r, 0xFFF0F0F0);
        return;
    }
    static const Argb thumbs[3] = {0xFFC1C1C1, 0xFFA8A8A8, 0xFF787878};
    // Frame 0 is the rail, so frame 1 maps to the first thumb colour. The inset leaves a one-pixel
    // edge of the thumb frame unpainted, which keeps the thumb narrower than the rail.
    c.FillRect(Inset(r, 1), thumbs[(state - 1) % 3]);
}

void PaintFill(gdi::Canvas& c, const RectF& r, Argb fill, Argb line) { Box(c, r, fill, line); }

void PaintTab(gdi::Canvas& c, const RectF& r, int state) {
    static const Argb faces[3] = {kFace, kFaceHover, 0xFFFFFFFF};
    c.FillRect(r, faces[state % 3]);
    c.StrokeRect(Inset(r, 0.5f), Pen(kLine));
    // The selected tab gets a bar 2 high, filled last so that it covers the top edge of the
    // outline.
    if (state == 2) c.FillRect(RectF{r.x, r.y, r.width, 2}, kAccent);
}

void PaintHeader(gdi::Canvas& c, const RectF& r, int state) {
    static const Argb faces[3] = {kFace, kFaceHover, kFacePushed};
    c.FillRect(r, faces[state % 3]);
    // Only the bottom and right edges are stroked, so neighbouring header cells are parted by one
    // line instead of two. The right one stops 3 short at both ends: from 3 to 21 in a frame 24
    // high.
    c.StrokeLine(PointF{r.x, r.y + r.height - 0.5f}, PointF{r.x + r.width, r.y + r.height - 0.5f}, Pen(kLine));
    c.StrokeLine(PointF{r.x + r.width - 0.5f, r.y + 3}, PointF{r.x + r.width - 0.5f, r.y + r.height - 3}, Pen(kLine));
}

// `vertical` gives the direction of the middle line, not of the movement. The frame number goes
// unused because both split skins have a single state.
void PaintSplit(gdi::Canvas& c, const RectF& r, int, bool vertical) {
    c.FillRect(r, kRail);
    PenStyle p = Pen(kLine);
    if (vertical) {
        c.StrokeLine(PointF{r.x + r.width / 2, r.y + 2}, PointF{r.x + r.width / 2, r.y + r.height - 2}, p);
    } else {
        c.StrokeLine(PointF{r.x + 2, r.y + r.height / 2}, PointF{r.x + r.width - 2, r.y + r.height / 2}, p);
    }
}

void PaintDropBtn(gdi::Canvas& c, const RectF& r, int state) {
    Box(c, r, FaceOf(state), LineOf(state));
    float cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    // A triangle pointing down; in the first 16x16 frame its corners are (4,6), (12,6) and (8,11).
    c.FillPolygon({PointF{cx - 4, cy - 2}, PointF{cx + 4, cy - 2}, PointF{cx, cy + 3}},
                  state == 3 ? kLineDisabled : kMark);
}

void PaintTreeToggle(gdi::Canvas& c, const RectF& r, int state) {
    RectF b = Inset(r, 1);
    Box(c, b, 0xFFFFFFFF, state % 2 ? kLineHover : kLine);
    float cx = b.x + b.width / 2, cy = b.y + b.height / 2;
    c.StrokeLine(PointF{b.x + 2, cy}, PointF{b.x + b.width - 2, cy}, Pen(kMark));
    // Frames 0 and 1 are collapsed and get this upright stroke, which turns the minus into a plus;
    // frames 2 and 3 keep the minus. Odd frames are the hover looks.
    if (state < 2) c.StrokeLine(PointF{cx, b.y + 2}, PointF{cx, b.y + b.height - 2}, Pen(kMark));
}

void PaintThumb(gdi::Canvas& c, const RectF& r, int state) {
    static const Argb faces[3] = {0xFFFFFFFF, 0xFFF0F6FF, 0xFFDCEBFF};
    static const Argb lines[3] = {kAccent, kAccent, kAccentDark};
    RectF b = Inset(r, 1);
    c.FillEllipse(b, faces[state % 3]);
    // The ring is 2 wide, so an inset of 1, half its width, makes its outer edge meet the edge of
    // the filled circle.
    c.StrokeEllipse(Inset(b, 1), Pen(lines[state % 3], 2));
}

void PaintClose(gdi::Canvas& c, const RectF& r, int state) {
    // Normal and disabled have a fully transparent back, so whatever lies under the button shows
    // through and just the cross is drawn.
    static const Argb backs[4] = {0x00000000, 0xFFE81123, 0xFFB00D1B, 0x00000000};
    c.FillRect(r, backs[state & 3]);
    Argb mark = state == 1 || state == 2 ? 0xFFFFFFFF : state == 3 ? kLineDisabled : kMark;
    PenStyle p = Pen(mark, 1.5f);
    c.StrokeLine(PointF{r.x + 4, r.y + 4}, PointF{r.x + r.width - 4, r.y + r.height - 4}, p);
    c.StrokeLine(PointF{r.x + r.width - 4, r.y + 4}, PointF{r.x + 4, r.y + r.height - 4}, p);
}

const std::vector<SkinDef>& Defs() {
    // Built on the first call and constant from then on, so pointers to its entries stay valid and
    // may be read from several threads. A skin's picture name, pool name, frame count and painter
    // all come from its row here; `states` must match the frames its painter knows.
    static const std::vector<SkinDef> defs = {
        {SKIN_SYS_CHECKBOX, "checkbox", "imglist", 16, 16, 8, nullptr, PaintCheck},
        {SKIN_SYS_RADIO, "radio", "imglist", 16, 16, 8, nullptr, PaintRadio},
        {SKIN_SYS_BTN_NORMAL, "btn", "imgframe", 20, 20, 4, "3,3,3,3", PaintButton},
        {SKIN_SYS_EDIT_BORDER, "edit", "imgframe", 12, 12, 4, "2,2,2,2", PaintEdit},
        {SKIN_SYS_VSCROLLBAR, "vscrollbar", "imgframe", 8, 32, 4, "0,3,0,3", PaintScroll},
        {SKIN_SYS_HSCROLLBAR, "hscrollbar", "imgframe", 32, 8, 4, "3,0,3,0", PaintScroll},
        {SKIN_SYS_PROG_BKGND, "prog.bkgnd", "imgframe", 20, 8, 1, "2,2,2,2",
         [](gdi::Canvas& c, const RectF& r, int) { PaintFill(c, r, kRail, kLine); }},
        {SKIN_SYS_PROG_BAR, "prog.bar", "imgframe", 20, 8, 1, "2,2,2,2",
         [](gdi::Canvas& c, const RectF& r, int) { PaintFill(c, r, kAccent, kAccentDark); }},
        {SKIN_SYS_VERT_PROG_BKGND, "vert.prog.bkgnd", "imgframe", 8, 20, 1, "2,2,2,2",
         [](gdi::Canvas& c, const RectF& r, int) { PaintFill(c, r, kRail, kLine); }},
        {SKIN_SYS_VERT_PROG_BAR, "vert.prog.bar", "imgframe", 8, 20, 1, "2,2,2,2",
         [](gdi::Canvas& c, const RectF& r, int) { PaintFill(c, r, kAccent, kAccentDark); }},
        {SKIN_SYS_TAB_PAGE, "tab.page", "imgframe", 20, 20, 3, "3,3,3,3", PaintTab},
        {SKIN_SYS_HEADER, "header", "imgframe", 20, 24, 3, "3,3,3,3", PaintHeader},
        {SKIN_SYS_SPLIT_VERT, "split.vert", "imgframe", 6, 20, 1, "0,3,0,3",
         [](gdi::Canvas& c, const RectF& r, int s) { PaintSplit(c, r, s, true); }},
        {SKIN_SYS_SPLIT_HORZ, "split.horz", "imgframe", 20, 6, 1, "3,0,3,0",
         [](gdi::Canvas& c, const RectF& r, int s) { PaintSplit(c, r, s, false); }},
        {SKIN_SYS_DROPBTN, "dropbtn", "imglist", 16, 16, 4, nullptr, PaintDropBtn},
        {SKIN_SYS_TREE_TOGGLE, "tree.toggle", "imglist", 12, 12, 4, nullptr, PaintTreeToggle},
        {SKIN_SYS_BORDER, "border", "imgframe", 6, 6, 1, "1,1,1,1",
         [](gdi::Canvas& c, const RectF& r, int) { c.StrokeRect(Inset(r, 0.5f), Pen(kLine)); }},
        {SKIN_SYS_SLIDER_RAIL, "slider.rail", "imgframe", 20, 4, 1, "2,0,2,0",
         [](gdi::Canvas& c, const RectF& r, int) { c.FillRect(r, kRail); }},
        {SKIN_SYS_SLIDER_THUMB, "slider.thumb", "imglist", 14, 14, 3, nullptr, PaintThumb},
        {SKIN_SYS_SLIDER_POS, "slider.pos", "imgframe", 20, 4, 1, "2,0,2,0",
         [](gdi::Canvas& c, const RectF& r, int) { c.FillRect(r, kAccent); }},
        {SKIN_SYS_CLOSE_BTN, "close", "imglist", 16, 16, 4, nullptr, PaintClose},
    };
    return defs;
}

// Accepts the plain name and the name with ".png": "checkbox" and "checkbox.png" give the same
// entry.
const SkinDef* FindByPicture(const std::string& name) {
    for (const SkinDef& d : Defs()) {
        if (name == d.name || name == std::string(d.name) + ".png") return &d;
    }
    return nullptr;
}

// Cairo hands over the PNG in several pieces, so each one is appended to the vector behind
// `closure`.
cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// Draws every frame of a skin side by side and encodes the strip as PNG.
std::vector<uint8_t> MakePicture(const SkinDef& d) {
    // One row of frames: the check box, 8 frames of 16x16, becomes a strip of 128x16. An empty
    // result means failure.
    std::unique_ptr<gdi::Surface> surface = gdi::Surface::Create(d.w * d.states, d.h);
    if (!surface) return {};
    {
        // The canvas lives in its own block so that it is gone before the surface is flushed and
        // encoded.
        gdi::Canvas canvas(*surface);
        for (int s = 0; s < d.states; ++s) {
            RectF frame{static_cast<float>(d.w * s), 0, static_cast<float>(d.w), static_cast<float>(d.h)};
            int depth = canvas.Save();
            // Clipping to the frame keeps a stroke from running into the neighbouring frame;
            // Restore lifts the clip before the next one.
            canvas.ClipRect(frame);
            // Painters get the frame in strip coordinates (frame 2 of the check box starts at x
            // 32), so they must reckon from r.x and r.y, not from 0.
            d.paint(canvas, frame, s);
            canvas.Restore(depth);
        }
    }
    cairo_surface_flush(surface->Handle());
    std::vector<uint8_t> png;
    if (cairo_surface_write_to_png_stream(surface->Handle(), &AppendPng, &png) != CAIRO_STATUS_SUCCESS) return {};
    return png;
}

std::string SkinListXml() {
    std::string xml = "<skin>";
    for (const SkinDef& d : Defs()) {
        // For the check box this gives the name "_skin.sys.checkbox", the source "sysimg:checkbox"
        // and 8 states. The source leads back to GetRawData of this provider. Nothing is escaped,
        // so the names in Defs must stay free of quotes, ampersands and angle brackets.
        xml += std::string("<") + d.cls + " name=\"" + kSkinPrefix + d.name + "\" src=\"" + kTypePicture + ":" +
               d.name + "\" states=\"" + std::to_string(d.states) + "\"";
        // Skins of class "imglist" have no margin in the table and get no such attribute.
        if (d.margin) xml += std::string(" margin=\"") + d.margin + "\"";
        xml += "/>";
    }
    xml += "</skin>";
    return xml;
}

}  // namespace

std::string SysSkinName(int id) {
    for (const SkinDef& d : Defs()) {
        if (d.id == id) return std::string(kSkinPrefix) + d.name;
    }
    return {};
}

bool SSysResProvider::HasResource(const std::string& type, const std::string& name) const {
    if (type == kTypeSys) return name == kNameSkins;
    return type == kTypePicture && FindByPicture(name) != nullptr;
}

bool SSysResProvider::GetRawData(const std::string& type, const std::string& name, std::vector<uint8_t>* out) const {
    if (type == kTypeSys && name == kNameSkins) {
        // The list is built anew on every call and needs no lock, since it reads nothing but the
        // constant table.
        std::string xml = SkinListXml();
        out->assign(xml.begin(), xml.end());
        return true;
    }
    if (type != kTypePicture) return false;
    const SkinDef* d = FindByPicture(name);
    if (!d) return false;
    // Held while drawing too, so two threads asking for the same picture make it once; a request
    // for another picture waits meanwhile.
    std::lock_guard<std::mutex> lock(mutex_);
    // Keyed by the table's name rather than the requested one, so the forms with and without
    // ".png" share one entry.
    std::vector<uint8_t>& png = pictures_[d->name];
    // An empty entry stands for "not made yet" as well as for a failed attempt, so a later call
    // tries again.
    if (png.empty()) png = MakePicture(*d);
    if (png.empty()) return false;
    *out = png;
    return true;
}

}  // namespace toolkit
