// What a page program sees of its page: the browser, the script context and its global object (`window`), calls
// into the page's functions (as the page's own script would make them), native global functions, an input
// listener, pop-ups and the colour the page paints.
// Renderer thread only: page programs run there, inside the page's entered context.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "browser/Browser.h"
#include "browser/InputRecord.h"
#include "browser/ScriptContext.h"
#include "browser/ScriptValue.h"

namespace browser {

class Page {
public:
    Page(BrowserPtr browser, ScriptContextPtr context) : browser_(std::move(browser)), context_(std::move(context)) {}

    BrowserPtr GetBrowser() const { return browser_; }
    ScriptContextPtr GetContext() const { return context_; }
    ScriptValuePtr Global() const { return context_->GetGlobal(); }
    std::string Url() const;
    std::string Document() const;

    struct CallResult {
        ScriptValuePtr value;   // null when the call threw or found no function
        std::string exception;  // the thrown error's text
        bool Threw() const { return !exception.empty(); }
    };
    // Calls a global function ("cb") or an object's member function ("android.fetchUserInfo", the object as
    // receiver). A missing function is a thrown error "<path> is not a function".
    CallResult Call(const std::string& path, const ScriptValueList& args = {});
    // Defines a global function with a C++ body.
    void DefineFunction(const std::string& name, ScriptValue::NativeBody body);
    // Input events reaching the page from now on.
    void OnInput(std::function<void(const InputRecord&)> listener);
    // The page asks for a new window (window.open).
    void OpenPopup(const std::string& url);
    // The colour (blue, green, red, alpha bytes as 0xAARRGGBB) the page paints from its next paint on.
    void SetPaintColor(uint32_t argb);

private:
    BrowserPtr browser_;
    ScriptContextPtr context_;
};

// A page's script: C++ run on the renderer thread when the page's context is ready.
using PageProgram = std::function<void(Page&)>;

}  // namespace browser
