// Lenient reply readers.
#include "Service/UserSession/ReplyRead.h"

#include "base/StrUtil.h"

namespace ReplyRead {

// Looks up one member without throwing and converts it leniently. The readers all start from
// Member, which answers a shared null value instead of failing, so a missing key falls through to
// each reader's default.
const Json::Value& Member(const Json::Value& object, const char* key) {
    if (!object.isObject()) return Json::Value::nullSingleton();
    const Json::Value* found = object.find(key, key + std::char_traits<char>::length(key));
    return found ? *found : Json::Value::nullSingleton();
}

std::string Text(const Json::Value& object, const char* key) {
    const Json::Value& value = Member(object, key);
    if (value.isString()) return value.asString();
    // Objects and arrays are sorted out first because asString throws on them; the catch covers
    // whatever else it refuses.
    if (value.isNull() || value.isObject() || value.isArray()) return std::string();
    try {
        return value.asString();
    } catch (const std::exception&) {
        return std::string();
    }
}

int Int(const Json::Value& object, const char* key) {
    const Json::Value& value = Member(object, key);
    if (value.isString()) return base::TextToInt(value.asString(), 10);
    if (value.isInt()) return value.asInt();
    // Values above the int range wrap: 3000000000 reads as -1294967296.
    if (value.isUInt()) return static_cast<int>(value.asUInt());
    // The fraction is cut off, so 2.9 reads as 2.
    if (value.isDouble()) return static_cast<int>(value.asDouble());
    if (value.isBool()) return value.asBool() ? 1 : 0;
    return 0;
}

double Number(const Json::Value& object, const char* key) {
    const Json::Value& value = Member(object, key);
    if (value.isString()) return base::TextToDouble(value.asString());
    // Booleans are not numeric here, so true reads as 0, while Int gives 1.
    if (value.isNumeric()) return value.asDouble();
    return 0;
}

bool Flag(const Json::Value& object, const char* key) {
    const Json::Value& value = Member(object, key);
    return value.isBool() ? value.asBool() : Int(object, key) != 0;
}

}  // namespace ReplyRead
