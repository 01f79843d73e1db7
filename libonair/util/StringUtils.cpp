// The media library's number and text conversions and small generators.
#include "util/StringUtils.h"

#include <openssl/evp.h>
#include <strings.h>
#include <unistd.h>

#include <bitset>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <sstream>

#include "common/ObsExt.h"
#include "util/TextConv.h"
#include "win/Guid.h"

namespace vklive {

namespace {

constexpr const char* kTrueText = "true";
constexpr const char* kFalseText = "false";
constexpr const char* kTimeFormat = "%F %T";
constexpr const char* kExeLink = "/proc/self/exe";

std::string Pad(std::string text, int width, char fill) {
    if (width > 0 && static_cast<size_t>(width) > text.size())
        text.insert(0, static_cast<size_t>(width) - text.size(), fill);
    return text;
}

template <typename U>
std::string UnsignedText(U bits, int base) {
    std::ostringstream out;
    if (base == 2) {
        out << std::bitset<sizeof(U) * 8>(bits).to_string();
    } else if (base == 8) {
        out << std::oct << bits;
    } else if (base == 16) {
        out << std::hex << bits;
    } else {
        out << bits;
    }
    return out.str();
}

template <typename T>
std::string SignedText(T value, int base) {
    using U = std::make_unsigned_t<T>;
    if (base == 2 || base == 8 || base == 16) return UnsignedText(static_cast<U>(value), base);
    return std::to_string(value);
}

template <typename T>
T StreamRead(const std::string& text, int base) {
    std::istringstream in(text);
    if (base == 16)
        in >> std::hex;
    else if (base == 8)
        in >> std::oct;
    else
        in >> std::dec;
    T value{};
    if (!(in >> value)) return T{};
    return value;
}

}  // namespace

std::string IntToString(int value, int base, int width, char fill) { return Pad(SignedText(value, base), width, fill); }

std::string UIntToString(unsigned int value, int base, int width, char fill) {
    return Pad(UnsignedText(value, base), width, fill);
}

std::string Int64ToString(int64_t value, int base, int width, char fill) {
    return Pad(SignedText(value, base), width, fill);
}

std::string UInt64ToString(uint64_t value, int base, int width, char fill) {
    return Pad(UnsignedText(value, base), width, fill);
}

int StringToInt(const std::string& text, int base) {
    if (base == 2) return static_cast<int>(std::strtol(text.c_str(), nullptr, 2));
    return StreamRead<int>(text, base);
}

unsigned int StringToUInt(const std::string& text, int base) {
    if (base == 2) return static_cast<unsigned int>(std::strtoul(text.c_str(), nullptr, 2));
    return StreamRead<unsigned int>(text, base);
}

int64_t StringToInt64(const std::string& text, int base) {
    if (base == 2) return static_cast<int64_t>(std::strtoll(text.c_str(), nullptr, 2));
    return StreamRead<int64_t>(text, base);
}

uint64_t StringToUInt64(const std::string& text, int base) {
    if (base == 2) return static_cast<uint64_t>(std::strtoull(text.c_str(), nullptr, 2));
    return StreamRead<uint64_t>(text, base);
}

std::string DoubleToString(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

double StringToDouble(const std::string& text) { return StreamRead<double>(text, 10); }

std::string BoolToString(bool value) { return value ? kTrueText : kFalseText; }

bool StringToBool(const std::string& text, bool def) {
    if (strcasecmp(text.c_str(), kTrueText) == 0 && text.size() == 4) return true;
    if (strcasecmp(text.c_str(), kFalseText) == 0 && text.size() == 5) return false;
    return def;
}

std::string BytesToString(const unsigned char* data, unsigned int length, int base) {
    if (data == nullptr || length == 0) return std::string();
    std::string text;
    char buf[16];
    for (unsigned int i = 0; i < length; ++i) {
        unsigned int byte = data[i];
        if (base == 2) {
            text += std::bitset<8>(byte).to_string();
            continue;
        }
        if (base == 8)
            std::snprintf(buf, sizeof(buf), "%03o", byte);
        else if (base == 16)
            std::snprintf(buf, sizeof(buf), "%02x", byte);
        else
            std::snprintf(buf, sizeof(buf), "%u", byte);
        text += buf;
    }
    return text;
}

std::string StringFormat(const char* format, ...) {
    if (format == nullptr) return std::string();
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(length));
    }
    va_end(args);
    return text;
}

std::vector<std::string> StringSplit(const std::string& text, const std::string& separator) {
    std::vector<std::string> pieces;
    if (separator.empty() || text.empty() || text.size() < separator.size()) return pieces;
    size_t start = 0;
    for (;;) {
        size_t found = text.find(separator, start);
        if (found == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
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

std::string NewGuidText() {
    win::Guid guid;
    if (win::CoCreateGuid(&guid) != win::kGuidOk) return std::string();
    return StringFormat("%08X-%04X-%04X-%02X%02X%02X%02X%02X%02X%02X%02X", guid.data1, guid.data2, guid.data3,
                        guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3], guid.data4[4], guid.data4[5],
                        guid.data4[6], guid.data4[7]);
}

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
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr) != 1) return std::string();
    return BytesToString(digest, size, 16);
}

}  // namespace vklive
