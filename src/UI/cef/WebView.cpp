// The windowed web view.
#include "UI/cef/WebView.h"

#include "Module/ModuleManager.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Util/Log.h"
#include "browser/Api.h"
#include "win/WindowState.h"

namespace {

// Hosts a browser in a native child window and keeps the reference to it. Create makes the browser
// synchronously with this object as its client, so load callbacks arrive here, and Close ends it.
constexpr char kTag[] = "web";
constexpr char kLoadError[] = "load error: %s";
constexpr char kDevToolsTitle[] = "debuger";
constexpr char kKeyDevTools[] = "browser.devTools";
constexpr win::DWORD kClipSiblings = 0x04000000;
constexpr win::DWORD kTabStop = 0x00010000;

}  // namespace

win::HWND WebView::Create(win::HWND parent, const std::string& startUrl) {
    windowInfo_ = browser::WindowInfo{};
    // The rectangle takes a size, not a second corner: 400 - 30 = 370 wide and 400 - 50 = 350
    // high.
    windowInfo_.SetAsChild(parent, browser::Rect{kLeft, kTop, kRight - kLeft, kBottom - kTop});
    windowInfo_.style = win::WS_CHILD | win::WS_CLIPCHILDREN | kClipSiblings | win::WS_VISIBLE | kTabStop;
    // shared_from_this needs the view to be owned by a shared_ptr already.
    browser_ =
        browser::cef_browser_host_create_browser_sync(windowInfo_, shared_from_this(), startUrl, settings_, nullptr);
    return browser_ ? browser_->GetHost()->GetWindowHandle() : nullptr;
}

void WebView::Close() {
    if (browser_) browser_->GetHost()->CloseBrowser(true);
    // Dropping the reference makes a second Close do nothing.
    browser_.reset();
}

void WebView::OnLoadError(browser::BrowserPtr, std::shared_ptr<browser::Frame>, int, const std::string& errorText,
                          const std::string&) {
    VKLOG_ERROR(kTag, kLoadError, errorText.c_str());
}

void WebView::OnLoadEnd(browser::BrowserPtr browser, std::shared_ptr<browser::Frame>, int) {
    IConfig* config = Get<IConfig>();
    // The key is read again after each load until the tools have been shown, so setting it to 1
    // takes effect at the next load end.
    if (devToolsShown_ || !config || config->GlobalStore()->GetInt(kKeyDevTools, 0) != 1) return;
    devToolsShown_ = true;
    browser::WindowInfo info;
    info.SetAsPopup(nullptr, kDevToolsTitle);
    browser->GetHost()->ShowDevTools(info, shared_from_this(), settings_);
}
