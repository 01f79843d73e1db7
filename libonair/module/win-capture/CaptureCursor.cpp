// The cursor of a capture, through the display layer's cursor calls.
#include "module/win-capture/CaptureCursor.h"

namespace win_capture {

// Queries the cursor afresh on each call and, if it is showing, draws a private copy at the point
// the caller's place function returns. The query result stays readable through Info and Shown
// afterwards.
void CaptureCursor::Draw(win::HDC dc, const Place& place) {
    info_ = win::CURSORINFO{};
    shown_ = win::GetCursorInfo(&info_) != 0;
    if (!shown_ || !(info_.flags & win::CURSOR_SHOWING)) return;
    win::HICON icon = win::CopyIcon(info_.hCursor);
    if (icon == nullptr) return;
    win::ICONINFO iconInfo;
    if (win::GetIconInfo(icon, &iconInfo)) {
        // The hotspot is subtracted because the icon is drawn from its top-left corner.
        const win::POINT at = place(info_.ptScreenPos.x - static_cast<long>(iconInfo.xHotspot),
                                    info_.ptScreenPos.y - static_cast<long>(iconInfo.yHotspot));
        win::DrawIconEx(dc, static_cast<int>(at.x), static_cast<int>(at.y), icon, 0, 0, 0, nullptr, win::DI_NORMAL);
        // GetIconInfo creates both bitmaps for the caller, so skipping these deletes would leak
        // two per frame.
        win::DeleteObject(iconInfo.hbmColor);
        win::DeleteObject(iconInfo.hbmMask);
    }
    win::DestroyIcon(icon);
}

}  // namespace win_capture
