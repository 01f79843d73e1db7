// The host-window steps every registry-kept window shares: on WM_DESTROY the toolkit's destroy handling and then
// the window interface's destroyed event; after the final message the object deletes itself; Close sends the window
// WM_CLOSE (1, 0) and returns once it was handled. Pop-ups hide themselves after the current message with HideLater.
// `WndBaseOf` takes the window interface (IWnd, or one derived from it such as IIdWnd) and the toolkit host
// (SHostWnd, or one derived from it such as SHostDialog); `WndBase` is the plain one.
//
// Threads: UI thread only (the thread that created the native window).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "UI/IWnd.h"
#include "toolkit/SHostWnd.h"

namespace wndbase {
// Hides `host` once the current message has been handled (at once without a timer service), replacing a pending
// hide kept in `timer`.
void HideLater(toolkit::SHostWnd* host, uint64_t* timer);
// Drops the pending hide kept in `timer`.
void CancelHide(uint64_t* timer);
}  // namespace wndbase

template <class Face, class Host = toolkit::SHostWnd>
class WndBaseOf : public Host, public Face {
public:
    // `faceArgs` go to the window interface (the id of an IIdWnd).
    template <class... FaceArgs>
    explicit WndBaseOf(const std::string& layoutResId = "", FaceArgs&&... faceArgs)
        : Host(layoutResId), Face(std::forward<FaceArgs>(faceArgs)...) {}

    // Sends the own native window WM_CLOSE with wParam 1 and lParam 0.
    void Close() override { this->SendMessage(win::WM_CLOSE, 1, 0); }

protected:
    // Hides the window once the current message has been handled; a second call replaces a pending one.
    // Destruction drops a pending hide.
    void HideLater() { wndbase::HideLater(this, &hideTimer_); }
    void CancelHideLater() { wndbase::CancelHide(&hideTimer_); }

    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override {
        if (msg == win::WM_DESTROY) {
            // A pending hide must not reach a destroyed window.
            CancelHideLater();
            Host::OnDestroy();
            this->destroyHandlers();
            result = 0;
            return true;
        }
        return Host::ProcessWindowMessage(hwnd, msg, wp, lp, result);
    }
    void OnFinalMessage(win::HWND hwnd) override {
        Host::OnFinalMessage(hwnd);
        delete this;
    }

private:
    uint64_t hideTimer_ = 0;
};

class WndBase : public WndBaseOf<IWnd> {
public:
    using WndBaseOf<IWnd>::WndBaseOf;
};
