// The stand-in main window.
#include "UI/MainWnd.h"

#include "win/WindowState.h"

MainWnd* MainWnd::CreateWnd() {
    auto* wnd = new MainWnd;
    wnd->Create(nullptr);
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    wnd->SetWindowTitle(kCaption);
    wnd->CenterWindow();
    wnd->ShowWindow(win::SW_SHOW);
    return wnd;
}
