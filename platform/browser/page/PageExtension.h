// The page side of the layer in WebKit's web process: the module's start, the pages of the process as browsers,
// and the program's render-process handler (from CreateRenderApp) called where the engine would call it:
// OnContextCreated when a frame's window object is made (the context entered during the call), OnContextReleased
// when the frame gets a new document, goes away or its page closes, OnBeforeNavigation before a page's main
// document is requested (true cancels it), and OnProcessMessageReceived for each message from the view (its answer
// goes back to the view as the message's reply).
//
// Threads: the web process's main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "browser/App.h"
#include "browser/page/PageBrowser.h"

struct _WebKitWebExtension;
struct _WebKitWebPage;
struct _WebKitFrame;

namespace browser {

class RenderProcessHandler;

class PageExtension {
public:
    static PageExtension& Instance();

    // The module starts: the program's application object is made and the signals are connected.
    void Start(_WebKitWebExtension* extension);

    // Signal handlers (layer).
    void PageCreated(_WebKitWebPage* page);
    void PageGone(uint64_t pageId);
    void WindowObjectCleared(_WebKitWebPage* page, _WebKitFrame* frame);
    void FrameGone(uint64_t pageId, int64_t frameId);
    bool MessageReceived(_WebKitWebPage* page, const ProcessMessagePtr& message);
    bool BeforeNavigation(_WebKitWebPage* page, const std::string& url);

private:
    PageExtension() = default;
    RenderProcessHandler* Handler() const;
    std::shared_ptr<PageBrowser> BrowserFor(_WebKitWebPage* page);
    void Release(const std::shared_ptr<PageBrowser>& browser, const std::shared_ptr<PageFrame>& frame);

    std::shared_ptr<App> app_;
    std::map<uint64_t, std::shared_ptr<PageBrowser>> pages_;
};

}  // namespace browser
