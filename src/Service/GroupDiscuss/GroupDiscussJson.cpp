// Reading the group discussion's JSON fields.
#include "Service/GroupDiscuss/GroupDiscussJson.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace GroupJson {

// Reads JSON numbers leniently, with 0 for whatever does not fit. Number narrows what Number64
// returns. A fraction is cut toward zero (2.7 gives 2), and text must be a decimal number to its
// last character: "12" gives 12, "12a" gives 0.
int64_t Number64(const Json::Value& object, const char* key) {
    const Json::Value& value = Member(object, key);
    if (value.isInt64()) return value.asInt64();
    if (value.isUInt64()) return 0;  // beyond the signed range
    if (value.isDouble()) {
        const double d = value.asDouble();
        constexpr double kLimit = 9.2e18;
        return std::isfinite(d) && std::fabs(d) < kLimit ? static_cast<int64_t>(d) : 0;
    }
    if (!value.isString()) return 0;
    const std::string text = value.asString();
    int64_t number = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, number);
    return ec == std::errc() && ptr == end && !text.empty() ? number : 0;
}

int Number(const Json::Value& object, const char* key) {
    const int64_t number = Number64(object, key);
    // Checked before the cast, so 3000000000 gives 0 instead of a wrapped negative number.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) return 0;
    return static_cast<int>(number);
}

}  // namespace GroupJson
