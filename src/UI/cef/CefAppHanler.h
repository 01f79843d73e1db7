// The browser engine's application object: adds the program's command-line switches, turns the engine's pump
// requests into work on thread 0 (through the loader), and carries the page side: the `android` object on every
// frame's `window` and the answers from the client that reach the page's main frame. The page side runs in WebKit's
// web process, where the client's web-process module makes its own instance (CefRenderModule.cpp).
//
// Threads: OnScheduleMessagePumpWork and SetLoader on any thread; OnBeforeCommandLineProcessing on the thread
// that starts the engine; the render-side callbacks on the web process's main thread, which alone uses the map of
// page handlers.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "browser/App.h"
#include "browser/Browser.h"
#include "browser/BrowserProcessHandler.h"
#include "browser/RenderProcessHandler.h"

class IPumpScheduler;
class RenderBrowserHandler;

class CefAppHanler : public browser::App, public browser::BrowserProcessHandler, public browser::RenderProcessHandler {
public:
    // The loader that pumps (null detaches it; pump requests are then dropped).
    void SetLoader(IPumpScheduler* loader);

    // App
    void OnBeforeCommandLineProcessing(const std::string& processType, browser::CommandLine& commandLine) override;
    browser::BrowserProcessHandler* GetBrowserProcessHandler() override { return this; }
    browser::RenderProcessHandler* GetRenderProcessHandler() override { return this; }

    // BrowserProcessHandler
    void OnScheduleMessagePumpWork(int64_t delayMs) override;

    // RenderProcessHandler
    void OnContextCreated(browser::BrowserPtr browser, std::shared_ptr<browser::Frame> frame,
                          browser::ScriptContextPtr context) override;
    void OnContextReleased(browser::BrowserPtr browser, std::shared_ptr<browser::Frame> frame,
                           browser::ScriptContextPtr context) override;
    bool OnBeforeNavigation(browser::BrowserPtr browser, std::shared_ptr<browser::Frame> frame,
                            const std::string& url) override;
    bool OnProcessMessageReceived(browser::BrowserPtr browser, std::shared_ptr<browser::Frame> frame,
                                  browser::ProcessId source, browser::ProcessMessagePtr message) override;

    // Web process: browsers with a page handler now.
    size_t HandlerCount() const { return handlers_.size(); }

private:
    std::mutex loaderMutex_;
    IPumpScheduler* loader_ = nullptr;
    std::map<int, std::shared_ptr<RenderBrowserHandler>> handlers_;
};
