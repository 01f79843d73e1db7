// The window messages a window showing an off-screen page hands to its page control first (OsrWebCtrl::
// ForwardMessage): mouse, size to focus, keyboard, paint, erase-background, cancel-mode and mouse-leave.
//
// Threads: any (a pure test of the message id).
#pragma once

#include "win/InputState.h"
#include "win/WindowState.h"

inline bool IsPageForwardedMessage(win::UINT msg) {
    return (msg >= win::WM_MOUSEMOVE && msg <= win::WM_MOUSEWHEEL) ||
           (msg >= win::WM_SIZE && msg <= win::WM_KILLFOCUS) || (msg >= win::WM_KEYDOWN && msg <= win::WM_DEADCHAR) ||
           msg == win::WM_PAINT || msg == win::WM_ERASEBKGND || msg == win::WM_CANCELMODE || msg == win::WM_MOUSELEAVE;
}
