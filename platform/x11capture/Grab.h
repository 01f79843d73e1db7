// Whole pictures of the X server for a screen-capture library: an area of the root or one window, as 0x00RRGGBB rows,
// with the cursor drawn where it lies over them (x11capture/XCapture.h reads the pixels).
//
// Threads: any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "x11capture/XCapture.h"

namespace x11capture {

// Top-down rows of `width` pixels, 0x00RRGGBB.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

enum class GrabResult {
    kGrabbed,
    kNoServer,  // no capture connection is open
    kNotShown,  // the window exists but is not viewable (minimised, unmapped): no picture now
    kGone,      // the window does not exist (any more)
    kFailed,    // the server refused the read
};

// The root area at (x, y), physical pixels; the part outside the screen is black.
GrabResult GrabArea(long x, long y, int width, int height, bool cursor, Picture* out);
// The window's own pixels, border included, whatever covers it (the screen area it covers where the server has no
// Composite).
GrabResult GrabWindow(unsigned long window, bool cursor, Picture* out);
// Blends the premultiplied cursor into the picture with the cursor's top-left corner at (x, y) of the picture.
void DrawCursor(const CursorPicture& cursor, long x, long y, Picture* picture);

}  // namespace x11capture
