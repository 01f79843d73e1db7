// The media library's number and text conversions and small generators, over the base library's helpers.
#include "util/StringUtils.h"

#include <unistd.h>

#include <bitset>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <utility>

#include "base/Guid.h"
#include "base/MD5.h"
#include "base/StrUtil.h"
#include "common/ObsExt.h"
#include "util/TextConv.h"

namespace vklive {

namespace {

constexpr const char* kTimeFormat = "%F %T";
constexpr const char* kExeLink = "/proc/self/exe";
constexpr size_t kIntBits = 32;
constexpr size_t kInt64Bits = 64;

std::string Pad(std::string text, size_t width, char fill) {
    if (width > text.size()) text.insert(0, width - text.size(), fill);
    return text;
}

// The base library's digits, padded to the width the caller asks for; base 2 first gets every bit of the value.
std::string Digits(std::string digits, int radix, size_t bits, int width, char fill) {
    if (radix == 2) digits = Pad(std::move(digits), bits, '0');
    return width > 0 ? Pad(std::move(digits), static_cast<size_t>(width), fill) : digits;
}

// The base library's reader, with 0 for a number the type cannot hold.
template <typename T>
T ReadOrZero(const std::string& text, int radix) {
    T value{};
    return base::ReadNumber(text, radix, value) ? value : T{};
}

}  // namespace

std::string IntToString(int value, int radix, int width, char fill) {
    return Digits(base::IntToText(value, radix), radix, kIntBits, width, fill);
}

std::string UIntToString(unsigned int value, int radix, int width, char fill) {
    return Digits(base::UIntToText(value, radix), radix, kIntBits, width, fill);
}

std::string Int64ToString(int64_t value, int radix, int width, char fill) {
    return Digits(base::Int64ToText(value, radix), radix, kInt64Bits, width, fill);
}

std::string UInt64ToString(uint64_t value, int radix, int width, char fill) {
    return Digits(base::UInt64ToText(value, radix), radix, kInt64Bits, width, fill);
}

int StringToInt(const std::string& text, int radix) { return ReadOrZero<int32_t>(text, radix); }
unsigned int StringToUInt(const std::string& text, int radix) { return ReadOrZero<uint32_t>(text, radix); }
int64_t StringToInt64(const std::string& text, int radix) { return ReadOrZero<int64_t>(text, radix); }
uint64_t StringToUInt64(const std::string& text, int radix) { return ReadOrZero<uint64_t>(text, radix); }

std::string DoubleToString(double value) { return base::DoubleToText(value); }

double StringToDouble(const std::string& text) {
    double value = 0;
    return base::ReadNumber(text, value) ? value : 0;
}

std::string BoolToString(bool value) { return base::BoolToText(value); }

bool StringToBool(const std::string& text, bool def) { return base::TextToBool(text, def); }

std::string BytesToString(const unsigned char* data, unsigned int length, int radix) {
    if (data == nullptr || length == 0) return std::string();
    if (radix == 16) return base::HexText(data, length);
    std::string text;
    char buf[16];
    for (unsigned int i = 0; i < length; ++i) {
        unsigned int byte = data[i];
        if (radix == 2) {
            text += std::bitset<8>(byte).to_string();
            continue;
        }
        if (radix == 8)
            std::snprintf(buf, sizeof(buf), "%03o", byte);
        else
            std::snprintf(buf, sizeof(buf), "%u", byte);
        text += buf;
    }
    return text;
}

std::string StringFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = base::StrFormatV(format, args);
    va_end(args);
    return text;
}

std::vector<std::string> StringSplit(const std::string& text, const std::string& separator) {
    if (separator.empty() || text.empty() || text.size() < separator.size()) return {};
    return base::SplitText(text, separator);
}

std::wstring GetExeDirectory() {
    char path[4096];
    ssize_t n = readlink(kExeLink, path, sizeof(path) - 1);
    if (n <= 0) return std::wstring();
    std::string text(path, static_cast<size_t>(n));
    size_t slash = text.rfind('/');
    if (slash == std::string::npos) return std::wstring();
    return Utf8ToWide(text.substr(0, slash + 1));
}

std::string NewGuidText() { return base::NewGuidText(base::GuidForm::kDashed8_4_4_16); }

uint64_t GetUniqueId() { return static_cast<uint64_t>(obs_get_unique()); }

std::string TimeToText(int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    if (localtime_r(&t, &local) == nullptr) return std::string();
    char buf[64];
    size_t n = std::strftime(buf, sizeof(buf), kTimeFormat, &local);
    return std::string(buf, n);
}

std::string md5Hex(const std::string& text) {
    if (text.empty()) return std::string();
    return base::MD5(text).ToHexString();
}

}  // namespace vklive
