// The whiteboard capture window.
#include "Manager/WbssShareWnd.h"

#include "Util/Log.h"
#include "win/Window.h"
#include "win/WindowState.h"

namespace {

// Keeps one borderless layered window and paints 32-bit pages into it. The constructor fills in
// the bitmap header fields that stay the same, and Draw sets only the size before each copy. If
// creation fails the handle stays null and Draw does nothing.
const char kTag[] = "WbssShareWnd";
const char kLogCreateFailed[] = "the capture window could not be made";

}  // namespace

WbssShareWnd::WbssShareWnd() {
    info_.bmiHeader.biSize = sizeof(win::BITMAPINFOHEADER);
    info_.bmiHeader.biPlanes = 1;
    info_.bmiHeader.biBitCount = 32;
    info_.bmiHeader.biCompression = win::BI_RGB;
    hwnd_ = win::CreateWindowEx(nullptr, &WbssShareWnd::WndProc, this);
    if (!hwnd_) {
        VKLOG_ERROR(kTag, "%s", kLogCreateFailed);
        return;
    }
    // A popup without caption or frame has a client area as large as the window, so a page fits
    // exactly. The tool window style keeps it off the taskbar.
    win::SetWindowStyle(hwnd_, win::WS_POPUP | win::WS_VISIBLE | win::WS_MINIMIZEBOX);
    win::SetWindowExStyle(hwnd_, win::WS_EX_LAYERED | win::WS_EX_TOOLWINDOW);
}

WbssShareWnd::~WbssShareWnd() {
    thread_.Check();
    // The handle may already have been destroyed elsewhere, hence the second test.
    if (hwnd_ && win::IsWindow(hwnd_)) win::DestroyWindow(hwnd_);
}

win::LRESULT WbssShareWnd::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM, win::LPARAM) {
    switch (msg) {
        case win::WM_CREATE:
            // Fully transparent on the desktop; its contents stay capturable.
            win::SetLayeredWindowAttributes(hwnd, 0, 0, win::LWA_ALPHA);
            return 0;
        case win::WM_DESTROY:
        case win::WM_ERASEBKGND:
            // For the erase message, nonzero means the background is done, so nothing is painted
            // between two pages.
            return 1;
        default:
            return 0;
    }
}

void WbssShareWnd::Draw(int width, int height, const void* pixels) {
    thread_.Check();
    if (!hwnd_ || !pixels || width <= 0 || height <= 0) return;
    info_.bmiHeader.biWidth = width;
    // A negative height marks the rows as top-down; a positive one would show the page upside
    // down. A 1280 x 720 page gets biHeight -720 and is read as 1280 * 720 * 4 bytes.
    info_.bmiHeader.biHeight = -height;
    // Just outside the desktop's top-left corner, at the page's size, before the copy.
    win::MoveWindow(hwnd_, -width, -height, width, height, 0);
    win::HDC dc = win::GetDC(hwnd_);
    if (!dc) return;
    win::StretchDIBits(dc, 0, 0, width, height, 0, 0, width, height, pixels, &info_, win::DIB_RGB_COLORS, win::SRCCOPY);
    win::ReleaseDC(hwnd_, dc);
}
