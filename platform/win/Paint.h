// Paint requests: stands in for InvalidateRect, GetUpdateRect, BeginPaint and EndPaint. A window with a part to
// paint gets WM_PAINT from its thread's queue when no posted message waits (before timers, after WM_QUIT); the
// message stays until it is dispatched. Dispatching WM_PAINT hands the part to the window's BeginPaint and leaves the
// window valid: what is invalidated while it paints asks for another WM_PAINT.
//
// The part to paint is one rectangle in client coordinates: the union of the invalidated ones.
//
// Not provided: regions, WM_ERASEBKGND and WM_NCPAINT, device contexts, ValidateRect.
//
// Threads: any thread may invalidate a window (its thread's waiting queue wakes); the painting calls run on the
// window's own thread.
#pragma once

#include "win/Message.h"
#include "win/Rect.h"
#include "win/WindowState.h"

namespace win {

struct PAINTSTRUCT {
    RECT rcPaint;
};

// Adds `rect` (nullptr: the whole client area) to the window's part to paint. FALSE for no window.
BOOL InvalidateRect(HWND hwnd, const RECT* rect);
// The part to paint now (empty when there is none); FALSE when the window has nothing to paint.
BOOL GetUpdateRect(HWND hwnd, RECT* rect);
// Inside WM_PAINT: the part this message paints; outside: takes the part to paint now. The window is valid after.
BOOL BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);

}  // namespace win
