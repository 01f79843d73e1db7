// Text helpers of the toolkit layer.
#include "toolkit/StrUtil.h"

#include <cctype>
#include <cstdlib>
#include <utility>

#include "base/StrUtil.h"
#include "base/TextCodec.h"

namespace toolkit {

namespace {

// Turns attribute text into numbers, flags, margins, sizes and colours, and hands conversion,
// trimming, lowering and splitting to the base library. The parsers build on one another: comma
// lists are cut with Split and each piece goes to ParseInt, which trims it, so blanks around a
// comma do no harm. A parser writes its result only once the whole text has passed, so on false
// the caller's value stays as it was.
constexpr char kBlanks[] = " \t\r\n";

}  // namespace

std::wstring ToWide(const std::string& utf8) { return base::Utf8ToWide(utf8, base::kToolkitText); }
std::string ToUtf8(const std::wstring& wide) { return base::WideToUtf8(wide, base::kToolkitText); }

std::string Trim(const std::string& s) { return base::TrimText(s, kBlanks); }

std::string ToLower(std::string s) { return base::LowerText(std::move(s)); }

std::wstring ToLowerW(std::wstring s) { return base::LowerWText(std::move(s)); }

bool EqualsNoCase(const std::string& a, const std::string& b) { return ToLower(a) == ToLower(b); }
bool EqualsNoCase(const std::wstring& a, const std::wstring& b) { return ToLowerW(a) == ToLowerW(b); }

std::vector<std::string> Split(const std::string& s, char sep) { return base::SplitText(s, std::string(1, sep)); }

bool ParseInt(const std::string& raw, int* out) {
    std::string s = Trim(raw);
    if (s.empty()) return false;
    char* end = nullptr;
    long v = 0;
    bool neg = s[0] == '-';
    std::string body = neg ? s.substr(1) : s;
    // The sign is set aside first so that a signed hexadecimal value is recognised: "-0x10" leaves
    // "0x10", strtol reads "10" in base 16 as 16, and the result is -16. Text without the prefix
    // is read in base 10, so "010" is ten.
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        v = std::strtol(body.c_str() + 2, &end, 16);
        if (*end != '\0' || end == body.c_str() + 2) return false;
        if (neg) v = -v;
    } else {
        v = std::strtol(s.c_str(), &end, 10);
        // strtol stops at the first character it cannot use, so "12px" ends at 'p' and is refused
        // as a whole.
        if (*end != '\0' || end == s.c_str()) return false;
    }
    *out = static_cast<int>(v);
    return true;
}

bool ParseBool(const std::string& raw, bool* out) {
    std::string s = ToLower(Trim(raw));
    if (s == "1" || s == "true" || s == "yes") {
        *out = true;
        return true;
    }
    if (s == "0" || s == "false" || s == "no" || s.empty()) {
        *out = false;
        return true;
    }
    // Other numbers count as true when they are not zero: "2" gives true, "00" gives false, and
    // "on" is refused.
    int v = 0;
    if (!ParseInt(s, &v)) return false;
    *out = v != 0;
    return true;
}

bool ParseRectMargins(const std::string& s, CRect* out) {
    std::vector<std::string> parts = Split(s, ',');
    int v[4] = {0, 0, 0, 0};
    if (parts.size() == 1) {
        if (!ParseInt(parts[0], &v[0])) return false;
        *out = CRect(v[0], v[0], v[0], v[0]);
        return true;
    }
    // Two values are horizontal, then vertical: "4,2" gives 4 at left and right, 2 at top and
    // bottom.
    if (parts.size() == 2) {
        if (!ParseInt(parts[0], &v[0]) || !ParseInt(parts[1], &v[1])) return false;
        *out = CRect(v[0], v[1], v[0], v[1]);
        return true;
    }
    if (parts.size() != 4) return false;
    for (int i = 0; i < 4; ++i) {
        if (!ParseInt(parts[i], &v[i])) return false;
    }
    *out = CRect(v[0], v[1], v[2], v[3]);
    return true;
}

bool ParseSizeValue(const std::string& s, CSize* out) {
    std::vector<std::string> parts = Split(s, ',');
    if (parts.size() != 2) return false;
    int w = 0, h = 0;
    if (!ParseInt(parts[0], &w) || !ParseInt(parts[1], &h)) return false;
    *out = CSize(w, h);
    return true;
}

namespace {

// Reads two hex digits, so "80" gives 8 * 16 + 0 = 128. The caller must make sure that at + 1 lies
// inside the text; ParseColor does so by checking the length first.
bool HexByte(const std::string& s, size_t at, uint8_t* out) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    int hi = hex(s[at]), lo = hex(s[at + 1]);
    if (hi < 0 || lo < 0) return false;
    *out = static_cast<uint8_t>(hi * 16 + lo);
    return true;
}

}  // namespace

bool ParseColor(const std::string& raw, COLORREF* out) {
    std::string s = ToLower(Trim(raw));
    if (!s.empty() && s[0] == '#') {
        if (s.size() != 7 && s.size() != 9) return false;
        // Alpha starts opaque and holds for the six-digit form: "#FF8000" becomes 0xFF0080FF.
        uint8_t r = 0, g = 0, b = 0, a = 0xFF;
        if (!HexByte(s, 1, &r) || !HexByte(s, 3, &g) || !HexByte(s, 5, &b)) return false;
        if (s.size() == 9 && !HexByte(s, 7, &a)) return false;
        *out = RGBA(r, g, b, a);
        return true;
    }
    bool hasAlpha = s.rfind("rgba(", 0) == 0;
    if (!hasAlpha && s.rfind("rgb(", 0) != 0) return false;
    if (s.back() != ')') return false;
    size_t open = s.find('(');
    // Takes what lies between the parentheses: "rgb(1,2,3)" has 10 characters with the opening one
    // at 3, so the 5 characters from position 4 are cut out.
    std::vector<std::string> parts = Split(s.substr(open + 1, s.size() - open - 2), ',');
    if (parts.size() != (hasAlpha ? 4u : 3u)) return false;
    int v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!ParseInt(parts[i], &v[i]) || v[i] < 0 || v[i] > 255) return false;
    }
    *out = RGBA(static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]),
                static_cast<uint8_t>(v[3]));
    return true;
}

}  // namespace toolkit
