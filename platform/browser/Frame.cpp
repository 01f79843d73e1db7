// Main frames: loading goes through the engine.
#include "browser/Frame.h"

#include "browser/Browser.h"
#include "browser/Engine.h"

namespace browser {

// Turns each frame call into one on its browser, reached by locking `browser_` for the length of
// the call. Once the browser is gone, loads do nothing, the address is empty and the context is
// null.
void Frame::LoadURL(const std::string& url) {
    BrowserPtr b = browser_.lock();
    if (!b) return;
    Engine::Instance().StartLoad(b, url, std::nullopt);
}

void Frame::LoadString(const std::string& html, const std::string& url) {
    BrowserPtr b = browser_.lock();
    if (!b) return;
    // An empty `html` still counts as a document, because the optional then holds a value.
    Engine::Instance().StartLoad(b, url, html);
}

std::string Frame::GetURL() const {
    BrowserPtr b = browser_.lock();
    return b ? b->GetCommittedUrl() : std::string();
}

ScriptContextPtr Frame::GetV8Context() const {
    BrowserPtr b = browser_.lock();
    return b ? b->rendererContext : nullptr;
}

}  // namespace browser
