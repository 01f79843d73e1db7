// UTF-8 and wide text by hand, the ANSI code page through per-thread cached iconv converters.
#include "base/TextConv.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <mutex>

namespace base {

namespace {

constexpr char kDefaultCodePage[] = "CP936";
constexpr char kWideEncoding[] = "WCHAR_T";
constexpr wchar_t kReplacement = 0xFFFD;
constexpr char kAnsiDefaultChar = '?';

std::mutex g_codePageMutex;
std::string* g_codePage = nullptr;          // guarded by g_codePageMutex; null means the default
std::atomic<unsigned> g_codePageVersion{0};  // bumped at every change, so threads reopen their converters

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// One thread's converters for the code page it last used.
struct ThreadConverters {
    unsigned version = ~0u;
    iconv_t toWide = kNoConverter;
    iconv_t fromWide = kNoConverter;

    ~ThreadConverters() { Close(); }
    void Close() {
        if (toWide != kNoConverter) iconv_close(toWide);
        if (fromWide != kNoConverter) iconv_close(fromWide);
        toWide = fromWide = kNoConverter;
    }
    void Refresh() {
        unsigned now = g_codePageVersion.load(std::memory_order_acquire);
        if (now == version) {
            return;
        }
        Close();
        std::string page = GetAnsiCodePage();
        toWide = iconv_open(kWideEncoding, page.c_str());
        fromWide = iconv_open(page.c_str(), kWideEncoding);
        version = now;
    }
};

ThreadConverters& Converters() {
    thread_local ThreadConverters converters;
    converters.Refresh();
    return converters;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Runs `cd` over [in, in+inLen), appending output of `unit`-byte code units. On an invalid or incomplete input
// sequence `onBad` appends a substitute and the input skips `skip` bytes. Answers false when `cd` is unusable.
template <typename Out, typename OnBad>
bool RunIconv(iconv_t cd, const char* in, size_t inLen, size_t skip, Out& out, OnBad onBad) {
    if (cd == kNoConverter) {
        return false;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    using Unit = typename Out::value_type;
    char* src = const_cast<char*>(in);
    size_t srcLeft = inLen;
    Unit buffer[1024];
    while (srcLeft > 0) {
        char* dst = reinterpret_cast<char*>(buffer);
        size_t dstLeft = sizeof(buffer);
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, (sizeof(buffer) - dstLeft) / sizeof(Unit));
        if (r != static_cast<size_t>(-1)) {
            continue;
        }
        if (errno == E2BIG) {
            continue;
        }
        // EILSEQ or EINVAL (incomplete sequence at the end): substitute and move on.
        onBad(out);
        size_t step = std::min(skip, srcLeft);
        src += step;
        srcLeft -= step;
    }
    char* dst = reinterpret_cast<char*>(buffer);
    size_t dstLeft = sizeof(buffer);
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);  // flush any shift state
    out.append(buffer, (sizeof(buffer) - dstLeft) / sizeof(Unit));
    return true;
}

}  // namespace

void SetAnsiCodePage(const std::string& name) {
    {
        std::lock_guard<std::mutex> lock(g_codePageMutex);
        if (g_codePage == nullptr) {
            g_codePage = new std::string;  // lives for the process, so threads converting at exit never see it go
        }
        *g_codePage = name;
    }
    g_codePageVersion.fetch_add(1, std::memory_order_release);
}

std::string GetAnsiCodePage() {
    std::lock_guard<std::mutex> lock(g_codePageMutex);
    return g_codePage ? *g_codePage : std::string(kDefaultCodePage);
}

std::wstring Utf8ToWide(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.c_str());
    const size_t n = std::strlen(text.c_str());
    std::wstring out;
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        unsigned char b = s[i];
        if (b < 0x80) {
            out += static_cast<wchar_t>(b);
            ++i;
            continue;
        }
        int len = 0;
        char32_t c = 0;
        char32_t min = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2, c = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3, c = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4, c = b & 0x07, min = 0x10000;
        }
        if (len == 0) {  // stray continuation byte, overlong lead or out-of-range lead
            out += kReplacement;
            ++i;
            continue;
        }
        int taken = 1;
        while (taken < len && i + taken < n && (s[i + taken] & 0xC0) == 0x80) {
            c = (c << 6) | (s[i + taken] & 0x3F);
            ++taken;
        }
        if (taken < len || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += kReplacement;  // one substitute for the broken sequence
            i += taken;
            continue;
        }
        out += static_cast<wchar_t>(c);
        i += len;
    }
    return out;
}

std::string WideToUtf8(const std::wstring& text) {
    const wchar_t* s = text.c_str();
    const size_t n = std::wcslen(s);
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<char32_t>(s[i]);
        // A UTF-16 surrogate pair that reached a wide string is joined; a lone half is replaced.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n) {
            auto low = static_cast<char32_t>(s[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::wstring AnsiToWide(const std::string& text) {
    std::wstring out;
    const char* s = text.c_str();
    bool ok = RunIconv(Converters().toWide, s, std::strlen(s), 1, out,
                       [](std::wstring& o) { o += kReplacement; });
    return ok ? out : std::wstring();
}

std::string WideToAnsi(const std::wstring& text) {
    std::string out;
    const wchar_t* s = text.c_str();
    bool ok = RunIconv(Converters().fromWide, reinterpret_cast<const char*>(s), std::wcslen(s) * sizeof(wchar_t),
                       sizeof(wchar_t), out, [](std::string& o) { o += kAnsiDefaultChar; });
    return ok ? out : std::string();
}

std::string Utf8ToAnsi(const std::string& text) { return WideToAnsi(Utf8ToWide(text)); }

std::string AnsiToUtf8(const std::string& text) { return WideToUtf8(AnsiToWide(text)); }

std::string WcharToUtf8(const wchar_t* text) {
    if (text == nullptr) {
        return std::string();
    }
    return WideToUtf8(std::wstring(text));
}

}  // namespace base
