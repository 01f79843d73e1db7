// End-ellipsis text drawing: single lines cut to their rectangle with "...", wrapped text cut below its last line,
// and controls with "dotted" drawing that way.
#include <gtest/gtest.h>

#include <algorithm>

#include "ToolkitFixture.h"
#include "toolkit/SRenderTarget.h"

namespace toolkit {
namespace {

class TextEllipsisTest : public ToolkitFixture {
protected:
    // What DrawText showed for one call.
    std::wstring Shown(SRenderTarget& rt, const std::wstring& text, CRect rc, unsigned format) {
        SRenderTarget::ClearTextLog();
        SRenderTarget::SetTextLogging(true);
        rt.DrawText(text, &rc, format);
        SRenderTarget::SetTextLogging(false);
        auto log = SRenderTarget::TextLog();
        EXPECT_EQ(log.size(), 1u);
        if (log.empty()) return {};
        EXPECT_EQ(log[0].text, text);  // the record keeps the given text too
        return log[0].shown;
    }
};

TEST_F(TextEllipsisTest, SingleLinesAreCutToTheirWidthWithDots) {
    SRenderTarget rt(400, 100);
    FontDesc font;
    font.size = 14;
    rt.SelectFont(font);
    const std::wstring name = L"第三章 函数的极限与连续性（上）.pptx";
    int full = rt.MeasureText(name).cx;
    ASSERT_GT(full, 200);
    struct Case {
        std::wstring text;
        int width;
        unsigned format;
        bool cut;
    };
    const Case cases[] = {
        {name, 200, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS, true},
        {name, full, DT_SINGLELINE | DT_END_ELLIPSIS, false},  // exactly fits: untouched
        {name, 200, DT_SINGLELINE | DT_VCENTER, false},        // no ellipsis asked
        {L"abc", 200, DT_SINGLELINE | DT_END_ELLIPSIS, false},
        {L"abcdef", 5, DT_SINGLELINE | DT_END_ELLIPSIS, true},  // not even one character fits: the dots alone
        {L"", 50, DT_SINGLELINE | DT_END_ELLIPSIS, false},
    };
    for (const Case& c : cases) {
        std::wstring shown = Shown(rt, c.text, CRect(0, 0, c.width, 30), c.format);
        if (!c.cut) {
            EXPECT_EQ(shown, c.text) << c.width;
            continue;
        }
        ASSERT_GE(shown.size(), 3u);
        EXPECT_EQ(shown.substr(shown.size() - 3), L"...");
        std::wstring kept = shown.substr(0, shown.size() - 3);
        EXPECT_EQ(c.text.compare(0, kept.size(), kept), 0) << "keeps the start";
        EXPECT_LE(rt.MeasureText(shown).cx, c.width == 5 ? rt.MeasureText(L"...").cx : c.width);
        // One more character would not have fitted.
        if (kept.size() < c.text.size() && c.width > 5) {
            EXPECT_GT(rt.MeasureText(c.text.substr(0, kept.size() + 1) + L"...").cx, c.width);
        }
    }
}

TEST_F(TextEllipsisTest, WrappedTextEndsWithDotsOnItsLastShownLine) {
    SRenderTarget rt(400, 200);
    FontDesc font;
    font.size = 12;
    rt.SelectFont(font);
    const std::wstring text = L"本节课介绍函数极限的定义、性质以及两个重要极限，并通过例题讲解计算方法和常见错误。";
    CRect calc(0, 0, 120, 0);
    rt.DrawText(text, &calc, DT_CALCRECT | DT_WORDBREAK);
    int lineH = rt.MeasureText(L"本").cy;
    ASSERT_GT(calc.Height(), 2 * lineH);  // more than two lines without a limit
    std::wstring shown = Shown(rt, text, CRect(0, 0, 120, 2 * lineH + 2), DT_WORDBREAK | DT_END_ELLIPSIS);
    size_t nl = shown.find(L'\n');
    ASSERT_NE(nl, std::wstring::npos);
    EXPECT_EQ(shown.find(L'\n', nl + 1), std::wstring::npos) << "two lines";
    EXPECT_EQ(shown.substr(shown.size() - 3), L"...");
    EXPECT_LE(rt.MeasureText(shown.substr(nl + 1)).cx, 120);
    // Without the flag, every line is drawn.
    std::wstring all = Shown(rt, text, CRect(0, 0, 120, 2 * lineH + 2), DT_WORDBREAK);
    EXPECT_EQ(all.find(L"..."), std::wstring::npos);
    EXPECT_GT(std::count(all.begin(), all.end(), L'\n'), 1);
    // A text that fits its rectangle keeps all its lines.
    std::wstring roomy = Shown(rt, text, CRect(0, 0, 120, 20 * lineH), DT_WORDBREAK | DT_END_ELLIPSIS);
    EXPECT_EQ(roomy, all);
}

TEST_F(TextEllipsisTest, DottedControlsDrawCutText) {
    Write("layout/list_row.xml", R"(<SOUI size="300,60"><root>
        <text name="courseware_name" pos="10,0,@200,30" dotted="1" font="size:14">第三章 函数的极限与连续性（上）.pptx</text>
        <text name="plain" pos="10,30,@200,60" font="size:14">第三章 函数的极限与连续性（上）.pptx</text>
      </root></SOUI>)");
    UseResources();
    SHostWnd host("layout:list_row");
    ASSERT_NE(host.Create(nullptr, 0, 0, 0, 0), nullptr);
    SRenderTarget::ClearTextLog();
    SRenderTarget::SetTextLogging(true);
    host.Render();
    SRenderTarget::SetTextLogging(false);
    auto log = SRenderTarget::TextLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rect.Width(), 200);
    EXPECT_EQ(log[0].shown.substr(log[0].shown.size() - 3), L"...");
    EXPECT_EQ(log[1].shown, log[1].text);
    host.DestroyWindow();
}

}  // namespace
}  // namespace toolkit
