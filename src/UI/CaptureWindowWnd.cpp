#include "UI/CaptureWindowWnd.h"

#include <utility>

#include "win/WindowState.h"

CaptureWindowWnd::CaptureWindowWnd() : RoomWnd("layout:capture_wnd") {}

void CaptureWindowWnd::Show(StartCallback onStart) {
    onStart_ = std::move(onStart);
    win::SetWindowPos(GetHwnd(), win::HWND_TOP, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_SHOWWINDOW);
    win::SetActiveWindow(GetHwnd());
}

CaptureWindowWnd::StartCallback CaptureWindowWnd::TakeStartCallback() { return std::exchange(onStart_, nullptr); }
