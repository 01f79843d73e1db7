// The mouse cursor's picture and position on an X server: stands in for GetCursorInfo, CopyIcon, GetIconInfo and
// DestroyIcon (ShellIcon.h; DrawIconEx is in Gdi.h). The picture is XFixes's cursor image (x11capture/XCapture.h)
// with its hotspot, blended by its alpha; the position is reported in the display's coordinates (logical when a test
// set a logical screen size).
//
// Not provided: cursors of the virtual screen (GetCursorInfo fails without an X server), icons from files or
// resources, animated cursors.
//
// Threads: any thread; an icon is used by one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "win/Cursor.h"
#include "win/Gdi.h"
#include "win/Message.h"
#include "win/Rect.h"
#include "win/ShellIcon.h"

namespace win {

constexpr DWORD CURSOR_SHOWING = 0x00000001;

struct CURSORINFO {
    DWORD cbSize = sizeof(CURSORINFO);
    DWORD flags = 0;
    HCURSOR hCursor = nullptr;
    POINT ptScreenPos;
};

struct ICONINFO {
    BOOL fIcon = 0;
    DWORD xHotspot = 0;
    DWORD yHotspot = 0;
    HBITMAP hbmMask = nullptr;
    HBITMAP hbmColor = nullptr;
};

// An icon's pixels: premultiplied ARGB, top-down rows.
struct IconPicture {
    int width = 0;
    int height = 0;
    int xhot = 0;
    int yhot = 0;
    std::vector<uint32_t> argb;
};

// The current cursor (its handle names the picture read now) and its position; false without an X server.
BOOL GetCursorInfo(CURSORINFO* info);
// A copy of the picture behind a cursor handle of GetCursorInfo; the caller destroys it. Null for other handles.
HICON CopyIcon(HCURSOR cursor);
// The hotspot and two new bitmaps (colour and mask) of an icon made by CopyIcon; the caller deletes the bitmaps.
BOOL GetIconInfo(HICON icon, ICONINFO* info);
// For DestroyIcon: frees an icon made by CopyIcon; false for any other handle.
bool DestroyCursorIcon(HICON icon);
// The picture of an icon made by CopyIcon, or null; valid until DestroyIcon.
const IconPicture* IconPictureOf(HICON icon);

namespace test {
// Icons made by CopyIcon and not destroyed.
int LiveCursorIcons();
}  // namespace test

}  // namespace win
