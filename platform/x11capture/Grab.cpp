// Areas and windows of the X server as pictures with the cursor.
#include "x11capture/Grab.h"

#include <algorithm>

namespace x11capture {
namespace {

// Turns raw reads of the X server into finished pictures. Both grabs size and blacken the output,
// let the process-wide XCapture fill in the pixels, then blend the cursor on top if asked. A
// window is read from its own pixels first, with the root area it covers as the fallback. The
// output holds a picture only on kGrabbed; a late failure may leave it already resized.
void Resize(Picture* out, int width, int height) {
    out->width = width;
    out->height = height;
    out->pixels.assign(static_cast<size_t>(width) * height, 0);
}

// The cursor over a picture whose top-left corner lies at (originX, originY) of the root.
void AddCursor(XCapture& capture, long originX, long originY, Picture* out) {
    CursorPicture cursor;
    if (!capture.Cursor(&cursor)) return;
    // XFixes reports where the hotspot is, so its offset comes off to get the top-left corner: x
    // 500, xhot 4 and origin 100 give column 396.
    DrawCursor(cursor, cursor.x - cursor.xhot - originX, cursor.y - cursor.yhot - originY, out);
}

}  // namespace

GrabResult GrabArea(long x, long y, int width, int height, bool cursor, Picture* out) {
    XCapture* capture = XCapture::Instance();
    if (capture == nullptr) return GrabResult::kNoServer;
    if (width <= 0 || height <= 0) return GrabResult::kFailed;
    // The zero fill is what makes the off-screen part black, since ReadRoot does not write there.
    Resize(out, width, height);
    if (!capture->ReadRoot(x, y, width, height, out->pixels.data(), width)) return GrabResult::kFailed;
    if (cursor) AddCursor(*capture, x, y, out);
    return GrabResult::kGrabbed;
}

GrabResult GrabWindow(unsigned long window, bool cursor, Picture* out) {
    XCapture* capture = XCapture::Instance();
    if (capture == nullptr) return GrabResult::kNoServer;
    Area area;
    bool viewable = false;
    if (window == 0 || !capture->WindowArea(window, &area, &viewable)) return GrabResult::kGone;
    if (!viewable || area.width <= 0 || area.height <= 0) return GrabResult::kNotShown;
    const int width = static_cast<int>(area.width);
    const int height = static_cast<int>(area.height);
    Resize(out, width, height);
    if (!capture->ReadWindowContent(window, width, height, out->pixels.data(), width)) {
        // Gone meanwhile, or a server without Composite: what the window shows on the screen.
        if (!capture->WindowArea(window, &area, &viewable)) return GrabResult::kGone;
        if (!viewable) return GrabResult::kNotShown;
        // Only the place is taken afresh; the size stays that of the first look, because the
        // buffer was sized by it.
        if (!capture->ReadRoot(area.x, area.y, width, height, out->pixels.data(), width)) return GrabResult::kFailed;
    }
    if (cursor) AddCursor(*capture, area.x, area.y, out);
    return GrabResult::kGrabbed;
}

void DrawCursor(const CursorPicture& cursor, long x, long y, Picture* picture) {
    for (int row = 0; row < cursor.height; ++row) {
        const long ty = y + row;
        if (ty < 0 || ty >= picture->height) continue;
        for (int col = 0; col < cursor.width; ++col) {
            const long tx = x + col;
            if (tx < 0 || tx >= picture->width) continue;
            // Premultiplied alpha: out = src + dst * (255 - alpha) / 255.
            const uint32_t s = cursor.argb[static_cast<size_t>(row) * cursor.width + col];
            const uint32_t alpha = s >> 24;
            uint32_t& d = picture->pixels[static_cast<size_t>(ty) * picture->width + tx];
            uint32_t blended = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                // With alpha 128, a source channel of 64 over 200 gives 64 + 200 * 127 / 255 =
                // 163. The cap at 255 keeps a sum that is too large from carrying into the next
                // channel.
                const uint32_t channel =
                    std::min<uint32_t>(255, ((s >> shift) & 0xFF) + ((d >> shift) & 0xFF) * (255 - alpha) / 255);
                blended |= channel << shift;
            }
            d = blended;
        }
    }
}

}  // namespace x11capture
