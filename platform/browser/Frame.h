// The main frame of a browser: loading an address or an HTML text under an address, the committed address, and
// (on the renderer thread) the page's script context.
//
// Threads: LoadURL and LoadString on the pump thread; GetURL from any thread; GetV8Context on the renderer thread.
#pragma once

#include <memory>
#include <string>

#include "browser/ScriptContext.h"

namespace browser {

class Browser;

class Frame {
public:
    explicit Frame(std::weak_ptr<Browser> browser) : browser_(std::move(browser)) {}

    bool IsMain() const { return true; }
    bool IsValid() const { return !browser_.expired(); }
    int64_t GetIdentifier() const { return 1; }
    std::shared_ptr<Browser> GetBrowser() const { return browser_.lock(); }
    // Starts loading; a load still running is aborted (its OnLoadError reports ERR_ABORTED).
    void LoadURL(const std::string& url);
    // Shows `html` as the document of `url` (no network).
    void LoadString(const std::string& html, const std::string& url);
    // The address of the page shown now ("" before the first page).
    std::string GetURL() const;
    // The page's current script context, or null.
    ScriptContextPtr GetV8Context() const;

private:
    std::weak_ptr<Browser> browser_;
};

}  // namespace browser
