// The windowed web view: a browser in a native child window of a toolkit host window, made by the real-window
// loader for "realwnd" elements of class "cef_view". It creates the browser at once, closes it on request and
// logs loading errors; developer tools open after a load only when the global key "browser.devTools" is 1.
//
// Threads: UI thread (thread 0) only; the engine's callbacks come inside the message pump there.
#pragma once

#include <memory>
#include <string>

#include "browser/Browser.h"
#include "browser/BrowserTypes.h"
#include "browser/Client.h"
#include "browser/LifeSpanHandler.h"
#include "browser/LoadHandler.h"
#include "win/Message.h"

class WebView : public browser::Client,
                public browser::LifeSpanHandler,
                public browser::LoadHandler,
                public std::enable_shared_from_this<WebView> {
public:
    // The view's place in its parent: (30, 50) to (400, 400).
    static constexpr int kLeft = 30, kTop = 50, kRight = 400, kBottom = 400;

    // Creates the browser as a child window of `parent` showing `startUrl`; answers its window (null on failure).
    win::HWND Create(win::HWND parent, const std::string& startUrl);
    // Closes the browser forcibly and lets go of it.
    void Close();
    browser::BrowserPtr GetBrowser() const { return browser_; }

    browser::LifeSpanHandler* GetLifeSpanHandler() override { return this; }
    browser::LoadHandler* GetLoadHandler() override { return this; }
    bool OnBeforePopup(browser::BrowserPtr, std::shared_ptr<browser::Frame>, const std::string&) override {
        return false;
    }
    void OnAfterCreated(browser::BrowserPtr browser) override { browser_ = browser; }
    bool DoClose(browser::BrowserPtr) override { return false; }
    void OnBeforeClose(browser::BrowserPtr) override { browser_.reset(); }
    void OnLoadError(browser::BrowserPtr browser, std::shared_ptr<browser::Frame> frame, int errorCode,
                     const std::string& errorText, const std::string& failedUrl) override;
    void OnLoadEnd(browser::BrowserPtr browser, std::shared_ptr<browser::Frame> frame, int httpStatusCode) override;

private:
    browser::BrowserPtr browser_;
    browser::BrowserSettings settings_;
    browser::WindowInfo windowInfo_;
    bool devToolsShown_ = false;
};
