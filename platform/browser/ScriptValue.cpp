// Script values over JavaScriptCore values: kinds, properties, native functions and calls from native code.
#include "browser/ScriptValue.h"

#include <jsc/jsc.h>

#include <cmath>
#include <cstdint>

#include "browser/ScriptContext.h"

namespace browser {
namespace {

// Wraps JavaScriptCore values for native code and carries calls both ways. The Create functions
// make values in the current context, and the typed getters check GetType first and answer a
// default on a mismatch. Calls to a function from CreateFunction arrive in CallHandler, which
// wraps the arguments, runs the handler and hands its result or exception to the page.
// ExecuteFunction goes the other way and keeps a thrown message in the called value. Each wrapper
// owns one reference or holds null, which reads as undefined.
constexpr char kNoContext[] = "no entered context";
constexpr char kNotFunction[] = "not a function";
constexpr char kCall[] = "call";

// The context new values are made in: the innermost entered one, else the one a running callback runs in.
JSCContext* CurrentContext() {
    // An entered context that was invalidated gives null here, without falling back to the running
    // callback's context, so values made then hold nothing.
    if (ScriptContextPtr entered = ScriptContext::GetEnteredContext()) return entered->Raw();
    return jsc_context_get_current();
}

// What a native function keeps: its name, its handler and the context it was made in.
struct FunctionData {
    std::string name;
    std::shared_ptr<ScriptHandler> handler;
    // Weak, so that a function kept by the page does not keep its own context object alive.
    std::weak_ptr<ScriptContext> context;
};

// JavaScriptCore runs this when it lets go of the function; the handler's reference goes with the
// data.
void DeleteFunctionData(gpointer data) { delete static_cast<FunctionData*>(data); }

// The page called a native function: the handler runs inside the function's context; its exception is thrown.
JSCValue* CallHandler(GPtrArray* args, gpointer data) {
    auto* function = static_cast<FunctionData*>(data);
    JSCContext* jsc = jsc_context_get_current();
    ScriptValueList arguments;
    for (guint i = 0; args && i < args->len; ++i) {
        arguments.push_back(ScriptValue::Wrap(static_cast<JSCValue*>(g_ptr_array_index(args, i))));
    }
    ScriptContextPtr context = function->context.lock();
    // Enter fails once the page's document is gone. The handler still runs then, and `entered`
    // keeps Exit from being called without its Enter.
    const bool entered = context && context->Enter();
    // Kept for the call even if the page replaces the function meanwhile.
    std::shared_ptr<ScriptHandler> handler = function->handler;
    ScriptValuePtr retval;
    std::string exception;
    handler->Execute(function->name, nullptr, arguments, retval, exception);
    if (entered) context->Exit();
    if (!exception.empty()) {
        jsc_context_throw(jsc, exception.c_str());
        return jsc_value_new_undefined(jsc);
    }
    // The caller takes over the returned reference, while `retval` drops its own on leaving, so an
    // extra one is added.
    if (retval && retval->Raw()) return JSC_VALUE(g_object_ref(retval->Raw()));
    return jsc_value_new_undefined(jsc);
}

// Takes the context's pending exception: its message, or "" when none.
std::string TakeException(JSCContext* jsc) {
    JSCException* exception = jsc_context_get_exception(jsc);
    if (!exception) return {};
    const char* message = jsc_exception_get_message(exception);
    // The message belongs to the exception and is copied before the clear. An empty message
    // becomes a fixed word, because callers read "" as nothing thrown.
    std::string text = message && *message ? message : "exception";
    jsc_context_clear_exception(jsc);
    return text;
}

}  // namespace

ScriptValuePtr ScriptValue::Wrap(JSCValue* value) {
    return ScriptValuePtr(new ScriptValue(value ? JSC_VALUE(g_object_ref(value)) : nullptr));
}

ScriptValue::~ScriptValue() {
    if (value_) g_object_unref(value_);
}

ScriptValuePtr ScriptValue::CreateUndefined() {
    JSCContext* jsc = CurrentContext();
    return ScriptValuePtr(new ScriptValue(jsc ? jsc_value_new_undefined(jsc) : nullptr));
}

ScriptValuePtr ScriptValue::CreateNull() {
    JSCContext* jsc = CurrentContext();
    return ScriptValuePtr(new ScriptValue(jsc ? jsc_value_new_null(jsc) : nullptr));
}

ScriptValuePtr ScriptValue::CreateBool(bool value) {
    JSCContext* jsc = CurrentContext();
    return ScriptValuePtr(new ScriptValue(jsc ? jsc_value_new_boolean(jsc, value) : nullptr));
}

ScriptValuePtr ScriptValue::CreateInt(int value) {
    JSCContext* jsc = CurrentContext();
    return ScriptValuePtr(new ScriptValue(jsc ? jsc_value_new_number(jsc, value) : nullptr));
}

ScriptValuePtr ScriptValue::CreateString(const std::string& value) {
    JSCContext* jsc = CurrentContext();
    if (!jsc) return ScriptValuePtr(new ScriptValue(nullptr));
    // Passing the bytes with their length keeps a zero byte inside the string, where a C string
    // would end.
    GBytes* bytes = g_bytes_new(value.data(), value.size());
    JSCValue* text = jsc_value_new_string_from_bytes(jsc, bytes);
    g_bytes_unref(bytes);
    return ScriptValuePtr(new ScriptValue(text));
}

ScriptValuePtr ScriptValue::CreateObject() {
    JSCContext* jsc = CurrentContext();
    return ScriptValuePtr(new ScriptValue(jsc ? jsc_value_new_object(jsc, nullptr, nullptr) : nullptr));
}

ScriptValuePtr ScriptValue::CreateFunction(const std::string& name, std::shared_ptr<ScriptHandler> handler) {
    JSCContext* jsc = CurrentContext();
    if (!jsc || !handler) return ScriptValuePtr(new ScriptValue(nullptr));
    // The data is owned by the function from the next call on. With no context entered the weak
    // reference is empty, and CallHandler later runs the handler without entering one.
    auto* data = new FunctionData{name, std::move(handler), ScriptContext::GetEnteredContext()};
    JSCValue* fn = jsc_value_new_function_variadic(jsc, name.c_str(), G_CALLBACK(&CallHandler), data,
                                                   &DeleteFunctionData, JSC_TYPE_VALUE);
    return ScriptValuePtr(new ScriptValue(fn));
}

ScriptValue::Type ScriptValue::GetType() const {
    if (!value_ || jsc_value_is_undefined(value_)) return Type::Undefined;
    if (jsc_value_is_null(value_)) return Type::Null;
    if (jsc_value_is_boolean(value_)) return Type::Bool;
    if (jsc_value_is_number(value_)) {
        const double d = jsc_value_to_double(value_);
        // Script numbers are all doubles, so Int is decided by value: 3.0 is Int, while 3.5,
        // 2147483648 and NaN are Double. The finite and range checks also keep GetIntValue within
        // 32 bits.
        const bool whole = std::isfinite(d) && d == std::trunc(d) && d >= INT32_MIN && d <= INT32_MAX;
        return whole ? Type::Int : Type::Double;
    }
    if (jsc_value_is_string(value_)) return Type::String;
    // Functions are objects too, so this test has to come before the object test or Function would
    // never be answered.
    if (jsc_value_is_function(value_)) return Type::Function;
    if (jsc_value_is_object(value_)) return Type::Object;
    return Type::Undefined;
}

bool ScriptValue::GetBoolValue() const { return IsBool() && jsc_value_to_boolean(value_); }

int ScriptValue::GetIntValue() const { return IsInt() ? jsc_value_to_int32(value_) : 0; }

// IsDouble accepts whole numbers as well, so a script's 3 reads as 3.0 here and as 3 through
// GetIntValue.
double ScriptValue::GetDoubleValue() const { return IsDouble() ? jsc_value_to_double(value_) : 0.0; }

std::string ScriptValue::GetStringValue() const {
    if (!IsString()) return {};
    GBytes* bytes = jsc_value_to_string_as_bytes(value_);
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // GLib may give a null pointer for empty bytes, and a std::string must not be built from null.
    std::string text(data ? data : "", size);
    g_bytes_unref(bytes);
    return text;
}

bool ScriptValue::SetValue(const std::string& key, ScriptValuePtr value) {
    // A value made without a context has nothing to store and is refused; an undefined made inside
    // one is stored as a real property.
    if (!IsObject() || !value || !value->value_) return false;
    jsc_value_object_set_property(value_, key.c_str(), value->value_);
    return true;
}

ScriptValuePtr ScriptValue::GetValue(const std::string& key) const {
    if (!IsObject()) return Wrap(nullptr);
    JSCValue* member = jsc_value_object_get_property(value_, key.c_str());
    // The getter already hands over a reference, so the constructor adopts it; Wrap would add a
    // second one that nobody drops.
    ScriptValuePtr result(new ScriptValue(member));
    return result;
}

bool ScriptValue::HasValue(const std::string& key) const {
    return IsObject() && jsc_value_object_has_property(value_, key.c_str());
}

bool ScriptValue::DeleteValue(const std::string& key) {
    return IsObject() && jsc_value_object_delete_property(value_, key.c_str());
}

std::vector<std::string> ScriptValue::GetKeys() const {
    std::vector<std::string> keys;
    if (!IsObject()) return keys;
    gchar** names = jsc_value_object_enumerate_properties(value_);
    // An object without enumerable properties gives a null list, which both the loop and
    // g_strfreev accept.
    for (gchar** n = names; n && *n; ++n) keys.emplace_back(*n);
    g_strfreev(names);
    return keys;
}

ScriptValuePtr ScriptValue::ExecuteFunction(ScriptValuePtr receiver, const ScriptValueList& arguments) {
    // GetException speaks of the latest call only, so an earlier failure is forgotten first.
    exception_.clear();
    if (!IsFunction()) {
        exception_ = kNotFunction;
        return nullptr;
    }
    if (!ScriptContext::GetEnteredContext()) {
        exception_ = kNoContext;
        return nullptr;
    }
    JSCContext* jsc = jsc_value_get_context(value_);
    // Values made without a context stand for undefined; their stand-ins are let go after the call.
    std::vector<JSCValue*> raw;
    std::vector<JSCValue*> standIns;
    auto add = [&](const ScriptValuePtr& v) {
        if (v && v->value_) {
            raw.push_back(v->value_);
            return;
        }
        standIns.push_back(jsc_value_new_undefined(jsc));
        raw.push_back(standIns.back());
    };
    // The call goes through Function.prototype.call, whose first argument is `this`: a plain call passes undefined
    // (JavaScriptCore's own plain call would pass the global object, even to strict functions).
    add(receiver);
    // A null receiver with arguments a and b gives the list undefined, a, b: three entries, the
    // first being `this`.
    for (const ScriptValuePtr& a : arguments) add(a);
    JSCValue* result = jsc_value_object_invoke_methodv(value_, kCall, raw.size(), raw.data());
    for (JSCValue* v : standIns) g_object_unref(v);
    // Reading the exception also clears it, so it does not stay pending in the page's context
    // after this call.
    std::string thrown = TakeException(jsc);
    // Wrapped before the check below, so that the early return after a throw drops the result's
    // reference too.
    ScriptValuePtr wrapped(new ScriptValue(result));
    if (!thrown.empty()) {
        exception_ = thrown;
        return nullptr;
    }
    return wrapped;
}

}  // namespace browser
