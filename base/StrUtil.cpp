// Formatting, number, search, split and shortening helpers.
#include "base/StrUtil.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <wchar.h>
#include <iomanip>
#include <sstream>

#include "base/TextConv.h"

namespace base {

namespace {

constexpr char kEllipsis[] = "...";

template <typename U>
std::string BitsToText(U value, int base) {
    if (value == 0) {
        return "0";
    }
    const char* digits = "0123456789abcdef";
    const unsigned shift = base == 2 ? 1 : base == 8 ? 3 : 4;
    const U mask = static_cast<U>(base - 1);
    std::string out;
    while (value != 0) {
        out.insert(out.begin(), digits[value & mask]);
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
T StreamRead(const std::string& text, int base) {
    std::istringstream in(text);
    if (base == 8 || base == 16) {
        in >> std::setbase(base);
    } else {
        in >> std::dec;
    }
    T value{};
    in >> value;
    return value;  // 0 without digits; the type's limit on overflow
}

}  // namespace

std::string StrFormat(const char* format, ...) {
    if (format == nullptr) {
        return std::string();
    }
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (needed > 0) {
        out.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<size_t>(needed));
    }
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

int32_t TextToInt(const std::string& text, int base) {
    if (text.empty()) {
        return 0;
    }
    if (base == 2) {
        return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 2));
    }
    return StreamRead<int32_t>(text, base);
}

uint32_t TextToUInt(const std::string& text, int base) {
    if (text.empty()) {
        return 0;
    }
    if (base == 2) {
        return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 2));
    }
    return StreamRead<uint32_t>(text, base);
}

uint64_t TextToUInt64(const std::string& text, int base) {
    if (text.empty()) {
        return 0;
    }
    if (base == 2) {
        return static_cast<uint64_t>(std::strtoull(text.c_str(), nullptr, 2));
    }
    return StreamRead<uint64_t>(text, base);
}

double TextToDouble(const std::string& text) {
    if (text.empty()) {
        return 0;
    }
    return StreamRead<double>(text, 10);
}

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

void SplitString(const std::string& text, std::vector<std::string>& out, const std::string& separator) {
    if (separator.empty()) {
        if (!text.empty()) {
            out.push_back(text);
        }
        return;
    }
    size_t begin = 0;
    for (;;) {
        size_t at = text.find(separator, begin);
        if (at == std::string::npos) {
            break;
        }
        out.push_back(text.substr(begin, at - begin));
        begin = at + separator.size();
    }
    if (begin < text.size()) {
        out.push_back(text.substr(begin));
    }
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

}  // namespace base
