// The toolkit control "osrWebCtrl": shows an H5 page of a windowless browser inside a toolkit window. It keeps a
// 32-bit picture (blue, green, red, alpha; opaque white at first) the size of the control, into which the
// browser's painted pixels are copied, and draws it with per-pixel alpha. The host window forwards its mouse,
// keyboard and focus messages; the page's close and transfer requests come back as CloseEvent and
// TransferCallback.
//
// Threads: UI thread only (the host window's thread, where the engine's browser-side callbacks run).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Module/HandlerList.h"
#include "toolkit/SBitmap.h"
#include "toolkit/SWindow.h"

class BrowserHandler;

class OsrWebCtrl : public toolkit::SWindow {
    TK_CLASS_NAME(OsrWebCtrl, toolkit::SWindow, "osrWebCtrl")
public:
    OsrWebCtrl();
    ~OsrWebCtrl() override;

    // Prepares off-screen painting and the browser client; the browser is made by the first Load.
    void InitBrowser();
    void Load(const std::string& url);
    void SubmitExam();
    // Hands a host-window message to the browser; `handled` is set only for presses inside the control and
    // releases it takes.
    win::LRESULT ForwardMessage(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam, bool& handled);
    // For host windows showing a page: offers `web` (null when gone) the messages a page sees first (mouse, key,
    // size to focus, paint, erase, cancel-mode, mouse-leave). True with `result` set when the control handled it.
    static bool OfferHostMessage(OsrWebCtrl* web, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam,
                                 win::LRESULT& result);
    // The main frame's address, empty without a browser.
    std::string GetUrl() const;

    // Fired when the page asks to close.
    HandlerList<void()> CloseEvent;
    // Called when the control is destroyed (may be empty).
    std::function<void()> DestroyCallback;
    // Called with 1 when the page reports success through transferData (may be empty).
    std::function<void(int)> TransferCallback;

    // Fires CloseEvent from a copy of its handlers: a handler may close the window and destroy this control.
    void FireCloseEvent();
    // The browser client's painted pixels: the overlap with the picture is copied row by row.
    void OnBrowserPaint(const void* buffer, int width, int height);
    const toolkit::SBitmap* GetPicture() const { return dib_.get(); }
    std::shared_ptr<BrowserHandler> GetHandler() const { return handler_; }

    void OnPaint(toolkit::IRenderTarget* rt) override;
    void OnSize(unsigned type, toolkit::CSize size) override;
    void OnDestroy() override;

private:
    void SizeDib(int width, int height);
    toolkit::CPoint ToControl(toolkit::CPoint hostPoint) const;
    win::LRESULT ForwardMouse(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam, bool& handled);
    win::LRESULT ForwardKey(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);

    std::shared_ptr<toolkit::SBitmap> dib_;
    int dibWidth_ = 0;
    int dibHeight_ = 0;
    std::shared_ptr<BrowserHandler> handler_;
};
