// UTF-8 and UTF-32 by hand, code pages through per-thread cached iconv converters, each under a TextPolicy.
#include "base/TextCodec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace base {

namespace {

constexpr char kWideEncoding[] = "WCHAR_T";
constexpr wchar_t kReplacement = 0xFFFD;
constexpr char kCodePageReplacement = '?';
constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr size_t kMaxCachedCodePages = 8;

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsCodePoint(char32_t c) { return c <= kMaxCodePoint && !IsSurrogate(c); }
char32_t Unit(wchar_t w) { return static_cast<char32_t>(static_cast<uint32_t>(w)); }

template <typename View>
View Bounded(View text, const TextPolicy& policy) {
    if (!policy.stopAtNul) {
        return text;
    }
    return text.substr(0, text.find(typename View::value_type{}));
}

// One thread's converters, per code page and direction. An encoding iconv does not know is remembered as such. Every
// run leaves its converter in the initial state (RunIconv), so a converter is handed out as it is.
class ThreadConverters {
public:
    ~ThreadConverters() {
        for (auto& page : pages_) {
            Close(page.toWide);
            Close(page.fromWide);
        }
    }

    iconv_t ToWide(const std::string& codePage) {
        Page& page = Find(codePage);
        if (!page.toWideOpened) {
            page.toWide = iconv_open(kWideEncoding, codePage.c_str());
            page.toWideOpened = true;
        }
        return page.toWide;
    }

    iconv_t FromWide(const std::string& codePage) {
        Page& page = Find(codePage);
        if (!page.fromWideOpened) {
            page.fromWide = iconv_open(codePage.c_str(), kWideEncoding);
            page.fromWideOpened = true;
        }
        return page.fromWide;
    }

private:
    struct Page {
        std::string name;
        iconv_t toWide = kNoConverter;
        iconv_t fromWide = kNoConverter;
        bool toWideOpened = false;
        bool fromWideOpened = false;
    };

    static void Close(iconv_t cd) {
        if (cd != kNoConverter) iconv_close(cd);
    }

    Page& Find(const std::string& name) {
        for (Page& page : pages_) {
            if (page.name == name) return page;
        }
        if (pages_.size() >= kMaxCachedCodePages) {
            Close(pages_.front().toWide);
            Close(pages_.front().fromWide);
            pages_.erase(pages_.begin());
        }
        pages_.push_back(Page{name});
        return pages_.back();
    }

    std::vector<Page> pages_;
};

ThreadConverters& Converters() {
    thread_local ThreadConverters converters;
    return converters;
}

// Runs `cd` over `length` bytes at `in`, appending what it writes to `out` (code units of `out`'s type). Where the
// input does not convert, `onStop(out)` either appends a substitute and answers true (the input then skips `skip`
// bytes) or answers false, which ends the run with false. `irreversible` counts the characters iconv substituted.
template <typename Out, typename OnStop>
bool RunIconv(iconv_t cd, const char* in, size_t length, size_t skip, Out& out, size_t& irreversible, OnStop onStop) {
    using Unit = typename Out::value_type;
    char* src = const_cast<char*>(in);
    size_t srcLeft = length;
    Unit buffer[1024];
    while (srcLeft > 0) {
        char* dst = reinterpret_cast<char*>(buffer);
        size_t dstLeft = sizeof(buffer);
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, (sizeof(buffer) - dstLeft) / sizeof(Unit));
        if (r != static_cast<size_t>(-1)) {
            irreversible += r;
            continue;
        }
        if (errno == E2BIG) {
            continue;
        }
        // EILSEQ, or EINVAL for a sequence cut at the end.
        if (!onStop(out)) {
            iconv(cd, nullptr, nullptr, nullptr, nullptr);  // leave it in the initial state for the next use
            return false;
        }
        const size_t step = std::min(skip, srcLeft);
        src += step;
        srcLeft -= step;
    }
    for (;;) {  // flush any shift state
        char* dst = reinterpret_cast<char*>(buffer);
        size_t dstLeft = sizeof(buffer);
        const size_t r = iconv(cd, nullptr, nullptr, &dst, &dstLeft);
        out.append(buffer, (sizeof(buffer) - dstLeft) / sizeof(Unit));
        if (r != static_cast<size_t>(-1)) {
            return true;
        }
        if (errno != E2BIG) {
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            return true;
        }
    }
}

// The next character of wide text at `i`, which moves past it. False for a surrogate left alone (or any surrogate
// when pairs are not joined) and for a value above U+10FFFF.
bool NextWide(std::wstring_view text, size_t& i, bool joinPairs, char32_t& c) {
    c = Unit(text[i++]);
    if (joinPairs && IsHighSurrogate(c) && i < text.size() && IsLowSurrogate(Unit(text[i]))) {
        c = 0x10000 + ((c - 0xD800) << 10) + (Unit(text[i]) - 0xDC00);
        ++i;
    }
    return IsCodePoint(c);
}

// The UTF-8 length of a code point.
size_t Utf8Length(char32_t c) {
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    return c < 0x10000 ? 3 : 4;
}

// Writes a code point's UTF-8 bytes; answers the position after them.
char* PutUtf8(char* out, char32_t c) {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Reads one UTF-8 sequence of s[0, n). Answers whether it is a valid character; `used` is the bytes it covers (a
// broken sequence covers its lead and the continuation bytes that follow it, up to the length its lead gives).
bool DecodeUtf8(const unsigned char* s, size_t n, char32_t& c, size_t& used) {
    const unsigned char b = s[0];
    used = 1;
    size_t len = 0;
    char32_t min = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, c = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, c = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, c = b & 0x07, min = 0x10000;
    } else {
        return false;  // stray continuation byte, overlong lead or out-of-range lead
    }
    while (used < len && used < n && (s[used] & 0xC0) == 0x80) {
        c = (c << 6) | (s[used] & 0x3F);
        ++used;
    }
    return used == len && c >= min && IsCodePoint(c);
}

// Joins the UTF-16 pairs of wide text; other units stay as they are.
std::wstring JoinPairs(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t c;
        NextWide(text, i, true, c);
        out += static_cast<wchar_t>(c);
    }
    return out;
}

// Applies the policy to characters a code page decoder let through that wide text cannot hold (a decoder of
// "UTF-8" lets code points above U+10FFFF through).
bool CheckDecoded(std::wstring& out, const TextPolicy& policy) {
    for (wchar_t& w : out) {
        if (IsCodePoint(Unit(w))) continue;
        if (policy.invalid == OnBadText::kFail) return false;
        w = kReplacement;
    }
    return true;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view text, const TextPolicy& policy) {
    text = Bounded(text, policy);
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    std::wstring out;
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        if (s[i] < 0x80) {
            out += static_cast<wchar_t>(s[i++]);
            continue;
        }
        char32_t c = 0;
        size_t used = 0;
        const bool valid = DecodeUtf8(s + i, n - i, c, used);
        i += used;
        if (valid) {
            out += static_cast<wchar_t>(c);
            continue;
        }
        if (policy.invalid == OnBadText::kFail) {
            return std::wstring();
        }
        out += kReplacement;  // one substitute for the broken sequence
    }
    return out;
}

std::string WideToUtf8(std::wstring_view text, const TextPolicy& policy) {
    text = Bounded(text, policy);
    // One pass judges the characters and sizes the result, the second writes it. A unit below the surrogates is a
    // character of its own.
    size_t length = 0;
    for (size_t i = 0; i < text.size();) {
        char32_t c = Unit(text[i]);
        if (c < 0xD800) {
            ++i;
        } else if (!NextWide(text, i, policy.joinUtf16Pairs, c)) {
            if (policy.invalid == OnBadText::kFail) {
                return std::string();
            }
            c = kReplacement;
        }
        length += Utf8Length(c);
    }
    std::string out(length, '\0');
    char* o = out.data();
    for (size_t i = 0; i < text.size();) {
        char32_t c = Unit(text[i]);
        if (c < 0xD800) {
            ++i;
        } else if (!NextWide(text, i, policy.joinUtf16Pairs, c)) {
            c = kReplacement;
        }
        o = PutUtf8(o, c);
    }
    return out;
}

std::wstring CodePageToWide(std::string_view text, const std::string& codePage, const TextPolicy& policy) {
    text = Bounded(text, policy);
    if (text.empty()) {
        return std::wstring();
    }
    iconv_t cd = Converters().ToWide(codePage);
    if (cd == kNoConverter) {
        return std::wstring();
    }
    std::wstring out;
    out.reserve(text.size());
    size_t irreversible = 0;
    const bool done = RunIconv(cd, text.data(), text.size(), 1, out, irreversible, [&](std::wstring& o) {
        if (policy.invalid == OnBadText::kFail) return false;
        o += kReplacement;
        return true;
    });
    if (!done || (irreversible > 0 && policy.unmappable == OnBadText::kFail) || !CheckDecoded(out, policy)) {
        return std::wstring();
    }
    return out;
}

std::string WideToCodePage(std::wstring_view text, const std::string& codePage, const TextPolicy& policy) {
    text = Bounded(text, policy);
    if (text.empty()) {
        return std::string();
    }
    iconv_t cd = Converters().FromWide(codePage);
    if (cd == kNoConverter) {
        return std::string();
    }
    std::wstring joined;
    if (policy.joinUtf16Pairs &&
        std::any_of(text.begin(), text.end(), [](wchar_t w) { return IsSurrogate(Unit(w)); })) {
        joined = JoinPairs(text);
        text = joined;
    }
    const auto unmappable = [&](std::string& o) {
        if (policy.unmappable == OnBadText::kFail) return false;
        o += kCodePageReplacement;
        return true;
    };
    std::string out;
    out.reserve(text.size() * 2);
    size_t irreversible = 0;
    // Runs of valid characters go to iconv; an invalid one between them is judged here, so that a code page which
    // would take it (iconv's "UTF-8" takes values above U+10FFFF) never sees it.
    size_t i = 0;
    while (i < text.size()) {
        size_t end = i;
        while (end < text.size() && IsCodePoint(Unit(text[end]))) ++end;
        if (end > i && !RunIconv(cd, reinterpret_cast<const char*>(text.data() + i), (end - i) * sizeof(wchar_t),
                                 sizeof(wchar_t), out, irreversible, unmappable)) {
            return std::string();
        }
        if (end == text.size()) {
            break;
        }
        if (policy.invalid == OnBadText::kFail) {
            return std::string();
        }
        out += kCodePageReplacement;
        i = end + 1;
    }
    if (irreversible > 0 && policy.unmappable == OnBadText::kFail) {
        return std::string();
    }
    return out;
}

std::string Utf8ToCodePage(std::string_view text, const std::string& codePage, const TextPolicy& policy) {
    return WideToCodePage(Utf8ToWide(text, policy), codePage, policy);
}

std::string CodePageToUtf8(std::string_view text, const std::string& codePage, const TextPolicy& policy) {
    return WideToUtf8(CodePageToWide(text, codePage, policy), policy);
}

}  // namespace base
