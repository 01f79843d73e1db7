// A browser's life: created, pop-ups it wants to open, closing and closed.
// Pump thread only (called inside DoMessageLoopWork, or inside CreateBrowserSync).
#pragma once

#include <memory>
#include <string>

namespace browser {

class Browser;
class Frame;

class LifeSpanHandler {
public:
    virtual ~LifeSpanHandler() = default;
    // Answer true to cancel the pop-up; false lets the engine open it as its own window.
    virtual bool OnBeforePopup(std::shared_ptr<Browser>, std::shared_ptr<Frame>, const std::string& /*targetUrl*/) {
        return false;
    }
    virtual void OnAfterCreated(std::shared_ptr<Browser>) {}
    // Answer false to let the close go on.
    virtual bool DoClose(std::shared_ptr<Browser>) { return false; }
    virtual void OnBeforeClose(std::shared_ptr<Browser>) {}
};

}  // namespace browser
