// A page's script context: its global object (the page's `window`), the browser and frame it belongs to, and
// entering and leaving (a per-thread stack of entered contexts).
// Renderer thread only.
#pragma once

#include <memory>

#include "browser/ScriptValue.h"

namespace browser {

class Browser;
class Frame;

class ScriptContext : public std::enable_shared_from_this<ScriptContext> {
public:
    ScriptContext(std::shared_ptr<Browser> browser, std::shared_ptr<Frame> frame);

    ScriptValuePtr GetGlobal() const { return global_; }
    std::shared_ptr<Browser> GetBrowser() const { return browser_.lock(); }
    std::shared_ptr<Frame> GetFrame() const { return frame_.lock(); }
    // False once the page that owned the context is gone.
    bool IsValid() const { return valid_; }
    // Enter pushes the context on the calling thread's stack; Exit pops it (false when it is not on top).
    bool Enter();
    bool Exit();
    bool IsSame(const std::shared_ptr<ScriptContext>& other) const { return other.get() == this; }

    // The innermost entered context of the calling thread, or null.
    static std::shared_ptr<ScriptContext> GetEnteredContext();

    // Layer: the page is gone; the global lets go of its members.
    void Invalidate();

private:
    std::weak_ptr<Browser> browser_;
    std::weak_ptr<Frame> frame_;
    ScriptValuePtr global_;
    bool valid_ = true;
};

using ScriptContextPtr = std::shared_ptr<ScriptContext>;

}  // namespace browser
