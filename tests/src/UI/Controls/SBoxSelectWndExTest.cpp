// The share frame: SetBoxSize's search, proposals that subscribers correct or veto, corner drags held to the ratio
// range, and the corner marks blinking on the manual clock.
#include "InputControlsFixture.h"
#include "UI/Controls/EventDragSelectedBox.h"
#include "UI/Controls/EventDragSelectedBoxAfter.h"

namespace inputctl {
namespace {

class SBoxSelectWndExTest : public InputControlsFixture {
protected:
    void SetUp() override {
        InputControlsFixture::SetUp();
        host_ = Host("<boxselect2 name=\"frame\" pos=\"100,100,@480,@270\"/>", CSize(1000, 800));
        ASSERT_NE(host_, nullptr);
        frame_ = Find<SBoxSelectWndEx>(host_, "frame");
        ASSERT_NE(frame_, nullptr);
        frame_->SubscribeEvent(EVT_DRAG_SELECTED_BOX, [this](toolkit::EventArgs* e) {
            auto* evt = static_cast<EventDragSelectedBox*>(e);
            proposed_.push_back(evt->rc);
            if (rewrite_) rewrite_(&evt->rc);
            return true;
        });
        frame_->SubscribeEvent(EVT_DRAG_SELECTED_BOX_AFTER, [this](toolkit::EventArgs* e) {
            after_.push_back(static_cast<EventDragSelectedBoxAfter*>(e)->rc);
            return true;
        });
    }
    toolkit::SHostWnd* host_ = nullptr;
    SBoxSelectWndEx* frame_ = nullptr;
    std::vector<CRect> proposed_;
    std::vector<CRect> after_;
    std::function<void(CRect*)> rewrite_;
};

TEST_F(SBoxSelectWndExTest, SetBoxSizeStartsNearTheCurrentArea) {
    ASSERT_EQ(frame_->GetWindowRect(), CRect(100, 100, 580, 370));
    frame_->SetBoxSize(CSize(4, 3), CSize(16, 9));
    ASSERT_FALSE(proposed_.empty());
    EXPECT_EQ(proposed_.front(), CRect(100, 100, 516, 412));  // k = ceil(sqrt(480 * 270 / 12)) = 104
    EXPECT_EQ(frame_->GetWindowRect(), CRect(100, 100, 516, 412));
    ASSERT_EQ(after_.size(), 1u);
    EXPECT_EQ(after_[0], CRect(100, 100, 516, 412));
}

TEST_F(SBoxSelectWndExTest, AHandlerMayCorrectOrVetoTheBox) {
    rewrite_ = [](CRect* rc) { rc->bottom = rc->top + 80; };
    EXPECT_FALSE(frame_->TryBox(100, 100, 400, 400));
    EXPECT_EQ(frame_->GetWindowRect(), CRect(100, 100, 580, 370));
    EXPECT_TRUE(after_.empty());
    rewrite_ = [](CRect* rc) { *rc = CRect(10, 20, 210, 170); };
    EXPECT_TRUE(frame_->TryBox(400, 400, 100, 100));
    EXPECT_EQ(proposed_.back(), CRect(100, 100, 400, 400));  // normalised before the handlers see it
    EXPECT_EQ(frame_->GetWindowRect(), CRect(10, 20, 210, 170));
    ASSERT_EQ(after_.size(), 1u);
    EXPECT_EQ(after_[0], CRect(10, 20, 210, 170));
    rewrite_ = nullptr;
    EXPECT_TRUE(frame_->TryBox(500, 500, 100, 300));
    EXPECT_EQ(frame_->GetWindowRect(), CRect(100, 300, 500, 500));
}

TEST_F(SBoxSelectWndExTest, AnAlwaysVetoingHandlerOrAZeroSourceEndsSetBoxSize) {
    rewrite_ = [](CRect* rc) { rc->bottom = rc->top; };
    frame_->SetBoxSize(CSize(4, 3), CSize(16, 9));
    EXPECT_FALSE(proposed_.empty());
    // It stops once k x source no longer fits the 1000 x 800 parent: k ran from 104 to 250 at most.
    EXPECT_LE(proposed_.size(), 147u);
    EXPECT_LE(proposed_.back().Width(), 1000);
    EXPECT_EQ(frame_->GetWindowRect(), CRect(100, 100, 580, 370));
    proposed_.clear();
    rewrite_ = nullptr;
    frame_->SetBoxSize(CSize(0, 3), CSize(16, 9));
    frame_->SetBoxSize(CSize(4, -1), CSize(16, 9));
    frame_->SetBoxSize(CSize(4, 3), CSize(0, 9));
    EXPECT_TRUE(proposed_.empty());
    EXPECT_EQ(frame_->GetWindowRect(), CRect(100, 100, 580, 370));
}

TEST_F(SBoxSelectWndExTest, CornerDragsKeepTheRatioRangeFromTheOppositeCorner) {
    // Bottom-right corner pulled down: narrower than 16:9, so the height decides.
    toolkit::test::Drag(host_, {575, 365}, {675, 500});
    // Anchor (100, 100), point (675, 500): |dx| 575 x 9 < |dy| 400 x 16, k = floor(400 / 9) = 44.
    EXPECT_EQ(frame_->GetWindowRect(), CRect(100, 100, 804, 496));
    EXPECT_EQ(host_->GetCapture(), 0u);
    // Top-left corner: the anchor becomes the frame's bottom-right corner. At (200, 150): dx -604, dy -346 is
    // narrower than 16:9, k = floor(-346 / 9) = -39, a box of 624 x 351.
    toolkit::test::Drag(host_, {102, 102}, {200, 150});
    EXPECT_EQ(frame_->GetWindowRect(), CRect(180, 145, 804, 496));
    // A press away from the corners makes a box from the press point by the same rule: 176 x 99 at (400, 300).
    toolkit::test::Drag(host_, {400, 300}, {500, 400});
    EXPECT_EQ(frame_->GetWindowRect(), CRect(400, 300, 576, 399));
}

TEST_F(SBoxSelectWndExTest, MarksBlinkEvery200MsAndStopWhileACornerIsPressed) {
    const COLORREF black = toolkit::RGBA(0, 0, 0, 255);
    const COLORREF yellow = toolkit::RGBA(255, 255, 0, 255);
    EXPECT_EQ(frame_->CurrentMarkColor(), black);
    clock_->Advance(199);
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(frame_->CurrentMarkColor(), black);
    clock_->Advance(1);
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(frame_->CurrentMarkColor(), yellow);
    Down(host_, {105, 105});
    EXPECT_EQ(host_->GetCurrentCursor(), toolkit::SysCursor::SizeNWSE);
    clock_->Advance(600);
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(frame_->CurrentMarkColor(), yellow);
    Up(host_, {105, 105});
    clock_->Advance(200);
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(frame_->CurrentMarkColor(), black);
}

TEST_F(SBoxSelectWndExTest, FrameAndMarksArePainted) {
    auto bmp = host_->Render();
    ASSERT_NE(bmp, nullptr);
    const COLORREF red = toolkit::RGBA(255, 0, 0, 255);
    EXPECT_EQ(Pixel(bmp, 100, 200), red);
    EXPECT_EQ(Pixel(bmp, 579, 200), red);
    EXPECT_EQ(Pixel(bmp, 300, 369), red);
    EXPECT_EQ(Pixel(bmp, 104, 104), toolkit::RGBA(0, 0, 0, 255));  // the mark just inside the frame
    EXPECT_EQ(Pixel(bmp, 575, 365), toolkit::RGBA(0, 0, 0, 255));
    EXPECT_EQ(toolkit::GetAValue(Pixel(bmp, 300, 200)), 0);
    // "drag" 0 hides the marks and their handles.
    ASSERT_EQ(frame_->SetAttributeUtf8("drag", "0"), toolkit::S_FALSE);
    bmp = host_->Render();
    EXPECT_EQ(toolkit::GetAValue(Pixel(bmp, 104, 104)), 0);
    Move(host_, {105, 105});
    EXPECT_EQ(host_->GetCurrentCursor(), toolkit::SysCursor::Arrow);
}

}  // namespace
}  // namespace inputctl
