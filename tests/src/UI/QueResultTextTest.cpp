// Text sizes of the questionnaire statistics windows, measured on the layer's one CJK font.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "UI/QueResultText.h"
#include "base/TextConv.h"
#include "toolkit/SRenderFactory.h"
#include "toolkit/SRenderTarget.h"

namespace {

// Checks how text is counted in columns, cut to a column limit and measured as wrapped lines.
// Expected heights are built from extents measured with the same factory and font settings, so the
// table holds whatever the font's metrics are. The last test swaps in a factory whose targets
// report zero width, to show that measuring still ends with a usable height.
constexpr char kFace[] = "微软雅黑";
constexpr int kGap = 6;
constexpr int kSize = 12;

std::string Repeat(const std::string& piece, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += piece;
    return text;
}

// The layer's extent of `text` in the measuring font.
toolkit::CSize Extent(toolkit::SRenderFactory& factory, const std::string& text, bool bold) {
    // The height of -12 has to match kSize, and the weight the bold flag given to
    // MeasureTextHeight, or the expected lines would come from a different font.
    toolkit::FontDesc font;
    EXPECT_TRUE(
        factory.CreateFont(std::string("face:") + kFace + ",height:-12,weight:" + (bold ? "700" : "400"), &font));
    std::unique_ptr<toolkit::IRenderTarget> rt = factory.CreateRenderTarget(1, 1);
    rt->SelectFont(font);
    return rt->MeasureText(base::Utf8ToWide(text));
}

// A render target whose every measurement comes out 0 wide, as a broken font would.
class ZeroWidthTarget : public toolkit::SRenderTarget {
public:
    ZeroWidthTarget() : SRenderTarget(1, 1) {}
    // Only the width is forced to 0; the real height is kept, so a result that ignores that height
    // can be told apart.
    toolkit::CSize MeasureText(const std::wstring& text) override {
        return toolkit::CSize(0, SRenderTarget::MeasureText(text).cy);
    }
};
class ZeroWidthFactory : public toolkit::SRenderFactory {
public:
    std::unique_ptr<toolkit::IRenderTarget> CreateRenderTarget(int, int) override {
        return std::make_unique<ZeroWidthTarget>();
    }
};

}  // namespace

TEST(QueResultText, TextWidthCountsWideCharactersTwice) {
    EXPECT_EQ(TextWidth(""), 0);
    EXPECT_EQ(TextWidth("abc"), 3);
    EXPECT_EQ(TextWidth("é"), 1);  // U+00E9 is still narrow
    EXPECT_EQ(TextWidth("你好a"), 5);
    EXPECT_EQ(TextWidth("😀"), 2);  // above U+FFFF: one wide character
}

// The limit counts columns, two per wide character: 26 leaves 13 of 15. After 12 wide characters
// (24) an emoji just fits at 26, but with an "a" between them it would reach 27 and is dropped.
// The dots are added even when nothing was cut, so callers must check the length first.
TEST(QueResultText, TruncateTextCutsWholeCharacters) {
    struct Case {
        std::string text;
        int limit;
        std::string cut;
    } cases[] = {
        {Repeat("中", 15), 26, Repeat("中", 13) + "..."},
        {Repeat("中", 14), 28, Repeat("中", 14) + "..."},
        {Repeat("中", 12) + "😀" + "中", 26, Repeat("中", 12) + "😀..."},  // the emoji fits whole
        {Repeat("中", 12) + "a😀", 26, Repeat("中", 12) + "a..."},        // never half an emoji
        {"", 26, "..."},
    };
    for (const Case& c : cases) EXPECT_EQ(TruncateText(c.text, c.limit), c.cut) << c.text;
}

TEST(QueResultText, MeasureTextHeightTable) {
    toolkit::SRenderFactory factory;
    const toolkit::CSize ref = Extent(factory, "你", true);
    ASSERT_GT(ref.cx, 0);
    ASSERT_GT(ref.cy, 0);
    const int line = ref.cy + kGap;
    // Measured as one run, so ten characters fill the width exactly; 25 then need lines of 10, 10
    // and 5.
    const int tenWide = Extent(factory, Repeat("你", 10), true).cx;
    struct Case {
        const char* name;
        std::string text;
        int width;
        int height;
    } cases[] = {
        {"short line", "你好", 392, line},
        {"exact fit", Repeat("你", 10), tenWide, line},
        {"three lines", Repeat("你", 25), tenWide, 3 * line},
        {"empty", "", 392, line},
        {"character wider than the width ends", Repeat("你", 3), ref.cx / 2, line},
        {"zero width ends", "你好", 0, line},
    };
    // Empty text, a zero width and a width below one character each give one line, so no input in
    // the table yields a height of 0 or an endless wrap.
    for (const Case& c : cases)
        EXPECT_EQ(MeasureTextHeight(c.text, c.width, kGap, true, false, kSize, kFace, &factory), c.height) << c.name;
}

TEST(QueResultText, MeasureTextHeightSurvivesAZeroWideReference) {
    ZeroWidthFactory factory;
    // With no usable reference width the result is a single line from the nominal size, 12 + 6 =
    // 18, although 40 characters would not fit in 100 pixels.
    EXPECT_EQ(MeasureTextHeight(Repeat("你", 40), 100, kGap, false, false, kSize, kFace, &factory), kSize + kGap);
}
