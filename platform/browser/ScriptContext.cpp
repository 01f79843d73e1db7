// Page script contexts.
#include "browser/ScriptContext.h"

#include <vector>

namespace browser {
namespace {

std::vector<std::shared_ptr<ScriptContext>>& EnteredStack() {
    thread_local std::vector<std::shared_ptr<ScriptContext>> stack;
    return stack;
}

}  // namespace

ScriptContext::ScriptContext(std::shared_ptr<Browser> browser, std::shared_ptr<Frame> frame)
    : browser_(browser), frame_(frame), global_(ScriptValue::CreateObject()) {}

bool ScriptContext::Enter() {
    if (!valid_) return false;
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
    valid_ = false;
    global_->ClearMembers();
}

}  // namespace browser
