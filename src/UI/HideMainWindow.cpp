// The invisible owner of a room's dialogs.
#include "UI/HideMainWindow.h"

#include "win/WindowState.h"

HideMainWindow* HideMainWindow::CreateWnd(win::HWND owner, const std::string& roomId) {
    auto* wnd = new HideMainWindow(roomId);
    constexpr win::DWORD kStyle = win::WS_POPUP | win::WS_VISIBLE | win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN;
    if (!wnd->Create(owner, kStyle, 0, 0, 0, 0, 0)) return nullptr;  // the final message deleted the object
    wnd->SetOwner(owner);
    wnd->MoveWindow(0, 0, 0, 0);
    return wnd;
}

bool HideMainWindow::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                          win::LRESULT& result) {
    if (msg == win::WM_DESTROY) {
        // The dialogs this window owns go with it, newest first.
        for (win::HWND owned : win::GetOwnedWindows(hwnd)) win::DestroyWindow(owned);
    }
    return WndBaseOf<IIdWnd>::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
