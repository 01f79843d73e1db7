// The native side of a script function: called when the page calls a function made with this handler.
// Threads: the web process's main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace browser {

class ScriptValue;
using ScriptValuePtr = std::shared_ptr<ScriptValue>;
using ScriptValueList = std::vector<ScriptValuePtr>;

class ScriptHandler {
public:
    virtual ~ScriptHandler() = default;
    // `name` is the function's name; `object` its receiver, which the engine does not hand over (always null).
    // Answers true when it handled the call; `retval` is the result for the page (undefined when null), a
    // non-empty `exception` is thrown in the page as an Error with that message.
    virtual bool Execute(const std::string& name, ScriptValuePtr object, const ScriptValueList& arguments,
                         ScriptValuePtr& retval, std::string& exception) = 0;
};

}  // namespace browser
