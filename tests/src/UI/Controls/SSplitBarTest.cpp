// The split bar: drags clamped to its smallest and largest position, the shared 30 ms throttle on the manual
// clock, host resizing (not on a maximised host), bars counted from the far edge, and the resize cursors.
#include "InputControlsFixture.h"

namespace inputctl {
namespace {

class SSplitBarTest : public InputControlsFixture {
protected:
    toolkit::SSplitBar* Make(const std::string& attrs, toolkit::SHostWnd** hostOut, int x = 0, int y = 0) {
        auto* host = Host("<splitbar name=\"bar\" " + attrs + "/>", CSize(400, 600), x, y);
        if (!host) return nullptr;
        *hostOut = host;
        return Find<toolkit::SSplitBar>(host, "bar");
    }
    // Press at `from`, one move per 30 ms through `moves`, release at the last.
    void DragSteps(toolkit::SHostWnd* host, CPoint from, const std::vector<CPoint>& moves) {
        Down(host, from);
        for (const CPoint& pt : moves) {
            clock_->Advance(30);
            MoveHeld(host, pt);
        }
        Up(host, moves.empty() ? from : moves.back());
    }
    static constexpr const char* kBar = "pos=\"0,200,-0,@6\" minSize=\"100\" maxSize=\"300\"";
};

TEST_F(SSplitBarTest, DragsAreHeldBetweenMinAndMaxSize) {
    struct Case {
        int dy;
        int want;
    } cases[] = {{150, 300}, {-150, 100}, {50, 250}, {0, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dy);
        toolkit::SHostWnd* host = nullptr;
        auto* bar = Make(kBar, &host);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->GetStartPos(), 200);
        EXPECT_EQ(bar->GetWindowRect(), CRect(0, 200, 400, 206));
        DragSteps(host, {50, 203}, {{50, 203 + c.dy}});
        EXPECT_EQ(bar->GetWindowRect().top, c.want);
        EXPECT_EQ(bar->GetStartPos(), c.want);
        EXPECT_EQ(bar->GetCurrentPos(), c.want);
        toolkit::PosItem item;
        ASSERT_TRUE(bar->GetLayoutPos(1, &item));
        EXPECT_EQ(static_cast<int>(item.value), c.want);
        EXPECT_EQ(host->GetClientSize(), CSize(400, 600));
    }
}

TEST_F(SSplitBarTest, MovesWithin30MsOfTheLastAreDropped) {
    toolkit::SHostWnd* host = nullptr;
    auto* bar = Make(kBar, &host);
    ASSERT_NE(bar, nullptr);
    Down(host, {50, 203});
    clock_->Advance(30);
    MoveHeld(host, {50, 223});
    EXPECT_EQ(bar->GetWindowRect().top, 220);
    clock_->Advance(29);
    MoveHeld(host, {50, 243});
    EXPECT_EQ(bar->GetWindowRect().top, 220);
    clock_->Advance(1);
    MoveHeld(host, {50, 243});
    EXPECT_EQ(bar->GetWindowRect().top, 240);
    Up(host, {50, 243});
    // The throttle is shared by every split bar.
    toolkit::SHostWnd* host2 = nullptr;
    auto* other = Make(kBar, &host2);
    ASSERT_NE(other, nullptr);
    Down(host2, {50, 203});
    MoveHeld(host2, {50, 253});
    EXPECT_EQ(other->GetWindowRect().top, 200);
    // Moves without a press do nothing.
    clock_->Advance(30);
    Up(host2, {50, 253});
    clock_->Advance(30);
    Move(host2, {50, 300});
    EXPECT_EQ(other->GetWindowRect().top, 200);
}

TEST_F(SSplitBarTest, ResizeHostWndGrowsTheHostUnlessItIsMaximised) {
    toolkit::SHostWnd* host = nullptr;
    auto* bar = Make(std::string(kBar) + " resizeHostWnd=\"1\"", &host, 100, 100);
    ASSERT_NE(bar, nullptr);
    DragSteps(host, {50, 203}, {{50, 233}, {50, 253}});
    EXPECT_EQ(host->GetNativeWindowRect(), CRect(100, 100, 500, 750));
    EXPECT_EQ(bar->GetWindowRect().top, 250);
    // Maximised: only the bar moves.
    toolkit::SHostWnd* maxHost = nullptr;
    auto* maxBar = Make(std::string(kBar) + " resizeHostWnd=\"1\"", &maxHost);
    ASSERT_NE(maxBar, nullptr);
    maxHost->ShowWindow(win::SW_SHOWMAXIMIZED);
    ASSERT_TRUE(maxHost->IsZoomed());
    CRect before = maxHost->GetNativeWindowRect();
    int top = maxBar->GetWindowRect().top;
    DragSteps(maxHost, {50, top + 3}, {{50, top + 53}});
    EXPECT_EQ(maxHost->GetNativeWindowRect(), before);
    EXPECT_EQ(maxBar->GetWindowRect().top, top + 50);
    // ResizeHost itself does nothing for 0 or without the attribute.
    bar->ResizeHost(0);
    EXPECT_EQ(host->GetNativeWindowRect(), CRect(100, 100, 500, 750));
}

TEST_F(SSplitBarTest, ABarCountedFromTheFarEdgeResizesTheHostWithoutLimits) {
    toolkit::SHostWnd* host = nullptr;
    auto* bar = Make("pos=\"0,-200,-0,@6\" minSize=\"150\" maxSize=\"250\" resizeHostWnd=\"1\"", &host, 10, 10);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetWindowRect().top, 400);
    // Down 100: the position (200 from the bottom) would be 100, below minSize, yet the host grows by 100.
    DragSteps(host, {50, 403}, {{50, 503}});
    EXPECT_EQ(host->GetNativeWindowRect(), CRect(10, 10, 410, 710));
    EXPECT_EQ(bar->GetWindowRect().top, 500);
    // Without host resizing the same bar is held to its limits, counted from the bottom.
    toolkit::SHostWnd* host2 = nullptr;
    auto* bar2 = Make("pos=\"0,-200,-0,@6\" minSize=\"150\" maxSize=\"250\"", &host2);
    ASSERT_NE(bar2, nullptr);
    DragSteps(host2, {50, 403}, {{50, 503}});
    EXPECT_EQ(bar2->GetWindowRect().top, 450);  // 150 from the bottom
}

TEST_F(SSplitBarTest, ShowsTheResizeCursorOfItsAxis) {
    toolkit::SHostWnd* host = nullptr;
    auto* bar = Make(kBar, &host);
    ASSERT_NE(bar, nullptr);
    Move(host, {50, 203});
    EXPECT_EQ(host->GetCurrentCursor(), toolkit::SysCursor::SizeNS);
    toolkit::SHostWnd* host2 = nullptr;
    auto* vbar = Make("vertical=\"1\" pos=\"200,0,@6,-0\" minSize=\"100\" maxSize=\"300\"", &host2);
    ASSERT_NE(vbar, nullptr);
    Move(host2, {203, 50});
    EXPECT_EQ(host2->GetCurrentCursor(), toolkit::SysCursor::SizeWE);
    // A vertical bar moves along x.
    DragSteps(host2, {203, 50}, {{253, 400}});
    EXPECT_EQ(vbar->GetWindowRect().left, 250);
}

}  // namespace
}  // namespace inputctl
