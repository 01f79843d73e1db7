// A memory device context with its own compatible bitmap.
#include "module/win-capture/MemoryBitmap.h"

namespace win_capture {

MemoryBitmap::MemoryBitmap(win::HDC compatibleWith, int width, int height)
    : dc_(win::CreateCompatibleDC(compatibleWith)),
      bitmap_(win::CreateCompatibleBitmap(compatibleWith, width, height)),
      previous_(win::SelectObject(dc_, bitmap_)) {}

MemoryBitmap::~MemoryBitmap() {
    win::SelectObject(dc_, previous_);
    win::DeleteObject(bitmap_);
    win::DeleteDC(dc_);
}

}  // namespace win_capture
