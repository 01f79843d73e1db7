// The native side of the page object `android` of one browser's page: turns the page's calls into process
// messages to the client (the browser side).
//
// Threads: the engine's renderer thread only.
#pragma once

#include <memory>

#include "browser/Browser.h"
#include "browser/Frame.h"
#include "browser/ScriptHandler.h"

class RenderBrowserHandler : public browser::ScriptHandler {
public:
    RenderBrowserHandler(browser::BrowserPtr browser, std::shared_ptr<browser::Frame> frame)
        : browser_(std::move(browser)), frame_(std::move(frame)) {}

    bool Execute(const std::string& name, browser::ScriptValuePtr object, const browser::ScriptValueList& arguments,
                 browser::ScriptValuePtr& retval, std::string& exception) override;

    browser::BrowserPtr GetBrowser() const { return browser_; }
    std::shared_ptr<browser::Frame> GetFrame() const { return frame_; }

private:
    browser::BrowserPtr browser_;
    std::shared_ptr<browser::Frame> frame_;
};
