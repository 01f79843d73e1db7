// The emoticon picker over its real layout and the program's emoticon pictures: its 115 tiles and their codes, the
// last opener's handler, placement, staying open on a pick, hiding after the focus left, a tile without picture,
// and rendering.
#include <string>
#include <vector>

#include "Controls/ChatDoubles.h"
#include "Small/SmallWndsFixture.h"
#include "UI/EmoticonSelector.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"
#include "win/WindowState.h"

namespace {

// The program's pictures, except that emoticon "0007" names a file that does not exist.
class PicturesWithAGap : public chattest::ImPictures {
public:
    std::string GetEmoticonPath2x(std::string code) override {
        return code == "0007" ? chattest::ResourceFile("emoticon/missing@2x.png") : ImPictures::GetEmoticonPath2x(code);
    }
};

class EmoticonSelectorTest : public smalltest::SmallWndsFixture {
protected:
    void SetUp() override {
        smalltest::SmallWndsFixture::SetUp();
        chattest::RegisterPictures(&im_, &gift_);
    }
    EmoticonSelector* Picker() { return IWndManager::GetOrCreate<EmoticonSelector>(registry_.get()); }
    // Clicks the emoticon button of tile `position`.
    static bool ClickTile(EmoticonSelector* wnd, int position) {
        toolkit::SItemPanel* tile = wnd->GetTileView()->GetItemPanel(position);
        if (!tile) return false;
        wnd->GetTileView()->EnsureVisible(position);
        return toolkit::test::Click(tile->FindChildByName("btn_emoticon"));
    }

    PicturesWithAGap im_;
    chattest::GiftPictures gift_;
};

TEST_F(EmoticonSelectorTest, ShowsTheProgramsEmoticonsAndReportsToTheLastOpener) {
    EmoticonSelector* wnd = Picker();
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(Picker(), wnd);
    EXPECT_FALSE(wnd->IsWindowVisible());
    toolkit::STileView* tiles = wnd->GetTileView();
    ASSERT_NE(tiles, nullptr);
    ASSERT_EQ(tiles->GetItemCount(), 115);
    EXPECT_EQ(tiles->GetItemPanel(0)->GetWindowRect().Size(), toolkit::CSize(30, 30));
    for (int position : {0, 6, 114}) {
        auto* img = tiles->GetItemPanel(position)->FindChildByName2<toolkit::SImageWnd>("img_emoticon");
        ASSERT_NE(img, nullptr) << position;
        EXPECT_EQ(img->GetImage() == nullptr, position == 6) << position;
    }

    std::vector<std::string> first, second;
    wnd->Popup(600, 700, [&](const std::string& code) { first.push_back(code); });
    wnd->Popup(600, 700, [&](const std::string& code) { second.push_back(code); });
    ASSERT_TRUE(wnd->IsWindowVisible());
    // Tile 0 is "0001", the last "0115"; the one without picture still selects; the picker stays open.
    for (int position : {0, 114, 6}) ASSERT_TRUE(ClickTile(wnd, position)) << position;
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, (std::vector<std::string>{"0001", "0115", "0007"}));
    EXPECT_TRUE(wnd->IsWindowVisible());
    wnd->DestroyWindow();
}

TEST_F(EmoticonSelectorTest, PopsUpCentredOnXWithItsBottomOnYEvenAboveTheScreen) {
    EmoticonSelector* wnd = Picker();
    ASSERT_NE(wnd, nullptr);
    wnd->Popup(600, 700, nullptr);
    EXPECT_EQ(wnd->GetNativeWindowRect(), toolkit::CRect(600 - 172, 700 - 470, 600 + 172, 700));
    wnd->Popup(100, 50, nullptr);
    EXPECT_EQ(wnd->GetNativeWindowRect(), toolkit::CRect(100 - 172, 50 - 470, 100 + 172, 50));
    wnd->DestroyWindow();
}

TEST_F(EmoticonSelectorTest, HidesOnceTheFocusLeftAndShowsAgainOnTheNextPopup) {
    EmoticonSelector* wnd = Picker();
    ASSERT_NE(wnd, nullptr);
    toolkit::SHostWnd other;
    ASSERT_TRUE(other.Create(nullptr, 0, 0, 100, 100));
    for (int round = 0; round < 2; ++round) {
        wnd->Popup(600, 700, nullptr);
        win::SetFocus(wnd->GetHwnd());
        win::SetFocus(other.GetHwnd());
        // Hidden on the loop's next turn, not within the focus change.
        EXPECT_TRUE(wnd->IsWindowVisible()) << round;
        RunZeroTimers();
        EXPECT_FALSE(wnd->IsWindowVisible()) << round;
    }
    EXPECT_EQ(Picker(), wnd);
    wnd->Close();
    EXPECT_EQ(registry_->FindWnd(IWndManager::KeyOf<EmoticonSelector>()), nullptr);
    other.DestroyWindow();
}

TEST_F(EmoticonSelectorTest, RendersItsTilesWithTheEmoticonPictures) {
    EmoticonSelector* wnd = Picker();
    ASSERT_NE(wnd, nullptr);
    wnd->Popup(600, 700, nullptr);
    toolkit::CSize size;
    EXPECT_GT(VisiblePixels(wnd, "emoticon_selector.png", &size), 344 * 470 / 2);
    EXPECT_EQ(size, toolkit::CSize(344, 470));
    std::shared_ptr<toolkit::IBitmap> shot = wnd->Render();
    ASSERT_NE(shot, nullptr);
    toolkit::STileView* tiles = wnd->GetTileView();
    const toolkit::CRect first = tiles->GetItemPanel(0)->GetWindowRect();
    const toolkit::COLORREF paper = uitest::PixelAt(*shot, toolkit::CPoint(first.left - 3, first.top - 3));
    EXPECT_GT(uitest::InkIn(*shot, first, paper), 30);
    // The tile without picture shows nothing of its own.
    EXPECT_LT(uitest::InkIn(*shot, tiles->GetItemPanel(6)->GetWindowRect(), paper), 30);
    wnd->DestroyWindow();
}

}  // namespace
