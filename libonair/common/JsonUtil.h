// Small jansson helpers of the media library: an owning pointer, loading with duplicate keys rejected, compact
// writing, and typed reads that fall back to a default when a key is missing or of another JSON type.
//
// Threads: any thread (jansson values are not shared between threads by these helpers).
#pragma once

#include <jansson.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/JsonRead.h"

namespace VKLIVE_COMMON {

using JsonDeleter = base::JanssonFree;
using JsonPtr = base::JanssonPtr;

// Parses a text through the one reader (base/JsonRead.h), rejecting duplicate object keys and nesting deeper than its
// bound; null when it does not parse.
JsonPtr JsonLoad(const std::string& text);
// The same, filling `error` (line and text of the first fault) when it does not parse.
JsonPtr JsonLoad(const std::string& text, json_error_t* error);
// Compact text of a value (no blanks or line breaks); empty when it cannot be written.
std::string JsonDumpCompact(const json_t* value);

// The integer under `key`, cut to 32 bits; `def` when missing or not a JSON integer (or `obj` is null).
int JsonGetInt(const json_t* obj, const char* key, int def);
// The integer under `key` when it fits in 32 bits (signed); `def` when missing, not a JSON integer, or beyond that
// range: never cut.
int JsonGetIntInRange(const json_t* obj, const char* key, int def);
// Whether the integer members of an object fit their fields: 32 bits, signed, except the members named in
// `unsignedKeys` (a null-terminated list), which take 0 to 2^32 - 1. Members of other JSON types are not looked at.
bool JsonIntegersFit(const json_t* obj, const char* const* unsignedKeys);
// The integer under `key` as 64 bits; `def` when missing or not a JSON integer.
int64_t JsonGetInt64(const json_t* obj, const char* key, int64_t def);
// The string under `key`; `def` when missing or not a JSON string.
std::string JsonGetString(const json_t* obj, const char* key, const std::string& def = std::string());
// Sets a string member; a text that is not valid UTF-8 is left out (answers false).
bool JsonSetString(json_t* obj, const char* key, const std::string& value);
bool JsonSetInt(json_t* obj, const char* key, int64_t value);

}  // namespace VKLIVE_COMMON
