// A bitmap selected into a memory device context compatible with another device context, as the capture ticks copy,
// stretch and read through them; the selection is undone and both are deleted with it.
//
// Threads: the thread that made it.
#pragma once

#include "win/Gdi.h"

namespace win_capture {

class MemoryBitmap {
public:
    MemoryBitmap(win::HDC compatibleWith, int width, int height);
    ~MemoryBitmap();
    MemoryBitmap(const MemoryBitmap&) = delete;
    MemoryBitmap& operator=(const MemoryBitmap&) = delete;

    win::HDC Dc() const { return dc_; }
    win::HBITMAP Bitmap() const { return bitmap_; }

private:
    win::HDC dc_ = nullptr;
    win::HBITMAP bitmap_ = nullptr;
    win::HGDIOBJ previous_ = nullptr;
};

}  // namespace win_capture
