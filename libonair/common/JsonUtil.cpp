// Small jansson helpers of the media library.
#include "common/JsonUtil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace VKLIVE_COMMON {

namespace {

// Wraps jansson so that callers get C++ strings, owned values and defaults instead of null checks.
// Reads borrow the object and check the JSON type before taking the value; writes create a new
// value and hand it to the object. The integer reads differ in what they do beyond 32 bits, so the
// choice between them matters.
constexpr char kSource[] = "<string>";

}  // namespace

JsonPtr JsonLoad(const std::string& text) {
    json_error_t error;
    return JsonLoad(text, &error);
}

JsonPtr JsonLoad(const std::string& text, json_error_t* error) {
    std::string why;
    int line = 0;
    JsonPtr value = base::ReadJansson(text, JSON_REJECT_DUPLICATES, &why, &line);
    // On success the caller's error struct is left untouched, so the returned pointer, not the
    // struct, tells whether parsing worked.
    if (!value && error != nullptr) {
        *error = json_error_t{};
        error->line = line;
        std::snprintf(error->text, sizeof(error->text), "%s", why.c_str());
        std::snprintf(error->source, sizeof(error->source), "%s", kSource);
    }
    return value;
}

std::string JsonDumpCompact(const json_t* value) {
    if (value == nullptr) {
        return {};
    }
    // Without JSON_ENCODE_ANY jansson writes only arrays and objects, so a bare string or number
    // ends up as empty text.
    char* s = json_dumps(value, JSON_COMPACT);
    if (s == nullptr) {
        return {};
    }
    std::string out(s);
    // json_dumps allocates the text and leaves it to the caller to free.
    free(s);
    return out;
}

int JsonGetInt(const json_t* obj, const char* key, int def) {
    const json_t* v = obj != nullptr ? json_object_get(obj, key) : nullptr;
    if (!json_is_integer(v)) {
        return def;
    }
    // Going through uint32_t keeps the low 32 bits: 4294967301 becomes 5, and 4294967295 becomes
    // -1.
    return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(json_integer_value(v))));
}

int JsonGetIntInRange(const json_t* obj, const char* key, int def) {
    const json_t* v = obj != nullptr ? json_object_get(obj, key) : nullptr;
    if (!json_is_integer(v)) {
        return def;
    }
    const json_int_t n = json_integer_value(v);
    // Compared at 64 bits, before narrowing, so 2147483648 gives the default instead of a negative
    // number.
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) {
        return def;
    }
    return static_cast<int>(n);
}

bool JsonIntegersFit(const json_t* obj, const char* const* unsignedKeys) {
    if (!json_is_object(obj)) {
        // Null or a non-object has no members that could fail, so it passes; callers must check
        // the type themselves.
        return true;
    }
    const char* key;
    const json_t* value;
    // The macro takes a non-const object; the loop only reads, so the cast changes nothing.
    json_object_foreach(const_cast<json_t*>(obj), key, value) {
        if (!json_is_integer(value)) {
            continue;
        }
        bool isUnsigned = false;
        for (const char* const* k = unsignedKeys; k != nullptr && *k != nullptr; ++k) {
            isUnsigned = isUnsigned || strcmp(*k, key) == 0;
        }
        const json_int_t n = json_integer_value(value);
        // For a value of 3000000000 a listed key passes and an unlisted one fails; for -1 it is
        // the reverse.
        const json_int_t low = isUnsigned ? 0 : std::numeric_limits<int32_t>::min();
        const json_int_t high = isUnsigned ? static_cast<json_int_t>(std::numeric_limits<uint32_t>::max())
                                           : std::numeric_limits<int32_t>::max();
        if (n < low || n > high) {
            return false;
        }
    }
    return true;
}

int64_t JsonGetInt64(const json_t* obj, const char* key, int64_t def) {
    const json_t* v = obj != nullptr ? json_object_get(obj, key) : nullptr;
    return json_is_integer(v) ? static_cast<int64_t>(json_integer_value(v)) : def;
}

std::string JsonGetString(const json_t* obj, const char* key, const std::string& def) {
    const json_t* v = obj != nullptr ? json_object_get(obj, key) : nullptr;
    if (!json_is_string(v)) {
        return def;
    }
    // Passing the length keeps any zero bytes inside the string, which a plain C string copy would
    // cut off.
    return std::string(json_string_value(v), json_string_length(v));
}

bool JsonSetString(json_t* obj, const char* key, const std::string& value) {
    if (obj == nullptr) {
        return false;
    }
    json_t* s = json_stringn(value.data(), value.size());  // null for text that is not UTF-8
    if (s == nullptr) {
        return false;
    }
    // json_object_set_new takes over the reference even when it fails, so s must not be released
    // here.
    return json_object_set_new(obj, key, s) == 0;
}

bool JsonSetInt(json_t* obj, const char* key, int64_t value) {
    if (obj == nullptr) {
        return false;
    }
    return json_object_set_new(obj, key, json_integer(static_cast<json_int_t>(value))) == 0;
}

}  // namespace VKLIVE_COMMON
