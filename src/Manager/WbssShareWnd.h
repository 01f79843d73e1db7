// The hidden capture window of a whiteboard presentation: each rendered page is copied into it 1:1, and the
// audio/video service shares it as a window, so viewers receive the board as ordinary video. It is fully transparent
// (alpha 0) and sits just outside the desktop's top-left corner, so the user never sees it.
//
// Threads: UI thread only (it is created there, and pages reach it there).
#pragma once

#include <cstdint>

#include "base/ThreadChecker.h"
#include "win/Gdi.h"
#include "win/Message.h"

class WbssShareWnd {
public:
    // Creates the window (no parent, empty rectangle, no title). IsWindow tells whether that worked.
    WbssShareWnd();
    ~WbssShareWnd();
    WbssShareWnd(const WbssShareWnd&) = delete;
    WbssShareWnd& operator=(const WbssShareWnd&) = delete;

    // Copies one page of `width` x `height` 32-bit pixels (rows top-down) into the window, first moving it to
    // (-width, -height) at that size. Nothing for null pixels or a size with a zero.
    void Draw(int width, int height, const void* pixels);

    // The window handle, given to the audio/video service as the shared window.
    win::HWND GetHwnd() const { return hwnd_; }
    bool IsWindow() const { return hwnd_ != nullptr; }

private:
    static win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);

    base::ThreadChecker thread_;
    win::HWND hwnd_ = nullptr;
    win::BITMAPINFO info_{};
};
