// One browser as both processes see it: its identifier (the WebKit page id, the same on both sides), its main
// frame, reloading and process messages. In the client process (the view side) a browser is a web view with host
// operations; in WebKit's web process (the page side) it is that view's page and has no host.
//
// Threads: view side: the pump thread (the thread that started the engine); page side: the web process's main
// thread. GetIdentifier is safe from any thread.
#pragma once

#include <memory>

#include "browser/BrowserHost.h"
#include "browser/BrowserTypes.h"
#include "browser/ProcessMessage.h"

namespace browser {

class Frame;

class Browser {
public:
    virtual ~Browser() = default;

    virtual int GetIdentifier() const = 0;
    bool IsSame(const std::shared_ptr<Browser>& other) const {
        return other && other->GetIdentifier() == GetIdentifier();
    }
    virtual std::shared_ptr<Frame> GetMainFrame() const = 0;
    // The host operations; null on the page side.
    virtual BrowserHost* GetHost() = 0;
    // View side: true from the start of a main-frame load until its end or error is reported.
    virtual bool IsLoading() const = 0;
    virtual void Reload() = 0;
    // View side: to the page (PID_RENDERER); page side: to the view (PID_BROWSER). False for the other direction
    // or a null message. Messages of one direction arrive in the order they were sent.
    virtual bool SendProcessMessage(ProcessId target, ProcessMessagePtr message) = 0;
};

using BrowserPtr = std::shared_ptr<Browser>;

}  // namespace browser
