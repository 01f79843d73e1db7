// A picture of the screen as a GDI bitmap, its .bmp file, and the copy of a DIB section into a 32-bit ARGB
// bitmap for drawing. The crash filter saves the screen with these; the controls convert bitmaps with the last.
//
// Threads: any thread; no state is kept.
#pragma once

#include <memory>
#include <string>

#include "gdi/GdiplusBitmap.h"
#include "win/Gdi.h"
#include "win/Rect.h"

// Captures the primary display, or the part of it within `rect` (clamped to the display). No rectangle means the
// whole display; an empty rectangle, or one wholly outside the display, gives none. The caller deletes the bitmap.
win::HBITMAP CaptureScreenBitmap(const win::RECT* rect = nullptr);

// Saves `bitmap` as a .bmp file at `ansiPath` (a path in the ANSI code page) in the display's colour depth, rows
// bottom-up. False when there is no bitmap or the file cannot be written.
bool SaveBitmapToBmpFile(win::HBITMAP bitmap, const std::string& ansiPath);

// A new 32-bit ARGB bitmap holding the rows of a DIB section unchanged (no flipping, no conversion); none when the
// bitmap's pixels are not addressable.
std::unique_ptr<Gdiplus::Bitmap> BitmapToGdiplus(win::HBITMAP bitmap);
