// A value of a page's script context: undefined, null, bool, int, string, object (named members) or function
// (a name and a native handler). Functions run only inside an entered context; an exception set by the handler
// makes the call answer null, and the function value keeps the exception text for the caller.
// Renderer thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "browser/ScriptHandler.h"

namespace browser {

class ScriptValue : public std::enable_shared_from_this<ScriptValue> {
public:
    enum class Type { Undefined, Null, Bool, Int, String, Object, Function };

    static ScriptValuePtr CreateUndefined();
    static ScriptValuePtr CreateNull();
    static ScriptValuePtr CreateBool(bool value);
    static ScriptValuePtr CreateInt(int value);
    static ScriptValuePtr CreateString(const std::string& value);
    static ScriptValuePtr CreateObject();
    static ScriptValuePtr CreateFunction(const std::string& name, std::shared_ptr<ScriptHandler> handler);
    // A function whose body is C++ (page programs): answers its result; a thrown ScriptError becomes the call's
    // exception.
    using NativeBody = std::function<ScriptValuePtr(ScriptValuePtr receiver, const ScriptValueList& args)>;
    static ScriptValuePtr CreateNativeFunction(const std::string& name, NativeBody body);

    explicit ScriptValue(Type type) : type_(type) {}

    Type GetType() const { return type_; }
    bool IsUndefined() const { return type_ == Type::Undefined; }
    bool IsNull() const { return type_ == Type::Null; }
    bool IsBool() const { return type_ == Type::Bool; }
    bool IsInt() const { return type_ == Type::Int; }
    bool IsString() const { return type_ == Type::String; }
    bool IsObject() const { return type_ == Type::Object || type_ == Type::Function; }
    bool IsFunction() const { return type_ == Type::Function; }

    bool GetBoolValue() const { return boolValue_; }
    int GetIntValue() const { return intValue_; }
    std::string GetStringValue() const { return stringValue_; }

    // Members of objects and functions. SetValue answers false for other kinds or a null value.
    bool SetValue(const std::string& key, ScriptValuePtr value);
    // The member, or an undefined value.
    ScriptValuePtr GetValue(const std::string& key) const;
    bool HasValue(const std::string& key) const;
    bool DeleteValue(const std::string& key);
    std::vector<std::string> GetKeys() const;
    // Drops every member (a released context's global lets go of what it held).
    void ClearMembers();

    std::string GetFunctionName() const { return functionName_; }
    // Calls the function with `receiver` (null: none) inside the current entered context. Answers the result, or
    // null when the value is no function, no context is entered, or the handler threw (see GetException).
    ScriptValuePtr ExecuteFunction(ScriptValuePtr receiver, const ScriptValueList& arguments);
    bool HasException() const { return !exception_.empty(); }
    const std::string& GetException() const { return exception_; }
    void ClearException() { exception_.clear(); }

private:
    Type type_;
    bool boolValue_ = false;
    int intValue_ = 0;
    std::string stringValue_;
    std::map<std::string, ScriptValuePtr> members_;
    std::string functionName_;
    std::shared_ptr<ScriptHandler> handler_;
    std::string exception_;
};

// Thrown by native function bodies to raise a script error.
struct ScriptError {
    std::string message;
};

}  // namespace browser
