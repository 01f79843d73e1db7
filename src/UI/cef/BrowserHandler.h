// The off-screen control's browser client: creates the windowless browser on the first load (later loads before
// it exists replace the pending address), shows an error page for failed loads, suppresses the context menu,
// hands painted pixels to the control and answers the page's requests: user data for "get_init_info_req" (only
// to main frames of pages on the platform's own hosts), "close_window" and "transferParam" for its own browser.
//
// Threads: UI thread (thread 0) only; the engine calls it inside the message pump there.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "browser/Browser.h"
#include "browser/Client.h"
#include "browser/ContextMenuHandler.h"
#include "browser/Frame.h"
#include "browser/LifeSpanHandler.h"
#include "browser/LoadHandler.h"
#include "browser/RenderHandler.h"
#include "win/Message.h"

class OsrWebCtrl;

class BrowserHandler : public browser::Client,
                       public browser::RenderHandler,
                       public browser::LifeSpanHandler,
                       public browser::LoadHandler,
                       public browser::ContextMenuHandler,
                       public std::enable_shared_from_this<BrowserHandler> {
public:
    BrowserHandler(win::HWND host, OsrWebCtrl* ctrl) : host_(host), ctrl_(ctrl) {}

    void Load(const std::string& url);
    void SubmitExam();
    // The control is going: forget it and close the browser forcibly.
    void Detach();
    browser::BrowserPtr GetBrowser() const { return browser_; }
    bool IsCreationPending() const { return pending_; }
    const std::string& PendingUrl() const { return pendingUrl_; }
    bool IsMouseCaptured() const { return captured_; }
    void SetMouseCaptured(bool captured) { captured_ = captured; }

    // The hosts whose pages may receive the user's init info ("browser.pageHosts", comma-separated; default: the
    // application server's host and the three H5 page hosts).
    static std::vector<std::string> AllowedPageHosts();
    // The platform base URL handed to pages.
    static std::string PlatformBaseUrl();
    // The error page shown for failed loads.
    static const char* ErrorPageHtml();

    // Client
    browser::RenderHandler* GetRenderHandler() override { return this; }
    browser::LifeSpanHandler* GetLifeSpanHandler() override { return this; }
    browser::LoadHandler* GetLoadHandler() override { return this; }
    browser::ContextMenuHandler* GetContextMenuHandler() override { return this; }
    bool OnProcessMessageReceived(browser::BrowserPtr browser, std::shared_ptr<browser::Frame> frame,
                                  browser::ProcessId source, browser::ProcessMessagePtr message) override;
    // RenderHandler
    bool GetViewRect(browser::BrowserPtr browser, browser::Rect& rect) override;
    void OnPaint(browser::BrowserPtr browser, browser::PaintElementType type,
                 const std::vector<browser::Rect>& dirtyRects, const void* buffer, int width, int height) override;
    // LifeSpanHandler
    bool OnBeforePopup(browser::BrowserPtr, std::shared_ptr<browser::Frame>, const std::string&) override {
        return false;
    }
    void OnAfterCreated(browser::BrowserPtr browser) override;
    bool DoClose(browser::BrowserPtr) override { return false; }
    void OnBeforeClose(browser::BrowserPtr browser) override;
    // LoadHandler
    void OnLoadError(browser::BrowserPtr browser, std::shared_ptr<browser::Frame> frame, int errorCode,
                     const std::string& errorText, const std::string& failedUrl) override;
    // ContextMenuHandler
    void OnBeforeContextMenu(browser::BrowserPtr, std::shared_ptr<browser::Frame>, browser::MenuModel& model) override;

private:
    // Whether `frame` is the main frame of a platform page host (AllowedPageHosts); logs the refusal of `what`.
    static bool FromPlatformPage(const browser::FramePtr& frame, const char* what);
    bool AnswerInitInfo(const browser::BrowserPtr& browser, const browser::FramePtr& frame,
                        browser::ProcessMessagePtr request);

    win::HWND host_;
    OsrWebCtrl* ctrl_;  // not owned; cleared by Detach
    browser::BrowserPtr browser_;
    bool pending_ = false;
    std::string pendingUrl_;
    bool captured_ = false;
};
