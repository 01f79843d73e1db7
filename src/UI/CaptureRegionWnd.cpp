#include "UI/CaptureRegionWnd.h"

#include <utility>

#include "win/WindowState.h"

CaptureRegionWnd::CaptureRegionWnd() : RoomWnd("layout:capture_region") {}

void CaptureRegionWnd::Show(StartCallback onStart) {
    onStart_ = std::move(onStart);
    CenterWindow(GetOwner());
    win::SetWindowPos(GetHwnd(), win::HWND_TOP, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_SHOWWINDOW);
    win::SetActiveWindow(GetHwnd());
}

CaptureRegionWnd::StartCallback CaptureRegionWnd::TakeStartCallback() { return std::exchange(onStart_, nullptr); }
