// Page script contexts over JavaScriptCore contexts.
#include "browser/ScriptContext.h"

#include <jsc/jsc.h>

#include <vector>

namespace browser {
namespace {

// Ties a frame's JavaScriptCore context to a per-thread stack of entered contexts. Enter pushes a
// shared reference, so a context stays alive until its Exit, and the two have to be paired in
// last-in, first-out order. Invalidate leaves the stack alone, so a context released while entered
// can still be exited.
std::vector<std::shared_ptr<ScriptContext>>& EnteredStack() {
    thread_local std::vector<std::shared_ptr<ScriptContext>> stack;
    return stack;
}

}  // namespace

ScriptContext::ScriptContext(std::shared_ptr<Browser> browser, std::shared_ptr<Frame> frame, JSCContext* context)
    : browser_(browser), frame_(frame), context_(context ? JSC_CONTEXT(g_object_ref(context)) : nullptr) {}

ScriptContext::~ScriptContext() { Invalidate(); }

ScriptValuePtr ScriptContext::GetGlobal() const {
    if (!context_) return ScriptValue::Wrap(nullptr);
    JSCValue* global = jsc_context_get_global_object(context_);
    ScriptValuePtr value = ScriptValue::Wrap(global);
    // The getter handed over a reference and Wrap took one of its own, so the first is dropped
    // here.
    g_object_unref(global);
    return value;
}

bool ScriptContext::Enter() {
    if (!context_) return false;
    EnteredStack().push_back(shared_from_this());
    return true;
}

bool ScriptContext::Exit() {
    auto& stack = EnteredStack();
    if (stack.empty() || stack.back().get() != this) return false;
    stack.pop_back();
    return true;
}

std::shared_ptr<ScriptContext> ScriptContext::GetEnteredContext() {
    auto& stack = EnteredStack();
    return stack.empty() ? nullptr : stack.back();
}

void ScriptContext::Invalidate() {
    if (!context_) return;
    g_object_unref(context_);
    context_ = nullptr;
}

}  // namespace browser
