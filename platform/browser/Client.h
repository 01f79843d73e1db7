// A browser's client: its handlers (any may be null) and the process messages that reach the browser side.
// The engine keeps the client alive as long as its browser. Pump thread only.
#pragma once

#include <memory>

#include "browser/BrowserTypes.h"
#include "browser/ProcessMessage.h"

namespace browser {

class Browser;
class Frame;
class RenderHandler;
class LifeSpanHandler;
class LoadHandler;
class ContextMenuHandler;

class Client {
public:
    virtual ~Client() = default;
    virtual RenderHandler* GetRenderHandler() { return nullptr; }
    virtual LifeSpanHandler* GetLifeSpanHandler() { return nullptr; }
    virtual LoadHandler* GetLoadHandler() { return nullptr; }
    virtual ContextMenuHandler* GetContextMenuHandler() { return nullptr; }
    // A message from the page's renderer side; answer true when handled.
    virtual bool OnProcessMessageReceived(std::shared_ptr<Browser>, std::shared_ptr<Frame>, ProcessId /*source*/,
                                          ProcessMessagePtr /*message*/) {
        return false;
    }
};

}  // namespace browser
