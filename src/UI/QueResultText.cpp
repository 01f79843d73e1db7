// Text sizes of the questionnaire statistics windows.
#include "UI/QueResultText.h"

#include <algorithm>
#include <memory>

#include "Util/Log.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/SApplication.h"

namespace {
// Sizes text in two separate ways. TextWidth and TruncateText count columns per character and need
// no font. MeasureTextHeight works in real pixels on a render target and falls back to the height
// of one line when it gets no font, no target or no usable reference character.
constexpr char kTag[] = "queresult";
constexpr char kEllipsis[] = "...";
const wchar_t kReferenceChar[] = L"你";
// Height -size, GB2312 character set, ClearType quality.
constexpr char kFontFormat[] = "face:%s,height:-%d,weight:%d,italic:%d,charset:134,quality:5";

int CharWidth(wchar_t c) { return static_cast<uint32_t>(c) > 0xFF ? 2 : 1; }
}  // namespace

int TextWidth(const std::string& text) {
    int width = 0;
    for (wchar_t c : base::Utf8ToWide(text)) width += CharWidth(c);
    return width;
}

// The dots are added whether or not anything was cut, and they do not count towards `limit`. With
// limit 5, "你好吗" runs to 2, then 4, stops before 6 and becomes "你好...".
std::string TruncateText(const std::string& text, int limit) {
    const std::wstring wide = base::Utf8ToWide(text);
    int width = 0;
    size_t taken = 0;
    while (taken < wide.size() && width + CharWidth(wide[taken]) <= limit) width += CharWidth(wide[taken++]);
    return base::WideToUtf8(wide.substr(0, taken)) + kEllipsis;
}

int MeasureTextHeight(const std::string& text, int width, int lineGap, bool bold, bool italic, int size,
                      const std::string& face, toolkit::IRenderFactory* factory) {
    const int oneLine = size + lineGap;
    if (!factory) {
        toolkit::SApplication* app = toolkit::SApplication::getSingletonPtr();
        factory = app ? app->GetRenderFactory() : nullptr;
    }
    toolkit::FontDesc font;
    std::unique_ptr<toolkit::IRenderTarget> rt;
    // The target is only measured on, never drawn to, so one pixel is enough.
    if (factory &&
        factory->CreateFont(base::StrFormat(kFontFormat, face.c_str(), size, bold ? 700 : 400, italic ? 1 : 0), &font))
        rt = factory->CreateRenderTarget(1, 1);
    if (!rt) {
        VKLOG_WARN(kTag, "no font to measure with, one line of %d", oneLine);
        return oneLine;
    }
    rt->SelectFont(font);
    const toolkit::CSize ref = rt->MeasureText(kReferenceChar);
    // ref.cx is a divisor below, so a zero width must not get past this point.
    if (ref.cx < 1 || ref.cy < 1) {
        VKLOG_WARN(kTag, "reference character measured %dx%d, one line of %d", ref.cx, ref.cy, oneLine);
        return oneLine;
    }
    const std::wstring wide = base::Utf8ToWide(text);
    const int len = static_cast<int>(wide.size());
    int start = 0;
    int n = std::min(width / ref.cx, len);
    int lines = 1;
    // The n characters from `start` are the guess for the current line. With width 100 and
    // characters 12 wide, n is 8 (4 left), then 9 (8 over), so the line takes 8; 30 such
    // characters give 4 lines.
    while (start + n <= len) {
        const int rest = width - rt->MeasureText(wide.substr(start, n)).cx;
        if (rest < 1) {
            // The line is full: it holds the n characters on an exact fit, else one fewer, and always at least one
            // so that a character wider than the line cannot hold the walk in place.
            start += std::max(rest == 0 ? n : n - 1, 1);
            n = std::min(width / ref.cx, len - start);
            // When an exact fit uses up the text, n becomes 0 and no empty line is counted.
            if (n < 1) break;
            ++lines;
        } else {
            n += rest > ref.cx ? rest / ref.cx : 1;
        }
    }
    return (ref.cy + lineGap) * lines;
}
