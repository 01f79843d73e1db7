// Render-side callbacks of the application, called in WebKit's web process (RenderEntry.h): a frame's script
// context made (entered during the call) and released, a page's main document about to be requested (true cancels
// it: nothing is fetched and the view side ends the load as aborted), and messages from the view side (the answer
// goes back as the message's reply).
// Threads: the web process's main thread only.
#pragma once

#include <memory>
#include <string>

#include "browser/BrowserTypes.h"
#include "browser/ProcessMessage.h"
#include "browser/ScriptContext.h"

namespace browser {

class Browser;
class Frame;

class RenderProcessHandler {
public:
    virtual ~RenderProcessHandler() = default;
    virtual void OnContextCreated(std::shared_ptr<Browser>, std::shared_ptr<Frame>, ScriptContextPtr) {}
    virtual void OnContextReleased(std::shared_ptr<Browser>, std::shared_ptr<Frame>, ScriptContextPtr) {}
    // Answer true to cancel the page's main document before it is requested.
    virtual bool OnBeforeNavigation(std::shared_ptr<Browser>, std::shared_ptr<Frame>, const std::string& /*url*/) {
        return false;
    }
    virtual bool OnProcessMessageReceived(std::shared_ptr<Browser>, std::shared_ptr<Frame>, ProcessId /*source*/,
                                          ProcessMessagePtr /*message*/) {
        return false;
    }
};

}  // namespace browser
