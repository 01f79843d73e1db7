// Hostile layouts: controls nested without end, positions and sizes at int's limits, and windows and surfaces far
// larger than a screen. Each is refused, saturated or capped instead of overflowing the stack, the arithmetic or the
// memory.
#include <gtest/gtest.h>

#include <climits>
#include <mutex>
#include <string>
#include <vector>

#include "ToolkitFixture.h"
#include "toolkit/LayoutPos.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/SRenderTarget.h"
#include "toolkit/SSliderBar.h"
#include "toolkit/ToolkitLog.h"

namespace toolkit {
namespace {

// `depth` controls, each inside the one before, under the layout's root.
std::string NestedLayout(int depth) {
    // Writes the opening tags first and then as many closing ones, so w1 is the outermost control
    // and the highest number the innermost. A depth of 2 gives w1 holding w2. The text is built in
    // loops, so even a depth of 5000 costs no stack here.
    std::string xml = R"(<window size="60,40"><root>)";
    for (int i = 0; i < depth; ++i) xml += "<window name=\"w" + std::to_string(i + 1) + "\">";
    for (int i = 0; i < depth; ++i) xml += "</window>";
    return xml + "</root></window>";
}

class LayoutLimitsTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        // SetLogSink hands back the sink it replaces, which is kept for TearDown. The new sink
        // captures this object, so it must not outlive the test.
        previous_ = SetLogSink([this](LogLevel level, const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back({level, text});
        });
    }
    void TearDown() override {
        SetLogSink(previous_);
        ToolkitFixture::TearDown();
    }
    // Counts the lines of exactly this level that contain the given text. Nothing clears lines_
    // during a test, so the counts are running totals and later expectations include the earlier
    // lines. The mutex is the one the sink takes while it appends.
    size_t Logged(LogLevel level, const std::string& part) {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const auto& [l, text] : lines_) n += l == level && text.find(part) != std::string::npos;
        return n;
    }

    LogSink previous_;
    std::mutex mutex_;
    std::vector<std::pair<LogLevel, std::string>> lines_;
};

TEST_F(LayoutLimitsTest, NestingDeeperThanTheLimitFailsTheLayoutWithAnErrorLine) {
    // One layout is far too deep, one sits exactly on the limit and one is a single level over it,
    // so an off-by-one in the check shows up on either side.
    Write("layout/deep.xml", NestedLayout(5000));
    Write("layout/limit.xml", NestedLayout(SWindow::kMaxNesting));
    Write("layout/over.xml", NestedLayout(SWindow::kMaxNesting + 1));
    UseResources();

    SHostWnd deep("layout:deep");
    // Zero width and height leave the size to the layout, here 60 by 40.
    EXPECT_EQ(deep.Create(nullptr, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(deep.GetChildrenCount(), 0u) << "nothing of the layout is built";
    EXPECT_EQ(Logged(LogLevel::Error, "nested deeper than 256"), 1u);

    SHostWnd over("layout:over");
    EXPECT_EQ(over.Create(nullptr, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(Logged(LogLevel::Error, "nested deeper than 256"), 2u);

    SHostWnd limit("layout:limit");
    ASSERT_NE(limit.Create(nullptr, 0, 0, 0, 0), nullptr);
    EXPECT_NE(test::Find(&limit, ("w" + std::to_string(SWindow::kMaxNesting)).c_str()), nullptr);
    // The count stays at 2, so a layout exactly at the limit logs no error.
    EXPECT_EQ(Logged(LogLevel::Error, "nested deeper than 256"), 2u);

    // Fragments added to a control count from the control's own place in its tree.
    SWindow* deepest = test::Find(&limit, ("w" + std::to_string(SWindow::kMaxNesting)).c_str());
    ASSERT_NE(deepest, nullptr);
    // The call still answers true although the control is left out. The failed lookup and the
    // third error line are what show the refusal.
    EXPECT_TRUE(deepest->CreateChildren("<window name=\"one.more\"/>"));
    EXPECT_EQ(test::Find(&limit, "one.more"), nullptr);
    EXPECT_EQ(Logged(LogLevel::Error, "nested deeper than 256"), 3u);
    limit.DestroyWindow();
}

TEST_F(LayoutLimitsTest, RectangleArithmeticSaturatesInsteadOfWrapping) {
    // The true width is 4,000,000,000, which int cannot hold, so it is held at INT_MAX,
    // 2,147,483,647.
    const CRect wide(-2'000'000'000, -2'000'000'000, 2'000'000'000, 2'000'000'000);
    EXPECT_EQ(wide.Width(), INT_MAX);
    EXPECT_EQ(wide.Height(), INT_MAX);
    // The centre has to come from the edges and not from the saturated width: -2,000,000,000 plus
    // half of INT_MAX would give -926,258,177 instead of 0.
    EXPECT_EQ(wide.CenterPoint(), CPoint(0, 0));
    const CRect high(INT_MAX - 10, INT_MAX - 10, INT_MAX, INT_MAX);
    // Adding the two edges as int would overflow before the halving; the midpoint itself fits.
    EXPECT_EQ(high.CenterPoint(), CPoint(INT_MAX - 5, INT_MAX - 5));
    EXPECT_EQ(CRect(CPoint(INT_MAX - 1, 0), CSize(100, 5)).right, INT_MAX);
    CRect moved(0, 0, 10, 10);
    // Each edge saturates by itself. Left becomes INT_MAX and right, at 10 + INT_MAX, is held
    // there too, so the width shrinks to 0. Top becomes INT_MIN and bottom INT_MIN + 10 still
    // fits, so the height stays 10.
    moved.OffsetRect(INT_MAX, INT_MIN);
    EXPECT_EQ(moved, CRect(INT_MAX, INT_MIN, INT_MAX, INT_MIN + 10));
    CRect grown(0, 0, 10, 10);
    grown.InflateRect(INT_MAX, INT_MAX);
    // The left edge is 0 - INT_MAX, which fits and is one more than INT_MIN; the right edge, 10 +
    // INT_MAX, is the one that saturates.
    EXPECT_EQ(grown, CRect(-INT_MAX, -INT_MAX, INT_MAX, INT_MAX));
}

TEST_F(LayoutLimitsTest, PositionsAndSizesAtIntsLimitsArePlacedWithoutOverflow) {
    struct Case {
        const char* pos;
        const char* size;
        CRect parent;
        CRect placed;
    };
    const CRect screen(0, 0, 200, 100);
    const CRect huge(-2'000'000'000, 0, 2'000'000'000, 100);
    // A value too large for int is first held at INT_MAX and then placed. "-1e30" counts back from
    // the right edge at 200, so left is 200 - INT_MAX, and five more gives 205 - INT_MAX.
    // "|2147483647" starts at the centre, 100, and saturates. "%50" of the huge parent needs its
    // true width of 4,000,000,000: -2,000,000,000 + 2,000,000,000 = 0. With the saturated width it
    // would land far to the left.
    const Case cases[] = {
        {"10,10,@2147483647,@10", "", CRect(100, 0, 200, 50), CRect(110, 10, INT_MAX, 20)},
        {"1e30,0", "5,5", screen, CRect(INT_MAX, 0, INT_MAX, 5)},
        {"-1e30,0", "5,5", screen, CRect(200 - INT_MAX, 0, 205 - INT_MAX, 5)},
        {"|2147483647,0", "5,5", screen, CRect(INT_MAX, 0, INT_MAX, 5)},
        {"%50,0", "10,10", huge, CRect(0, 0, 10, 10)},
        {"%100,0,-0,-0", "", huge, CRect(2'000'000'000, 0, 2'000'000'000, 100)},
        {"0,0", "3e9,1e20", screen, CRect(0, 0, INT_MAX, INT_MAX)},
        {"", "3e9,10", screen, CRect(0, 0, INT_MAX, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pos) + " / " + c.size);
        LayoutParam param;
        // ParsePos refuses an empty string, so a case without a position leaves the parameter at
        // its defaults instead of parsing it.
        if (*c.pos) {
            ASSERT_TRUE(param.ParsePos(c.pos));
        }
        if (*c.size) {
            ASSERT_TRUE(param.ParseSize(c.size));
        }
        EXPECT_EQ(param.Place(c.parent, CSize()), c.placed);
    }
}

TEST_F(LayoutLimitsTest, ASliderOverAllOfIntsRangeKeepsItsThumbInsideItself) {
    Write("layout/slider.xml", R"(<window size="120,20"><root>
        <sliderbar name="s" pos="0,0,@120,@20" min="-2147483648" max="2147483647" value="2147483647"/></root></window>)");
    UseResources();
    SHostWnd host("layout:slider");
    ASSERT_NE(host.Create(nullptr, 0, 0, 0, 0), nullptr);
    auto* slider = dynamic_cast<SSliderBar*>(test::Find(&host, "s"));
    ASSERT_NE(slider, nullptr);
    // The range from min to max spans 4,294,967,295, about twice what int holds, so finding the
    // thumb's place needs wider arithmetic.
    const CRect client = slider->GetClientRect();
    CRect thumb = slider->GetThumbRect();
    EXPECT_EQ(thumb.right, client.right) << "the largest value puts the thumb at the end";
    slider->SetValue(INT_MIN);
    thumb = slider->GetThumbRect();
    EXPECT_EQ(thumb.left, client.left);
    slider->SetValue(0);
    thumb = slider->GetThumbRect();
    // Zero is half a step above the exact middle of the range, and pixels round, so one pixel of
    // difference is allowed.
    EXPECT_NEAR(thumb.CenterPoint().x, client.CenterPoint().x, 1);
    // A press at the far end takes the largest value.
    slider->OnLButtonDown(0, CPoint(client.right - 1, client.CenterPoint().y));
    slider->OnLButtonUp(0, CPoint(client.right - 1, client.CenterPoint().y));
    // The press was on the last pixel inside the bar, right - 1, and must give the exact maximum,
    // not a value close to it.
    EXPECT_EQ(slider->GetValue(), INT_MAX);
    host.DestroyWindow();
}

TEST_F(LayoutLimitsTest, TextAndTilesInRectanglesAtIntsLimitsStillDrawWhatIsVisible) {
    SRenderTarget rt(40, 40);
    rt.SetTextColor(RGBA(0, 0, 0, 255));
    // Top and bottom add up to -1, so the middle is at row 0, while the height of 4,294,967,275
    // does not fit in int. Centring through a wrapped height would move the text out of view.
    CRect text(0, INT_MIN + 10, 40, INT_MAX - 10);  // centred on row 0
    rt.DrawText(L"WWW", &text, DT_VCENTER | DT_SINGLELINE);
    EXPECT_GT(VisiblePixels(rt.Snapshot()), 0) << "the text's lower half shows at the top";

    SRenderTarget tiles(20, 20);
    SBitmap dot;
    const uint8_t red[16] = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    ASSERT_TRUE(dot.Init(2, 2, red));
    // The rectangle starts at an odd coordinate and the tiles are two wide, so one tile starts at
    // -1 and is cut by the surface's edge. Stepping there from the corner would pass 500,000,000
    // tiles in a row, so the drawing has to skip to those in view.
    tiles.DrawBitmap(CRect(-1'000'000'001, -1'000'000'001, INT_MAX, INT_MAX), &dot, CRect(0, 0, 2, 2), 255,
                     ExpandMode::Tile);
    EXPECT_EQ(VisiblePixels(tiles.Snapshot()), 20 * 20) << "only the tiles in view are drawn, and all of them";
}

TEST_F(LayoutLimitsTest, WindowsAndSurfacesAreCappedAtTheLargestSideWithAWarning) {
    Write("layout/big.xml", R"(<window size="32767,50"><root/></window>)");
    UseResources();
    SHostWnd host("layout:big");
    ASSERT_NE(host.Create(nullptr, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(host.GetClientSize(), CSize(kMaxPixelSide, 50));
    EXPECT_EQ(Logged(LogLevel::Warning, "window size 32767x50 capped to 16384x50"), 1u);
    host.MoveWindow(0, 0, 100000, 50);
    EXPECT_EQ(host.GetClientSize(), CSize(kMaxPixelSide, 50));
    host.SetWindowPos(nullptr, 0, 0, 40, 70000, 0);
    EXPECT_EQ(host.GetClientSize(), CSize(40, kMaxPixelSide));
    // The total covers the creation, MoveWindow and SetWindowPos. It is read before the surfaces
    // below are made, because their warnings contain "capped" too.
    EXPECT_EQ(Logged(LogLevel::Warning, "capped"), 3u);
    host.DestroyWindow();

    SRenderTarget wide(100000, 3);
    EXPECT_EQ(wide.GetSize(), CSize(kMaxPixelSide, 3));
    SRenderTarget tall(3, kMaxPixelSide + 1);
    EXPECT_EQ(tall.GetSize(), CSize(3, kMaxPixelSide));
    EXPECT_EQ(Logged(LogLevel::Warning, "surface of 100000x3 pixels capped to 16384x3"), 1u);
    SRenderTarget fits(kMaxPixelSide, 2);
    EXPECT_EQ(fits.GetSize(), CSize(kMaxPixelSide, 2));
    // The wide and the tall surface account for the two lines; the one exactly at the limit adds
    // none.
    EXPECT_EQ(Logged(LogLevel::Warning, "surface of"), 2u);
}

// Sides within the limit can still make too large an area: a layout of that size fails with its error lines and no
// window is made; a window moved or sized there, and a render target asked for it, give way in height.
TEST_F(LayoutLimitsTest, AWindowOrSurfaceBeyondTheLargestAreaIsRefusedOrCapped) {
    // Both sides are within the limit, but 16384 x 16384 is 268,435,456 pixels, four times the
    // 67,108,864 allowed.
    Write("layout/huge.xml", R"(<window size="16384,16384"><root/></window>)");
    // Here the window element has no size and the root carries it, so the size taken from the root
    // has to be checked as well.
    Write("layout/hugeroot.xml", R"(<window><root size="32767,32767"/></window>)");
    Write("layout/small.xml", R"(<window size="60,40"><root/></window>)");
    UseResources();
    SHostWnd huge("layout:huge");
    EXPECT_EQ(huge.Create(nullptr, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(Logged(LogLevel::Error, "layout size 16384x16384 is beyond 67108864 pixels: layout:huge"), 1u);
    EXPECT_EQ(Logged(LogLevel::Error, "layout cannot be loaded: layout:huge"), 1u);
    SHostWnd hugeRoot("layout:hugeroot");
    EXPECT_EQ(hugeRoot.Create(nullptr, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(Logged(LogLevel::Error, "layout cannot be loaded: layout:hugeroot"), 1u);

    SHostWnd host("layout:small");
    ASSERT_NE(host.Create(nullptr, 0, 0, 0, 0), nullptr);
    host.MoveWindow(0, 0, kMaxPixelSide, kMaxPixelSide);
    // The width is kept and the height gives way: 67,108,864 / 16384 = 4096.
    EXPECT_EQ(host.GetClientSize(), CSize(kMaxPixelSide, 4096));
    EXPECT_EQ(Logged(LogLevel::Warning, "window size 16384x16384 capped to 16384x4096"), 1u);
    host.DestroyWindow();

    SRenderTarget square(kMaxPixelSide, kMaxPixelSide);
    EXPECT_EQ(square.GetSize(), CSize(kMaxPixelSide, 4096));
    EXPECT_EQ(Logged(LogLevel::Warning, "surface of 16384x16384 pixels capped to 16384x4096"), 1u);
}

}  // namespace
}  // namespace toolkit
