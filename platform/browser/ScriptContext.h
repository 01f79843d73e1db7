// A page's script context in WebKit's web process: the frame's JavaScriptCore context with its global object (the
// page's `window`), the browser and frame it belongs to, and entering and leaving (a per-thread stack of entered
// contexts, which values are made in).
//
// Threads: the web process's main thread only.
#pragma once

#include <memory>

#include "browser/ScriptValue.h"

struct _JSCContext;

namespace browser {

class Browser;
class Frame;

class ScriptContext : public std::enable_shared_from_this<ScriptContext> {
public:
    // Layer: the context of `frame` of `browser`'s page over `context` (a reference of its own is taken).
    ScriptContext(std::shared_ptr<Browser> browser, std::shared_ptr<Frame> frame, _JSCContext* context);
    ~ScriptContext();
    ScriptContext(const ScriptContext&) = delete;
    ScriptContext& operator=(const ScriptContext&) = delete;

    // The global object, or an undefined value once the context is released.
    ScriptValuePtr GetGlobal() const;
    std::shared_ptr<Browser> GetBrowser() const { return browser_.lock(); }
    std::shared_ptr<Frame> GetFrame() const { return frame_.lock(); }
    // False once the page's document that owned the context is gone.
    bool IsValid() const { return context_ != nullptr; }
    // Enter pushes the context on the calling thread's stack (false once released); Exit pops it (false when it is
    // not on top).
    bool Enter();
    bool Exit();
    bool IsSame(const std::shared_ptr<ScriptContext>& other) const { return other.get() == this; }

    // The innermost entered context of the calling thread, or null.
    static std::shared_ptr<ScriptContext> GetEnteredContext();

    // Layer: the document is gone; the context lets go of its JavaScriptCore context.
    void Invalidate();
    _JSCContext* Raw() const { return context_; }

private:
    std::weak_ptr<Browser> browser_;
    std::weak_ptr<Frame> frame_;
    _JSCContext* context_ = nullptr;  // owned reference
};

using ScriptContextPtr = std::shared_ptr<ScriptContext>;

}  // namespace browser
