// Script values of page contexts.
#include "browser/ScriptValue.h"

#include "browser/ScriptContext.h"

namespace browser {
namespace {

constexpr char kNoContext[] = "no entered context";
constexpr char kNotFunction[] = "not a function";

// Runs a C++ body as a handler.
class NativeHandler : public ScriptHandler {
public:
    explicit NativeHandler(ScriptValue::NativeBody body) : body_(std::move(body)) {}
    bool Execute(const std::string&, ScriptValuePtr object, const ScriptValueList& arguments, ScriptValuePtr& retval,
                 std::string& exception) override {
        try {
            retval = body_(std::move(object), arguments);
        } catch (const ScriptError& e) {
            exception = e.message;
        }
        return true;
    }

private:
    ScriptValue::NativeBody body_;
};

}  // namespace

ScriptValuePtr ScriptValue::CreateUndefined() { return std::make_shared<ScriptValue>(Type::Undefined); }
ScriptValuePtr ScriptValue::CreateNull() { return std::make_shared<ScriptValue>(Type::Null); }

ScriptValuePtr ScriptValue::CreateBool(bool value) {
    auto v = std::make_shared<ScriptValue>(Type::Bool);
    v->boolValue_ = value;
    return v;
}

ScriptValuePtr ScriptValue::CreateInt(int value) {
    auto v = std::make_shared<ScriptValue>(Type::Int);
    v->intValue_ = value;
    return v;
}

ScriptValuePtr ScriptValue::CreateString(const std::string& value) {
    auto v = std::make_shared<ScriptValue>(Type::String);
    v->stringValue_ = value;
    return v;
}

ScriptValuePtr ScriptValue::CreateObject() { return std::make_shared<ScriptValue>(Type::Object); }

ScriptValuePtr ScriptValue::CreateFunction(const std::string& name, std::shared_ptr<ScriptHandler> handler) {
    auto v = std::make_shared<ScriptValue>(Type::Function);
    v->functionName_ = name;
    v->handler_ = std::move(handler);
    return v;
}

ScriptValuePtr ScriptValue::CreateNativeFunction(const std::string& name, NativeBody body) {
    return CreateFunction(name, std::make_shared<NativeHandler>(std::move(body)));
}

bool ScriptValue::SetValue(const std::string& key, ScriptValuePtr value) {
    if (!IsObject() || !value) return false;
    members_[key] = std::move(value);
    return true;
}

ScriptValuePtr ScriptValue::GetValue(const std::string& key) const {
    auto it = members_.find(key);
    if (it == members_.end()) return CreateUndefined();
    return it->second;
}

bool ScriptValue::HasValue(const std::string& key) const { return members_.count(key) != 0; }

bool ScriptValue::DeleteValue(const std::string& key) { return members_.erase(key) != 0; }

std::vector<std::string> ScriptValue::GetKeys() const {
    std::vector<std::string> keys;
    for (const auto& [k, v] : members_) keys.push_back(k);
    return keys;
}

void ScriptValue::ClearMembers() {
    // Members may hold this value again through their own members: move them out before they go.
    std::map<std::string, ScriptValuePtr> doomed;
    doomed.swap(members_);
    for (auto& [k, v] : doomed) {
        if (v && v.get() != this && v->IsObject()) v->ClearMembers();
    }
}

ScriptValuePtr ScriptValue::ExecuteFunction(ScriptValuePtr receiver, const ScriptValueList& arguments) {
    exception_.clear();
    if (!IsFunction() || !handler_) {
        exception_ = kNotFunction;
        return nullptr;
    }
    if (!ScriptContext::GetEnteredContext()) {
        exception_ = kNoContext;
        return nullptr;
    }
    ScriptValuePtr retval;
    std::string exception;
    // Keep the handler alive for the call even if the page replaces the function meanwhile.
    std::shared_ptr<ScriptHandler> handler = handler_;
    bool handled = handler->Execute(functionName_, std::move(receiver), arguments, retval, exception);
    if (!exception.empty()) {
        exception_ = exception;
        return nullptr;
    }
    if (!handled || !retval) return CreateUndefined();
    return retval;
}

}  // namespace browser
