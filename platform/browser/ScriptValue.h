// A value of a page's script context, backed by a JavaScriptCore value in WebKit's web process: undefined, null,
// bool, number, string, object or function. Values are made in the innermost entered context (the layer enters a
// page's context around OnContextCreated and around the page's calls into native functions; code elsewhere enters
// it itself); made without one they are undefined and hold nothing. Objects and functions are the page's own: a
// member set here is a real property that the page's scripts see.
//
// Threads: the web process's main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "browser/ScriptHandler.h"

struct _JSCValue;

namespace browser {

class ScriptValue {
public:
    enum class Type { Undefined, Null, Bool, Int, Double, String, Object, Function };

    static ScriptValuePtr CreateUndefined();
    static ScriptValuePtr CreateNull();
    static ScriptValuePtr CreateBool(bool value);
    static ScriptValuePtr CreateInt(int value);
    static ScriptValuePtr CreateString(const std::string& value);
    static ScriptValuePtr CreateObject();
    // A function named `name` whose calls go to `handler` (kept as long as the page keeps the function).
    static ScriptValuePtr CreateFunction(const std::string& name, std::shared_ptr<ScriptHandler> handler);
    // Layer: a value over a JavaScriptCore value (a reference of its own is taken; null gives undefined).
    static ScriptValuePtr Wrap(_JSCValue* value);

    ~ScriptValue();
    ScriptValue(const ScriptValue&) = delete;
    ScriptValue& operator=(const ScriptValue&) = delete;

    Type GetType() const;
    bool IsUndefined() const { return GetType() == Type::Undefined; }
    bool IsNull() const { return GetType() == Type::Null; }
    bool IsBool() const { return GetType() == Type::Bool; }
    // A number that is a whole 32-bit value.
    bool IsInt() const { return GetType() == Type::Int; }
    bool IsDouble() const { return GetType() == Type::Double || GetType() == Type::Int; }
    bool IsString() const { return GetType() == Type::String; }
    bool IsObject() const { return GetType() == Type::Object || GetType() == Type::Function; }
    bool IsFunction() const { return GetType() == Type::Function; }

    // The value as its type; false, 0 or "" for a value of another type.
    bool GetBoolValue() const;
    int GetIntValue() const;
    double GetDoubleValue() const;
    std::string GetStringValue() const;

    // Properties of objects and functions. SetValue answers false for other kinds or a null value.
    bool SetValue(const std::string& key, ScriptValuePtr value);
    // The property, or an undefined value.
    ScriptValuePtr GetValue(const std::string& key) const;
    bool HasValue(const std::string& key) const;
    bool DeleteValue(const std::string& key);
    // The enumerable property names.
    std::vector<std::string> GetKeys() const;

    // Calls the function with `receiver` as `this` (null: none, as a plain call) inside the entered context.
    // Answers the result, or null when the value is no function, no context is entered, or the call threw (its
    // message in GetException).
    ScriptValuePtr ExecuteFunction(ScriptValuePtr receiver, const ScriptValueList& arguments);
    bool HasException() const { return !exception_.empty(); }
    const std::string& GetException() const { return exception_; }
    void ClearException() { exception_.clear(); }

    // Layer: the JavaScriptCore value (null for a value made without a context).
    _JSCValue* Raw() const { return value_; }

private:
    explicit ScriptValue(_JSCValue* value) : value_(value) {}

    _JSCValue* value_ = nullptr;  // owned reference
    std::string exception_;
};

}  // namespace browser
