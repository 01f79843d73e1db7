// Destroy, final-message and close steps of the program's host windows.
#include "UI/WndBase.h"

void WndBase::Close() { SendMessage(win::WM_CLOSE, 1, 0); }

bool WndBase::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                   win::LRESULT& result) {
    if (msg == win::WM_DESTROY) {
        toolkit::SHostWnd::OnDestroy();
        destroyHandlers();
        result = 0;
        return true;
    }
    return toolkit::SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void WndBase::OnFinalMessage(win::HWND hwnd) {
    toolkit::SHostWnd::OnFinalMessage(hwnd);
    delete this;
}
