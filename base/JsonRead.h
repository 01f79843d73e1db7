// The one reader of JSON text in the system: platform replies, IM messages, hub frames, configuration and save files
// all go through it, into jsoncpp values or jansson values as their users hold them. Every fault of the text (bad
// syntax, nesting deeper than kJsonMaxDepth, trailing text or a repeated key where the rules refuse them) is a failure
// with a description for the caller's log line, never an exception and never a partial value.
//
// Threads: every function is safe from any thread.
#pragma once

#include <jansson.h>
#include <json/value.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace base {

// The deepest nesting of arrays and objects a text may have. Every reply, message and file of the system stays far
// below it; past it the parsers' recursion would only serve a hostile text.
inline constexpr int kJsonMaxDepth = 128;

// What a jsoncpp read accepts beyond one value; the defaults are jsoncpp's own reader's.
struct JsonReadRules {
    bool failIfExtra = false;    // text after the value is a fault
    bool rejectDupKeys = false;  // a key repeated in one object is a fault
};

// Parses `text` into `out` (jsoncpp). False, with `error` describing the fault when given, on any fault; `out` is then
// left null.
bool ReadJson(std::string_view text, Json::Value* out, std::string* error = nullptr, const JsonReadRules& rules = {});

struct JanssonFree {
    void operator()(json_t* value) const { json_decref(value); }
};
using JanssonPtr = std::unique_ptr<json_t, JanssonFree>;

// Parses `text` with jansson and its decoding flags (JSON_REJECT_DUPLICATES, ...); text after the value is always a
// fault. Null, with `error` describing the fault when given, on any fault; `line`, when given, gets the line of the
// fault (0 when it has none).
JanssonPtr ReadJansson(std::string_view text, size_t flags, std::string* error = nullptr, int* line = nullptr);
// The same for a file's whole content; a file that cannot be read is a fault too. The description of a fault of the
// text is jansson's own (its line in `line`).
JanssonPtr ReadJanssonFile(const std::string& path, size_t flags, std::string* error = nullptr, int* line = nullptr);

// The offset of the bracket at which the text's arrays and objects first nest deeper than `maxDepth` (brackets inside
// strings and comments do not count); npos when they never do.
size_t JsonTooDeepAt(std::string_view text, int maxDepth = kJsonMaxDepth);

}  // namespace base
