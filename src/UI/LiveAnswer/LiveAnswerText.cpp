/*
 * Text helpers for the quiz windows: a shortened head count and an escape for ampersands.
 */
#include "UI/LiveAnswer/LiveAnswerText.h"

#include <cinttypes>
#include <cstdio>

#include "base/TextConv.h"

namespace liveanswer {

std::string FormatPeopleCount(int64_t count) {
    char buf[48];
    if (count <= 10000) {
        std::snprintf(buf, sizeof buf, "%" PRId64, count);
    } else {
        // Computed in integers: the single-precision division once printed 15000 as 1.4万.
        std::snprintf(buf, sizeof buf, "%" PRId64 ".%" PRId64 "万", count / 10000, count % 10000 / 1000);
    }
    return buf;
}

std::wstring ShownText(const std::string& utf8) {
    const std::wstring wide = base::Utf8ToWide(utf8);
    std::wstring shown;
    shown.reserve(wide.size());
    for (wchar_t c : wide) {
        shown += c;
        // "Q&A" becomes "Q&&A", the usual Windows escape for a literal ampersand in control text.
        if (c == L'&') shown += L'&';
    }
    return shown;
}

}  // namespace liveanswer
