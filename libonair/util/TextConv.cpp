// Text conversions of the media library, over iconv.
#include "util/TextConv.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "common/KeyValueStore.h"

namespace vklive {

const char* const kAnsiCodePageKey = "vksdk.ansiCodePage";

namespace {

constexpr const char* kDefaultAnsiCodePage = "CP936";
constexpr const char* kUtf8 = "UTF-8";
constexpr const char* kWide = "WCHAR_T";

// One open converter per (to, from) pair and thread; closed when the thread ends.
class ConverterCache {
public:
    ~ConverterCache() {
        for (auto& [key, cd] : converters_) iconv_close(cd);
    }

    iconv_t Get(const std::string& to, const std::string& from) {
        auto key = std::make_pair(to, from);
        if (auto it = converters_.find(key); it != converters_.end()) {
            iconv(it->second, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
            return it->second;
        }
        iconv_t cd = iconv_open(to.c_str(), from.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
        converters_.emplace(key, cd);
        return cd;
    }

private:
    std::map<std::pair<std::string, std::string>, iconv_t> converters_;
};

std::string AnsiCodePage() { return VKLIVE_COMMON::Settings().Get(kAnsiCodePageKey, kDefaultAnsiCodePage); }

// Converts `size` bytes; false when the input does not convert whole.
bool Convert(const std::string& to, const std::string& from, const char* data, size_t size, std::string& out) {
    thread_local ConverterCache cache;
    iconv_t cd = cache.Get(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.assign(size * 4 + 16, '\0');
    char* in = const_cast<char*>(data);
    size_t inLeft = size;
    size_t used = 0;
    for (;;) {
        char* dst = out.data() + used;
        size_t outLeft = out.size() - used;
        size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
        used = out.size() - outLeft;
        if (rc != static_cast<size_t>(-1)) {
            if (rc != 0) return false;  // irreversible conversions replace characters: refuse them
            char* flushDst = out.data() + used;
            size_t flushLeft = out.size() - used;
            if (iconv(cd, nullptr, nullptr, &flushDst, &flushLeft) == static_cast<size_t>(-1)) return false;
            used = out.size() - flushLeft;
            out.resize(used);
            return true;
        }
        if (errno != E2BIG) return false;  // EILSEQ or EINVAL: invalid or incomplete input
        out.resize(out.size() * 2);
    }
}

std::string ToBytes(const std::string& to, const std::string& from, const char* data, size_t size) {
    std::string out;
    if (size == 0 || !Convert(to, from, data, size, out)) return std::string();
    return out;
}

std::wstring ToWide(const std::string& from, const std::string& text) {
    std::string bytes = ToBytes(kWide, from, text.data(), text.size());
    std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
    if (!wide.empty()) std::memcpy(wide.data(), bytes.data(), wide.size() * sizeof(wchar_t));
    return wide;
}

std::string FromWide(const std::string& to, const std::wstring& text) {
    return ToBytes(to, kWide, reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

}  // namespace

std::wstring AnsiToWide(const std::string& text) { return ToWide(AnsiCodePage(), text); }
std::string WideToAnsi(const std::wstring& text) { return FromWide(AnsiCodePage(), text); }
std::wstring Utf8ToWide(const std::string& text) { return ToWide(kUtf8, text); }
std::string WideToUtf8(const std::wstring& text) { return FromWide(kUtf8, text); }
std::string AnsiToUtf8(const std::string& text) { return WideToUtf8(AnsiToWide(text)); }
std::string Utf8ToAnsi(const std::string& text) { return WideToAnsi(Utf8ToWide(text)); }

}  // namespace vklive
