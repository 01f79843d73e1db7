// Renderer-side callbacks of the application: page script contexts and messages from the browser side.
// Renderer thread only.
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
    // Answer true to cancel the navigation.
    virtual bool OnBeforeNavigation(std::shared_ptr<Browser>, std::shared_ptr<Frame>, const std::string& /*url*/) {
        return false;
    }
    virtual bool OnProcessMessageReceived(std::shared_ptr<Browser>, std::shared_ptr<Frame>, ProcessId /*source*/,
                                          ProcessMessagePtr /*message*/) {
        return false;
    }
};

}  // namespace browser
