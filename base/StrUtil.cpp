// Formatting, number, search, split and shortening helpers.
#include "base/StrUtil.h"

#include <strings.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <iomanip>
#include <iterator>
#include <limits>
#include <sstream>
#include <type_traits>

#include "base/TextConv.h"

namespace base {

namespace {

constexpr char kEllipsis[] = "...";
constexpr char kHexDigits[] = "0123456789abcdef";

template <typename U>
std::string BitsToText(U value, int base) {
    if (value == 0) {
        return "0";
    }
    const unsigned shift = base == 2 ? 1 : base == 8 ? 3 : 4;
    const U mask = static_cast<U>(base - 1);
    std::string out;
    while (value != 0) {
        out.insert(out.begin(), kHexDigits[value & mask]);
        value >>= shift;
    }
    return out;
}

bool IsBitBase(int base) { return base == 2 || base == 8 || base == 16; }

template <typename S, typename U>
std::string IntegerToText(S value, int base) {
    if (IsBitBase(base)) {
        return BitsToText(static_cast<U>(value), base);
    }
    return std::to_string(value);
}

template <typename T>
bool StreamRead(const std::string& text, int base, T& value) {
    std::istringstream in(text);
    if (base == 8 || base == 16) {
        in >> std::setbase(base);
    } else {
        in >> std::dec;
    }
    value = T{};
    in >> value;  // 0 without digits; the type's limit on overflow
    return !in.fail();
}

template <typename T>
bool ReadInteger(const std::string& text, int base, T& value) {
    if (base != 2) {
        return StreamRead(text, base, value);
    }
    if constexpr (std::is_signed_v<T>) {
        value = static_cast<T>(std::strtoll(text.c_str(), nullptr, 2));
    } else {
        value = static_cast<T>(std::strtoull(text.c_str(), nullptr, 2));
    }
    return true;
}

template <typename T>
T TextToInteger(const std::string& text, int base) {
    T value{};
    ReadInteger(text, base, value);
    return value;
}

}  // namespace

std::string StrFormatV(const char* format, va_list args) {
    if (format == nullptr) {
        return std::string();
    }
    // Most texts fit the stack buffer: one pass. A longer one is printed again into a string of its size.
    char small[512];
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(small, sizeof(small), format, copy);
    va_end(copy);
    if (needed <= 0) {
        return std::string();
    }
    if (static_cast<size_t>(needed) < sizeof(small)) {
        return std::string(small, static_cast<size_t>(needed));
    }
    std::string out(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(needed));
    return out;
}

std::string StrFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = StrFormatV(format, args);
    va_end(args);
    return out;
}

std::wstring WStrFormat(const wchar_t* format, ...) {
    if (format == nullptr) {
        return std::wstring();
    }
    // A growing memory stream: no size guess, and an encoding error is told apart from a short buffer.
    wchar_t* buffer = nullptr;
    size_t length = 0;
    FILE* stream = open_wmemstream(&buffer, &length);
    if (stream == nullptr) {
        return std::wstring();
    }
    va_list args;
    va_start(args, format);
    int written = std::vfwprintf(stream, format, args);
    va_end(args);
    std::fclose(stream);
    std::wstring out;
    if (written >= 0 && buffer != nullptr) {
        out.assign(buffer, length);
    }
    std::free(buffer);
    return out;
}

std::string IntToText(int32_t value, int base) { return IntegerToText<int32_t, uint32_t>(value, base); }
std::string UIntToText(uint32_t value, int base) { return IntegerToText<uint32_t, uint32_t>(value, base); }
std::string Int64ToText(int64_t value, int base) { return IntegerToText<int64_t, uint64_t>(value, base); }
std::string UInt64ToText(uint64_t value, int base) { return IntegerToText<uint64_t, uint64_t>(value, base); }

std::wstring IntToWText(int32_t value, int base) {
    std::string narrow = IntToText(value, base);
    return std::wstring(narrow.begin(), narrow.end());
}

std::string BoolToText(bool value) { return value ? "true" : "false"; }

std::string DoubleToText(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string HexText(const void* data, size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string out;
    out.reserve(2 * length);
    for (size_t i = 0; i < length; ++i) {
        out += kHexDigits[bytes[i] >> 4];
        out += kHexDigits[bytes[i] & 0x0F];
    }
    return out;
}

int32_t TextToInt(const std::string& text, int base) { return TextToInteger<int32_t>(text, base); }
uint32_t TextToUInt(const std::string& text, int base) { return TextToInteger<uint32_t>(text, base); }
uint64_t TextToUInt64(const std::string& text, int base) { return TextToInteger<uint64_t>(text, base); }

double TextToDouble(const std::string& text) {
    double value = 0;
    ReadNumber(text, value);
    return value;
}

bool ReadWholeInteger(const std::string& text, int64_t& value) {
    value = 0;
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) at = 1;
    if (at == text.size()) return false;
    // Counted towards the negative limit, which is one larger than the positive one.
    int64_t magnitude = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c < '0' || c > '9') return false;
        const int digit = c - '0';
        if (magnitude < (std::numeric_limits<int64_t>::min() + digit) / 10) return false;
        magnitude = magnitude * 10 - digit;
    }
    if (!negative && magnitude == std::numeric_limits<int64_t>::min()) return false;
    value = negative ? magnitude : -magnitude;
    return true;
}

bool ReadNumber(const std::string& text, int base, int32_t& value) { return ReadInteger(text, base, value); }
bool ReadNumber(const std::string& text, int base, uint32_t& value) { return ReadInteger(text, base, value); }
bool ReadNumber(const std::string& text, int base, int64_t& value) { return ReadInteger(text, base, value); }
bool ReadNumber(const std::string& text, int base, uint64_t& value) { return ReadInteger(text, base, value); }
bool ReadNumber(const std::string& text, double& value) { return StreamRead(text, 10, value); }

bool TextToBool(const std::string& text, bool defaultValue) {
    if (strcasecmp(text.c_str(), "true") == 0 && text.size() == 4) {
        return true;
    }
    if (strcasecmp(text.c_str(), "false") == 0 && text.size() == 5) {
        return false;
    }
    return defaultValue;
}

int FindCharInRange(const std::string& text, char ch, int start, int end) {
    const int length = static_cast<int>(text.size());
    if (end > length) {
        end = length;
    }
    if (start < 0) {
        start = 0;
    }
    for (int i = start; i < end; ++i) {
        if (text[static_cast<size_t>(i)] == ch) {
            return i;
        }
    }
    return -1;
}

std::string ReplaceAllNoCase(const std::string& text, const char* search, const char* replacement) {
    if (search == nullptr || replacement == nullptr || *search == '\0') {
        return text;
    }
    const size_t len = std::char_traits<char>::length(search);
    std::string out;
    out.reserve(text.size());
    size_t p = 0;
    while (p < text.size()) {
        if (text.size() - p >= len && strncasecmp(text.c_str() + p, search, len) == 0) {
            out += replacement;
            p += len;
            continue;
        }
        out += text[p];
        ++p;
    }
    return out;
}

std::string ToUpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string TrimText(const std::string& text, const char* blanks) {
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string LowerText(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::wstring LowerWText(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

std::vector<std::string> SplitText(const std::string& text, const std::string& separator) {
    if (separator.empty()) {
        return {text};
    }
    std::vector<std::string> pieces;
    size_t begin = 0;
    for (;;) {
        const size_t at = text.find(separator, begin);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(begin));
            return pieces;
        }
        pieces.push_back(text.substr(begin, at - begin));
        begin = at + separator.size();
    }
}

void SplitString(const std::string& text, std::vector<std::string>& out, const std::string& separator) {
    std::vector<std::string> pieces = SplitText(text, separator);
    if (pieces.back().empty()) {
        pieces.pop_back();
    }
    out.insert(out.end(), std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
}

std::string EllipsizeByWidth(const std::string& text, int n) {
    const std::wstring wide = Utf8ToWide(text);
    const long limit = 2L * n;
    long width = 0;
    size_t taken = 0;
    size_t lastStart = 0;
    while (taken < wide.size() && width < limit) {
        lastStart = taken;
        width += static_cast<uint32_t>(wide[taken]) > 0xFF ? 2 : 1;
        ++taken;
    }
    if (width < limit) {
        return text;
    }
    if (width > limit) {
        return WideToUtf8(wide.substr(0, lastStart)) + kEllipsis;
    }
    if (taken < wide.size()) {
        return WideToUtf8(wide.substr(0, taken)) + kEllipsis;
    }
    return text;
}

std::string Utf8Prefix(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    // The byte at the cut continues a character when it is 10xxxxxx; a character is at most four bytes long, so a
    // cut backs off at most three of them.
    constexpr size_t kMaxBackOff = 3;
    size_t cut = maxBytes;
    while (cut > 0 && maxBytes - cut < kMaxBackOff && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        cut = maxBytes;  // no lead byte within reach: not UTF-8
    }
    return text.substr(0, cut);
}

}  // namespace base
