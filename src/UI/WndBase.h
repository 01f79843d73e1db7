// The host-window steps every registry-kept window shares: on WM_DESTROY the toolkit's destroy handling and then
// the IWnd destroyed event; after the final message the object deletes itself; Close sends the window WM_CLOSE
// (1, 0) and returns once it was handled. Pop-ups hide themselves after the current message with HideLater.
//
// Threads: UI thread only (the thread that created the native window).
#pragma once

#include <cstdint>
#include <string>

#include "UI/IWnd.h"
#include "toolkit/SHostWnd.h"

class WndBase : public toolkit::SHostWnd, public IWnd {
public:
    explicit WndBase(const std::string& layoutResId = "") : toolkit::SHostWnd(layoutResId) {}

    // Sends the own native window WM_CLOSE with wParam 1 and lParam 0.
    void Close() override;

protected:
    // Hides the window once the current message has been handled (at once without a timer service); a second call
    // replaces a pending one. Destruction drops a pending hide.
    void HideLater();
    void CancelHideLater();

    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;
    void OnFinalMessage(win::HWND hwnd) override;

private:
    uint64_t hideTimer_ = 0;
};
