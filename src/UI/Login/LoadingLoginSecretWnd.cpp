// The token login's waiting box.
#include "UI/Login/LoadingLoginSecretWnd.h"

#include "win/WindowState.h"

namespace {
const char kLayout[] = "layout:login_secret.loading.wnd";
}  // namespace

LoadingLoginSecretWnd::LoadingLoginSecretWnd() : WndBase(kLayout) {}

LoadingLoginSecretWnd* LoadingLoginSecretWnd::CreateWnd(win::HWND parent) {
    auto* wnd = new LoadingLoginSecretWnd;
    if (!wnd->Create(parent)) {
        // A window that could not be made got its final message, which deleted the object.
        return nullptr;
    }
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    wnd->ShowWindow(win::SW_SHOWNORMAL);
    wnd->SetWindowPos(win::HWND_TOPMOST, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE);
    return wnd;
}
