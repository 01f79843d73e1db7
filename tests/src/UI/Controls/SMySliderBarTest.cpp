// The seek slider: presses on the rail, thumb drags, input switch, drag notifications, the range edge cases and
// the thumb's paint states.
#include "InputControlsFixture.h"
#include "toolkit/SSkinImgList.h"
#include "toolkit/SSysResProvider.h"

namespace inputctl {
namespace {

// The tests share one horizontal slider and send it mouse input through its host. Each then
// compares the value, the part rectangles or the rendered pixels with what was logged from the
// slider's two notifications.
class SMySliderBarTest : public InputControlsFixture {
protected:
    void SetUp() override {
        InputControlsFixture::SetUp();
        // A 20-pixel thumb in a 220-pixel control: the rail runs 200 pixels from x 10.
        host_ = Host(
            R"(<mysliderbar name="s" pos="0,0,@220,@20" min="0" max="1000" thumbSkin="skin_thumb" bkgndSkin="skin_rail" posSkin="skin_pos"/>)",
            CSize(400, 100));
        // A fatal failure in SetUp keeps the test body from running, so the tests use host_ and
        // slider_ without checking them again.
        ASSERT_NE(host_, nullptr);
        slider_ = Find<toolkit::SMySliderBar>(host_, "s");
        ASSERT_NE(slider_, nullptr);
        slider_->SubscribeEvent(toolkit::EVT_SLIDER_POS, [this](toolkit::EventArgs* e) {
            positions_.push_back(static_cast<toolkit::EventSliderPos*>(e)->nPos);
            return true;
        });
        slider_->DragNotify += [this](bool end) { drags_.push_back(end); };
    }
    toolkit::SHostWnd* host_ = nullptr;
    toolkit::SMySliderBar* slider_ = nullptr;
    // Positions in the order the slider raised them. Comparing the whole list also catches an
    // event too many.
    std::vector<int> positions_;
    // One entry per drag notification: false when a press starts a drag, true when the release
    // ends it. Moves in between add nothing.
    std::vector<bool> drags_;
};

TEST_F(SMySliderBarTest, APressOnTheRailSetsTheValueAndRaisesItsPosition) {
    EXPECT_EQ(slider_->GetPartRect(toolkit::SMySliderBar::kRail), CRect(10, 7, 210, 13));
    Down(host_, {110, 10});
    EXPECT_EQ(slider_->GetValue(), 500);  // 100 x 1001 / 200
    // The braces make a list holding the single element 500; parentheses would make 500 zeros.
    EXPECT_EQ(positions_, std::vector<int>{500});
    EXPECT_EQ(drags_, std::vector<bool>{false});
    EXPECT_TRUE(slider_->IsDragging());
    Up(host_, {110, 10});
    EXPECT_EQ(drags_, (std::vector<bool>{false, true}));
    EXPECT_FALSE(slider_->IsDragging());
    // The rail's far end gives max, not max + 1; the start gives min.
    toolkit::test::ClickAt(host_, {210, 10});
    // 200 x 1001 / 200 is 1001, which is clamped to 1000.
    EXPECT_EQ(slider_->GetValue(), 1000);
    EXPECT_EQ(positions_.back(), 1000);
    // x 5 lies before the rail's start at 10, so the negative offset is clamped to min.
    toolkit::test::ClickAt(host_, {5, 10});
    EXPECT_EQ(slider_->GetValue(), 0);
}

TEST_F(SMySliderBarTest, InputOffLeavesTheValueAlone) {
    slider_->EnableInput(false);
    toolkit::test::ClickAt(host_, {110, 10});
    // At value 0 the thumb covers x 0 to 20, so this drag starts on the thumb, while the click
    // before it hit the bare rail. Both ways of changing the value are tried.
    toolkit::test::Drag(host_, {10, 10}, {200, 10});
    EXPECT_EQ(slider_->GetValue(), 0);
    EXPECT_TRUE(positions_.empty());
    slider_->EnableInput(true);
    toolkit::test::ClickAt(host_, {110, 10});
    EXPECT_EQ(slider_->GetValue(), 500);
}

TEST_F(SMySliderBarTest, ThumbDragsMoveByTheRailAndClamp) {
    ASSERT_TRUE(slider_->SetValue(500));
    EXPECT_EQ(slider_->GetPartRect(toolkit::SMySliderBar::kThumb), CRect(100, 0, 120, 20));
    Down(host_, {110, 10});
    EXPECT_EQ(slider_->GetValue(), 500);  // on the thumb: no jump
    // Still empty after SetValue and the press: setting the value from code raises no position
    // event, and neither does grabbing the thumb.
    EXPECT_TRUE(positions_.empty());
    MoveHeld(host_, {130, 10});
    EXPECT_EQ(slider_->GetValue(), 600);  // 500 + 1001 x 20 / 200
    MoveHeld(host_, {131, 10});
    EXPECT_EQ(slider_->GetValue(), 605);
    // The pointer has left the 220-pixel control, yet the drag goes on. 280 pixels from the press
    // would add about 1401, so the value stops at max.
    MoveHeld(host_, {390, 10});
    EXPECT_EQ(slider_->GetValue(), 1000);
    MoveHeld(host_, {395, 10});  // still 1000: no event
    MoveHeld(host_, {-300, 10});
    EXPECT_EQ(slider_->GetValue(), 0);
    Up(host_, {-300, 10});
    EXPECT_EQ(positions_, (std::vector<int>{600, 605, 1000, 0}));
    EXPECT_EQ(drags_, (std::vector<bool>{false, true}));
}

TEST_F(SMySliderBarTest, NoRangeDrawsTheThumbAtTheStartAndIgnoresPresses) {
    // The value was 0, so the new range also pulls it up to 5.
    slider_->SetRange(5, 5);
    EXPECT_EQ(slider_->GetPartRect(toolkit::SMySliderBar::kThumb), CRect(0, 0, 20, 20));
    toolkit::test::ClickAt(host_, {110, 10});
    EXPECT_EQ(slider_->GetValue(), 5);
    toolkit::test::Drag(host_, {150, 10}, {200, 10});
    EXPECT_EQ(slider_->GetValue(), 5);
    EXPECT_NE(host_->Render(), nullptr);
    // A control shorter than its thumb has no rail.
    slider_->SetRange(0, 100);
    // 10 pixels less a 20-pixel thumb leaves no length to map a press to, so the value keeps the 5
    // it had.
    slider_->Move(CRect(0, 0, 10, 20));
    toolkit::test::ClickAt(host_, {5, 10});
    EXPECT_EQ(slider_->GetValue(), 5);
}

TEST_F(SMySliderBarTest, ThumbPaintsNormalHoverAndDragStates) {
    ASSERT_TRUE(slider_->SetValue(500));
    // y 2 is above the rail, which spans 7 to 13, so only the thumb can colour this pixel. The
    // value stays 500 throughout because a press on the thumb does not jump, which keeps the thumb
    // under x 110.
    EXPECT_EQ(Pixel(host_->Render(), 110, 2), kFrame[0]);
    Move(host_, {110, 10});
    EXPECT_EQ(Pixel(host_->Render(), 110, 2), kFrame[1]);
    Down(host_, {110, 10});
    EXPECT_EQ(Pixel(host_->Render(), 110, 2), kFrame[2]);
    Up(host_, {110, 10});
    // The mouse is still over the thumb after the release, so it returns to hover, not to normal.
    EXPECT_EQ(Pixel(host_->Render(), 110, 2), kFrame[1]);
    Move(host_, {300, 50});
    EXPECT_EQ(Pixel(host_->Render(), 110, 2), kFrame[0]);
    // The selected part (position skin) runs from the rail start to the thumb; the background the whole rail.
    auto bmp = host_->Render();
    EXPECT_EQ(Pixel(bmp, 50, 10), toolkit::RGBA(0xFF, 0x80, 0x00, 0xFF));
    EXPECT_EQ(Pixel(bmp, 150, 10), kFrame[0]);
    // Above the rail and right of the thumb nothing is drawn, so the pixel stays transparent.
    EXPECT_EQ(toolkit::GetAValue(Pixel(bmp, 150, 3)), 0);
}

TEST_F(SMySliderBarTest, ThumbSkinDefaultsToTheBuiltInSliderThumb) {
    // An unknown name is accepted and leaves the slider without a thumb skin. The desired
    // thickness then falls from the thumb's 20 to the rail's 6.
    EXPECT_EQ(slider_->SetAttributeUtf8("thumbSkin", "missing"), toolkit::S_OK);
    EXPECT_EQ(slider_->GetThumbSkin(), nullptr);
    EXPECT_EQ(slider_->GetDesiredSize(-1, -1), CSize(100, 6));
    app_->LoadSystemNamedResource(std::make_shared<toolkit::SSysResProvider>());
    // No attribute is set on this slider, so its thumb skin can only be the built-in one, which
    // needs the system resources loaded just before.
    auto fresh = std::make_unique<toolkit::SMySliderBar>();
    EXPECT_EQ(fresh->GetThumbSkin(), app_->GetBuiltinSkin(toolkit::SKIN_SYS_SLIDER_THUMB));
    EXPECT_NE(fresh->GetThumbSkin(), nullptr);
    EXPECT_EQ(slider_->SetAttributeUtf8("thumbSkin", "skin_thumb"), toolkit::S_OK);
    EXPECT_EQ(slider_->GetDesiredSize(-1, -1), CSize(100, 20));
    // thumbInRail: the background and the selected part reach the ends.
    EXPECT_EQ(slider_->SetAttributeUtf8("thumbInRail", "1"), toolkit::S_OK);
    EXPECT_EQ(slider_->GetPartRect(toolkit::SMySliderBar::kRailBackground), CRect(0, 7, 220, 13));
    // The value is 0 here; without thumbInRail this part would start at the rail's 10.
    EXPECT_EQ(slider_->GetPartRect(toolkit::SMySliderBar::kSelected).left, 0);
}

TEST_F(SMySliderBarTest, VerticalSlidersMeasureAlongTheHeightAndColourisingReachesTheThumb) {
    auto* host = Host(
        R"(<mysliderbar name="v" pos="0,0,@20,@220" vertical="1" max="1000" value="500" thumbSkin="skin_thumb" bkgndSkin="skin_rail"/>)",
        CSize(100, 300));
    ASSERT_NE(host, nullptr);
    auto* v = Find<toolkit::SMySliderBar>(host, "v");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetPartRect(toolkit::SMySliderBar::kThumb), CRect(0, 100, 20, 120));
    EXPECT_EQ(v->GetPartRect(toolkit::SMySliderBar::kRail), CRect(5, 10, 15, 210));
    EXPECT_EQ(v->GetDesiredSize(-1, -1), CSize(20, 100));
    // Values grow downwards: y 60 is 50 pixels below the rail's top and above the thumb, so the
    // press jumps there.
    toolkit::test::ClickAt(host, {10, 60});
    EXPECT_EQ(v->GetValue(), 250);  // 50 x 1001 / 200
    v->OnColorize(toolkit::RGBA(1, 2, 3, 255));
    auto thumb = std::dynamic_pointer_cast<toolkit::SSkinImgList>(v->GetThumbSkin());
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->GetColorize(), toolkit::RGBA(1, 2, 3, 255));
}

}  // namespace
}  // namespace inputctl
