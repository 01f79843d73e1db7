// The screen-region rubber band driven by injected mouse input: ratio rules, "drag" parsing, dead zone, handles,
// edge-guarded moves, whole-client selection and cursors.
#include "InputControlsFixture.h"

namespace inputctl {
namespace {

class SBoxSelectWndTest : public InputControlsFixture {
protected:
    SBoxSelectWnd* Make(const std::string& attrs) {
        host_ = Host("<boxselect name=\"box\" pos=\"0,0,-0,-0\" " + attrs + "/>");
        if (!host_) return nullptr;
        auto* box = Find<SBoxSelectWnd>(host_, "box");
        if (box) box->SelectChanged += [this](const CRect& rc) { changes_.push_back(rc); };
        return box;
    }
    toolkit::SHostWnd* host_ = nullptr;
    std::vector<CRect> changes_;
};

TEST_F(SBoxSelectWndTest, DragsFollowTheRatioRules) {
    struct Case {
        const char* drag;
        CPoint from;
        CPoint to;
        CRect want;
    } cases[] = {
        {"16:9", {100, 100}, {300, 160}, {100, 100, 292, 208}},      // k = floor(200 / 16) = 12: 192 x 108
        {"16:9", {300, 300}, {100, 240}, {92, 183, 300, 300}},       // up and left: k = floor(-12.5) = -13
        {"4:3-16:9", {100, 100}, {400, 300}, {100, 100, 400, 300}},  // 1.5 lies inside the range
        {"4:3-16:9", {100, 100}, {500, 200}, {100, 100, 500, 325}},  // wider than 16:9 becomes 400 x 225
        {"4:3-16:9", {100, 100}, {160, 400}, {100, 100, 500, 400}},  // narrower than 4:3: k = 100, 400 x 300
        {"4:3-16:9", {400, 400}, {100, 300}, {96, 229, 400, 400}},   // wider, up and left: k = floor(-18.75)
        {"1", {100, 100}, {130, 400}, {100, 100, 130, 400}},         // free aspect
        {"1", {300, 300}, {250, 120}, {250, 120, 300, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.drag) + " to " + std::to_string(c.to.x) + "," + std::to_string(c.to.y));
        changes_.clear();
        SBoxSelectWnd* box = Make(std::string("drag=\"") + c.drag + "\"");
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(toolkit::test::Drag(host_, c.from, c.to));
        EXPECT_EQ(box->GetSelectRect(), c.want);
        ASSERT_FALSE(changes_.empty());
        EXPECT_EQ(changes_.back(), c.want);  // handlers get the normalised rectangle
    }
}

TEST_F(SBoxSelectWndTest, DragAttributeParsing) {
    SBoxSelectWnd* box = Make("");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->IsDragEnabled());
    struct Case {
        const char* value;
        toolkit::HRESULT hr;
        bool drag;
    } cases[] = {
        {"0", toolkit::E_FAIL, false},   {"1", toolkit::S_FALSE, true},        {"16:9", toolkit::S_FALSE, true},
        {"1:0", toolkit::E_FAIL, false}, {"4:3-16:9", toolkit::S_FALSE, true}, {"4:3-16", toolkit::E_FAIL, false},
        {"abc", toolkit::E_FAIL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(box->SetAttributeUtf8("drag", c.value), c.hr);
        EXPECT_EQ(box->IsDragEnabled(), c.drag);
    }
    // Empty text fails and changes nothing.
    ASSERT_EQ(box->SetAttributeUtf8("drag", "16:9"), toolkit::S_FALSE);
    EXPECT_EQ(box->SetAttributeUtf8("drag", ""), toolkit::E_FAIL);
    EXPECT_TRUE(box->IsDragEnabled());
    // "drag" "1" is free: a ratio drag would not give 30 x 300.
    ASSERT_EQ(box->SetAttributeUtf8("drag", "1"), toolkit::S_FALSE);
    toolkit::test::Drag(host_, {100, 100}, {130, 400});
    EXPECT_EQ(box->GetSelectRect(), CRect(100, 100, 130, 400));
    // Other attributes.
    EXPECT_EQ(box->SetAttributeUtf8("colorShade", ""), toolkit::E_FAIL);
    EXPECT_EQ(box->SetAttributeUtf8("colorShade", "#00000080"), toolkit::S_FALSE);
    EXPECT_EQ(box->SetAttributeUtf8("lineStyle", "dashdot"), toolkit::S_FALSE);
    EXPECT_EQ(box->SetAttributeUtf8("lineStyle", "wavy"), toolkit::E_FAIL);
}

TEST_F(SBoxSelectWndTest, AFivePixelMoveChangesNothingASixPixelMoveDrags) {
    SBoxSelectWnd* box = Make("drag=\"1\"");
    ASSERT_NE(box, nullptr);
    Down(host_, {100, 100});
    MoveHeld(host_, {105, 105});
    MoveHeld(host_, {95, 95});
    EXPECT_EQ(box->GetSelectRect(), CRect());
    EXPECT_TRUE(changes_.empty());
    MoveHeld(host_, {106, 100});
    EXPECT_EQ(box->GetSelectRect(), CRect(100, 100, 106, 100));
    Up(host_, {106, 100});
    // Without the button a move only sets the cursor.
    Move(host_, {300, 300});
    EXPECT_EQ(box->GetSelectRect(), CRect(100, 100, 106, 100));
}

TEST_F(SBoxSelectWndTest, HandlesDependOnTheSelectionSize) {
    SBoxSelectWnd* box = Make("drag=\"1\" lineSize=\"4\"");
    ASSERT_NE(box, nullptr);
    auto bits = [&](const CRect& rc) {
        box->SetSelectRect(rc);
        unsigned mask = 0;
        for (const auto& h : box->GetHandles(0x1FF)) mask |= h.bit;
        return mask;
    };
    EXPECT_EQ(bits(CRect(100, 100, 300, 300)), 0x1FFu);
    EXPECT_EQ(bits(CRect(100, 100, 140, 300)), 0x1FFu & ~0x90u);  // 40 wide: no top or bottom handle
    EXPECT_EQ(bits(CRect(100, 100, 110, 300)), 0x160u);           // 10 wide: no corners either
    EXPECT_EQ(bits(CRect(100, 100, 300, 140)), 0x1FFu & ~0x60u);  // 40 high: no left or right handle
    // Handle rectangles: the strip grown by 2 pixels.
    box->SetSelectRect(CRect(100, 100, 300, 300));
    auto handles = box->GetHandles(0x1);
    ASSERT_EQ(handles.size(), 1u);
    EXPECT_EQ(handles[0].rc, CRect(98, 98, 106, 106));
    handles = box->GetHandles(0x10);
    ASSERT_EQ(handles.size(), 1u);
    EXPECT_EQ(handles[0].rc, CRect(196, 98, 204, 106));
}

TEST_F(SBoxSelectWndTest, EachHandleSetsItsCursor) {
    SBoxSelectWnd* box = Make("drag=\"1\" lineSize=\"4\"");
    ASSERT_NE(box, nullptr);
    box->SetSelectRect(CRect(100, 100, 300, 300));
    struct Case {
        CPoint pt;
        toolkit::SysCursor cursor;
    } cases[] = {
        {{101, 101}, toolkit::SysCursor::SizeNWSE}, {{298, 101}, toolkit::SysCursor::SizeNESW},
        {{101, 298}, toolkit::SysCursor::SizeNESW}, {{298, 298}, toolkit::SysCursor::SizeNWSE},
        {{200, 101}, toolkit::SysCursor::SizeNS},   {{200, 298}, toolkit::SysCursor::SizeNS},
        {{101, 200}, toolkit::SysCursor::SizeWE},   {{298, 200}, toolkit::SysCursor::SizeWE},
        {{93, 93}, toolkit::SysCursor::SizeNWSE},  // 5 pixels of slop around a handle
        {{150, 150}, toolkit::SysCursor::SizeAll},  {{500, 500}, toolkit::SysCursor::Arrow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pt.x) + "," + std::to_string(c.pt.y));
        Move(host_, c.pt);
        EXPECT_EQ(host_->GetCurrentCursor(), c.cursor);
    }
    // A press on a handle shows its cursor too; with a ratio, edges are not handles.
    ASSERT_EQ(box->SetAttributeUtf8("drag", "16:9"), toolkit::S_FALSE);
    Move(host_, {200, 101});
    EXPECT_EQ(host_->GetCurrentCursor(), toolkit::SysCursor::SizeAll);
    // Dragging off: nothing is hit.
    ASSERT_EQ(box->SetAttributeUtf8("drag", "0"), toolkit::E_FAIL);
    Move(host_, {101, 101});
    EXPECT_EQ(host_->GetCurrentCursor(), toolkit::SysCursor::Arrow);
}

TEST_F(SBoxSelectWndTest, EdgesCornersAndMovesResizeOrMoveTheSelection) {
    SBoxSelectWnd* box = Make("drag=\"1\"");
    ASSERT_NE(box, nullptr);
    box->SetSelectRect(CRect(100, 100, 300, 300));
    // Right edge follows the mouse.
    toolkit::test::Drag(host_, {300, 200}, {350, 260});
    EXPECT_EQ(box->GetSelectRect(), CRect(100, 100, 350, 300));
    // Top-left corner: a new selection from the bottom-right corner.
    toolkit::test::Drag(host_, {100, 100}, {50, 40});
    EXPECT_EQ(box->GetSelectRect(), CRect(50, 40, 350, 300));
    // Moves keep (border + 5) pixels from the client's edge: 6 from the left is taken, 5 is ignored.
    toolkit::test::Drag(host_, {200, 200}, {156, 200});
    EXPECT_EQ(box->GetSelectRect(), CRect(6, 40, 306, 300));
    Down(host_, {200, 200});
    MoveHeld(host_, {200, 210});
    EXPECT_EQ(box->GetSelectRect(), CRect(6, 50, 306, 310));
    MoveHeld(host_, {199, 210});
    EXPECT_EQ(box->GetSelectRect(), CRect(6, 50, 306, 310));
    Up(host_, {199, 210});
    // Selections leaving the client are ignored.
    box->TrySelectRect(-10, 0, 100, 100);
    EXPECT_EQ(box->GetSelectRect(), CRect(6, 50, 306, 310));
    box->TrySelectRect(0, 0, 800, 600);
    EXPECT_EQ(box->GetSelectRect(), CRect(0, 0, 800, 600));
}

TEST_F(SBoxSelectWndTest, WholeClientSelectionDrawsTheBorderAlongTheEdges) {
    SBoxSelectWnd* box = Make("selectRect=\"-1,-1,-1,-1\" lineSize=\"3\" colorLine=\"#FF0000\"");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetSelectRect(), CRect(0, 0, 800, 600));
    auto bmp = host_->Render();
    ASSERT_NE(bmp, nullptr);
    const COLORREF red = toolkit::RGBA(255, 0, 0, 255);
    EXPECT_EQ(Pixel(bmp, 0, 300), red);
    EXPECT_EQ(Pixel(bmp, 2, 300), red);
    EXPECT_EQ(Pixel(bmp, 799, 599), red);
    EXPECT_EQ(Pixel(bmp, 400, 597), red);
    // Inside: the shade (black, alpha 60).
    COLORREF inside = Pixel(bmp, 400, 300);
    EXPECT_EQ(toolkit::GetRValue(inside), 0);
    EXPECT_NEAR(toolkit::GetAValue(inside), 60, 1);
    EXPECT_TRUE(changes_.empty());  // the attribute raises no event
}

TEST_F(SBoxSelectWndTest, HandlesArePaintedWhileDraggingIsOn) {
    SBoxSelectWnd* box = Make("drag=\"1\" lineSize=\"4\" selectRect=\"100,100,300,300\"");
    ASSERT_NE(box, nullptr);
    auto bmp = host_->Render();
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(Pixel(bmp, 98, 98), toolkit::RGBA(0x44, 0x44, 0x44, 0xFF));    // handle frame
    EXPECT_EQ(Pixel(bmp, 101, 101), toolkit::RGBA(0xFF, 0xFF, 0xFF, 0xFF));  // handle fill
    EXPECT_EQ(Pixel(bmp, 150, 102), toolkit::RGBA(0, 0, 0, 0xFF));           // border
    ASSERT_EQ(box->SetAttributeUtf8("lineSize", "0"), toolkit::S_FALSE);
    bmp = host_->Render();
    EXPECT_NE(Pixel(bmp, 101, 101), toolkit::RGBA(0xFF, 0xFF, 0xFF, 0xFF));
    EXPECT_NE(Pixel(bmp, 150, 100), toolkit::RGBA(0, 0, 0, 0xFF));
}

}  // namespace
}  // namespace inputctl
