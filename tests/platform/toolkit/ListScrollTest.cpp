// List-view scrolling: rows placed by the scroll position, the wheel (also over a row's controls), the scroll bar's
// thumb drag and rail paging, EnsureVisible, the up and down keys, and the bar drawn with its skin.
#include <gtest/gtest.h>

#include "ToolkitFixture.h"
#include "toolkit/SListView.h"
#include "toolkit/SRenderTarget.h"
#include "toolkit/SRichEdit.h"
#include "toolkit/SSkinPool.h"
#include "toolkit/SSysResProvider.h"
#include "toolkit/StrUtil.h"

namespace toolkit {
namespace {

struct NumberAdapter : ILvAdapter {
    int count = 0;
    int endsReached = 0;
    void onReachEnd() override { ++endsReached; }
    int getCount() override { return count; }
    void getView(int position, SItemPanel* row, const pugi::xml_node& templ) override {
        row->InitFromTemplate(templ);
        row->FindChildByName("label")->SetWindowText(std::to_wstring(position));
    }
};

// Records the positions it fills, in order.
struct RecordingAdapter : NumberAdapter {
    std::vector<int> filled;
    void getView(int position, SItemPanel* row, const pugi::xml_node& templ) override {
        filled.push_back(position);
        NumberAdapter::getView(position, row, templ);
    }
};

// Rows as high as the adapter says: position p is 10 x p high, or the list's item height for -1.
struct TallRowsAdapter : NumberAdapter {
    int getViewDesiredHeight(int position) override { return position == 1 ? -1 : 10 * position; }
};

// Rows of two types: even positions of `types` build "label" rows, odd ones "other" rows; counts the builds.
struct TypedRowsAdapter : NumberAdapter {
    std::vector<int> types;
    int builds = 0;
    int getCount() override { return static_cast<int>(types.size()); }
    int getItemViewType(int position, unsigned) override { return types[position]; }
    int getViewTypeCount() override { return 2; }
    void getView(int position, SItemPanel* row, const pugi::xml_node& templ) override {
        if (!row->IsInitialized()) {
            ++builds;
            row->InitFromTemplate(templ.child(types[position] == 0 ? "plain" : "marked"));
        }
        SWindow* label = row->FindChildByName("label");
        if (!label) label = row->FindChildByName("mark");
        label->SetWindowText(std::to_wstring(position));
    }
};

class ListScrollTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        app_->LoadSystemNamedResource(std::make_shared<SSysResProvider>());
        ASSERT_NE(host_.Create(nullptr, 0, 0, 200, 100), nullptr);
        // 10 rows of 30 with 2-pixel dividers: 318 pixels of rows in a 100-pixel list.
        ASSERT_TRUE(host_.CreateChildren(R"(<listview name="lv" pos="0,0,-0,-0" dividerSize="2" sbWid="10">
            <template itemHeight="30"><text name="label" pos="0,0,-0,-0"/></template></listview>)"));
        lv_ = host_.FindChildByName2<SListView>("lv");
        adapter_->count = 10;
        lv_->SetAdapter(adapter_);
    }
    void TearDown() override {
        host_.DestroyWindow();
        ToolkitFixture::TearDown();
    }

    SHostWnd host_;
    SListView* lv_ = nullptr;
    std::shared_ptr<NumberAdapter> adapter_ = std::make_shared<NumberAdapter>();
};

TEST_F(ListScrollTest, RowsFollowTheScrollPosition) {
    EXPECT_EQ(lv_->GetContentHeight(), 318);
    EXPECT_EQ(lv_->GetScrollMax(), 218);
    EXPECT_TRUE(lv_->HasScrollBar());
    // Rows leave room for the bar.
    EXPECT_EQ(lv_->GetItemPanel(0)->GetWindowRect(), CRect(0, 0, 190, 30));
    EXPECT_EQ(lv_->GetScrollBarRect(), CRect(190, 0, 200, 100));
    EXPECT_TRUE(lv_->SetScrollPos(64));
    EXPECT_EQ(lv_->GetItemPanel(2)->GetWindowRect(), CRect(0, 0, 190, 30));
    EXPECT_FALSE(lv_->SetScrollPos(64));
    lv_->SetScrollPos(5000);
    EXPECT_EQ(lv_->GetScrollPos(), 218);
    EXPECT_EQ(lv_->GetItemPanel(9)->GetWindowRect().bottom, 100);
    lv_->SetScrollPos(-3);
    EXPECT_EQ(lv_->GetScrollPos(), 0);
    // Fewer rows: the position comes back into range and the bar goes.
    lv_->SetScrollPos(218);
    adapter_->count = 3;
    adapter_->notifyDataSetChanged();
    EXPECT_EQ(lv_->GetScrollPos(), 0);
    EXPECT_FALSE(lv_->HasScrollBar());
    EXPECT_EQ(lv_->GetItemPanel(0)->GetWindowRect(), CRect(0, 0, 200, 30));
    EXPECT_TRUE(lv_->GetScrollBarRect().IsRectEmpty());
}

TEST_F(ListScrollTest, RowsAreMadeAndFilledOnlyForWhatShowsAndReusedAsTheListScrolls) {
    // 500 rows of 30 with 2-pixel dividers in a 100-pixel list: rows 0 to 3 show (row 3 from 96).
    auto many = std::make_shared<RecordingAdapter>();
    many->count = 500;
    lv_->SetAdapter(many);
    EXPECT_EQ(lv_->GetItemCount(), 500);
    EXPECT_EQ(lv_->GetContentHeight(), 500 * 32 - 2);
    EXPECT_EQ(many->filled, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(lv_->GetFirstShown(), 0);
    EXPECT_EQ(lv_->GetShownCount(), 4);
    EXPECT_EQ(lv_->GetItemPanel(4), nullptr);
    EXPECT_EQ(lv_->GetItemPanel(499), nullptr);
    // The rows made are the ones shown (those of the earlier ten-row adapter, filled again): none per position.
    const size_t made = lv_->GetChildrenCount();
    EXPECT_EQ(made, 4u);

    // Scrolled by two rows: the two that came into view are filled, with rows that left it.
    many->filled.clear();
    lv_->SetScrollPos(64);
    EXPECT_EQ(many->filled, (std::vector<int>{4, 5}));
    EXPECT_EQ(lv_->GetItemPanel(1), nullptr);
    EXPECT_EQ(ToUtf8(lv_->GetItemPanel(4)->FindChildByName("label")->GetWindowText()), "4");
    EXPECT_EQ(lv_->GetItemPanel(2)->GetWindowRect(), CRect(0, 0, 190, 30));
    // To the end: the last rows are filled, the adapter hears of the end, and no new rows were made.
    many->filled.clear();
    lv_->SetScrollPos(lv_->GetScrollMax());
    EXPECT_EQ(many->filled, (std::vector<int>{496, 497, 498, 499}));
    EXPECT_EQ(many->endsReached, 1);
    EXPECT_EQ(lv_->GetChildrenCount(), made);
    EXPECT_EQ(lv_->GetItemPanel(499)->GetWindowRect().bottom, 100);
    // A click on a row shown there selects its position.
    test::Click(lv_->GetItemPanel(498)->FindChildByName("label"));
    EXPECT_EQ(lv_->GetSel(), 498);
    // A data change fills the shown rows again, only them.
    many->filled.clear();
    many->notifyDataSetChanged();
    EXPECT_EQ(many->filled, (std::vector<int>{496, 497, 498, 499}));
    EXPECT_EQ(lv_->GetSel(), 498);
    EXPECT_TRUE(lv_->GetItemPanel(498)->GetState() & WndState_Check);
}

TEST_F(ListScrollTest, AFillThatChangesTheDataIsFollowedByTheNewData) {
    // An adapter that grows by a page when its last row is filled (as a paged list loads on its last row).
    struct Paging : RecordingAdapter {
        void getView(int position, SItemPanel* row, const pugi::xml_node& templ) override {
            RecordingAdapter::getView(position, row, templ);
            if (position == count - 1 && count < 12) {
                count += 4;
                notifyDataSetChanged();
            }
        }
    };
    auto paging = std::make_shared<Paging>();
    paging->count = 2;
    lv_->SetAdapter(paging);
    // Row 1 was the last: a page more, of which rows 2 and 3 show; row 5, the new last, does not.
    EXPECT_EQ(lv_->GetItemCount(), 6);
    EXPECT_EQ(lv_->GetShownCount(), 4);
    EXPECT_EQ(ToUtf8(lv_->GetItemPanel(3)->FindChildByName("label")->GetWindowText()), "3");
    paging->filled.clear();
    lv_->EnsureVisible(5);
    EXPECT_EQ(lv_->GetItemCount(), 10);
    EXPECT_EQ(ToUtf8(lv_->GetItemPanel(5)->FindChildByName("label")->GetWindowText()), "5");
}

TEST_F(ListScrollTest, TheWheelScrollsAlsoOverTheControlsOfARow) {
    test::Wheel(&host_, CPoint(50, 10), -120);  // over the label of row 0
    EXPECT_EQ(lv_->GetScrollPos(), 96);         // three rows with their dividers
    test::Wheel(&host_, CPoint(50, 10), 60);
    EXPECT_EQ(lv_->GetScrollPos(), 48);
    test::Wheel(&host_, CPoint(50, 10), -1200);
    EXPECT_EQ(lv_->GetScrollPos(), 218);
    // The row under the mouse now is clicked, not the first one.
    test::Click(lv_->GetItemPanel(9)->FindChildByName("label"));
    EXPECT_EQ(lv_->GetSel(), 9);
}

TEST_F(ListScrollTest, TheThumbDragsAndTheRailPages) {
    CRect thumb = lv_->GetThumbRect();
    EXPECT_EQ(thumb.Height(), 100 * 100 / 318);  // the visible share of the rows
    EXPECT_EQ(thumb.top, 0);
    // Dragging the thumb over its whole travel reaches the end.
    int travel = 100 - thumb.Height();
    test::Drag(&host_, thumb.CenterPoint(), CPoint(thumb.CenterPoint().x, thumb.CenterPoint().y + travel));
    EXPECT_EQ(lv_->GetScrollPos(), 218);
    EXPECT_EQ(lv_->GetThumbRect().bottom, 100);
    EXPECT_FALSE(lv_->IsCaptured());
    // Half-way back.
    thumb = lv_->GetThumbRect();
    test::Drag(&host_, thumb.CenterPoint(), CPoint(thumb.CenterPoint().x, thumb.CenterPoint().y - travel / 2));
    EXPECT_NEAR(lv_->GetScrollPos(), 109, 3);
    // A click on the rail above the thumb pages up by the list's height, below it pages down.
    lv_->SetScrollPos(150);
    test::ClickAt(&host_, CPoint(195, lv_->GetThumbRect().top - 2));
    EXPECT_EQ(lv_->GetScrollPos(), 50);
    test::ClickAt(&host_, CPoint(195, lv_->GetThumbRect().bottom + 2));
    EXPECT_EQ(lv_->GetScrollPos(), 150);
    EXPECT_EQ(lv_->GetSel(), -1);  // the bar selects nothing
}

TEST_F(ListScrollTest, EnsureVisibleAndKeysBringTheSelectionIntoView) {
    lv_->EnsureVisible(5);  // rows 5 spans 160-190
    EXPECT_EQ(lv_->GetScrollPos(), 90);
    lv_->EnsureVisible(4);  // already shown
    EXPECT_EQ(lv_->GetScrollPos(), 90);
    lv_->EnsureVisible(1);
    EXPECT_EQ(lv_->GetScrollPos(), 32);
    lv_->EnsureVisible(42);
    EXPECT_EQ(lv_->GetScrollPos(), 32);
    int changes = 0;
    lv_->SubscribeEvent(EVT_LV_SELCHANGED, [&](EventArgs*) {
        changes++;
        return true;
    });
    lv_->SetFocus();
    test::SendKey(&host_, VK_END);
    EXPECT_EQ(lv_->GetSel(), 9);
    EXPECT_EQ(lv_->GetScrollPos(), 218);
    test::SendKey(&host_, VK_UP);
    EXPECT_EQ(lv_->GetSel(), 8);
    test::SendKey(&host_, VK_HOME);
    EXPECT_EQ(lv_->GetSel(), 0);
    EXPECT_EQ(lv_->GetScrollPos(), 0);
    test::SendKey(&host_, VK_UP);  // stays at the top
    test::SendKey(&host_, VK_DOWN);
    EXPECT_EQ(lv_->GetSel(), 1);
    EXPECT_EQ(changes, 4);
}

TEST_F(ListScrollTest, TheBarIsDrawnWithItsSkinAndTheRowsAreClipped) {
    std::shared_ptr<IBitmap> bmp = host_.Render();
    ASSERT_NE(bmp, nullptr);
    const uint8_t* px = bmp->GetPixelBits();
    auto alphaAt = [&](int x, int y) { return px[(y * 200 + x) * 4 + 3]; };
    auto grayAt = [&](int x, int y) { return px[(y * 200 + x) * 4 + 1]; };
    CRect thumb = lv_->GetThumbRect();
    EXPECT_EQ(alphaAt(195, thumb.CenterPoint().y), 255);
    EXPECT_EQ(alphaAt(195, 95), 255);                                // the rail
    EXPECT_LT(grayAt(195, thumb.CenterPoint().y), grayAt(195, 95));  // the thumb is darker than its rail
    // Dragging darkens the thumb further.
    host_.SendMessage(win::WM_LBUTTONDOWN, 1, win::MAKELPARAM(195, thumb.CenterPoint().y));
    std::shared_ptr<IBitmap> pushed = host_.Render();
    EXPECT_LT(pushed->GetPixelBits()[(thumb.CenterPoint().y * 200 + 195) * 4 + 1], grayAt(195, thumb.CenterPoint().y));
    host_.SendMessage(win::WM_LBUTTONUP, 0, win::MAKELPARAM(195, thumb.CenterPoint().y));
    // Without any skin the bar still shows.
    ASSERT_TRUE(host_.CreateChildren(R"(<listview name="plain" pos="0,0,-0,-0">
        <template itemHeight="30"><text name="label" pos="0,0,-0,-0"/></template></listview>)"));
    auto* plain = host_.FindChildByName2<SListView>("plain");
    app_->GetBuiltinSkinPool()->RemoveSkin(SysSkinName(SKIN_SYS_VSCROLLBAR));
    plain->SetAdapter(adapter_);
    lv_->SetVisible(false);
    bmp = host_.Render();
    EXPECT_EQ(bmp->GetPixelBits()[(95 * 200 + 196) * 4 + 3], 255);
    // Text of rows scrolled out of the list is not drawn outside it.
    SRenderTarget::ClearTextLog();
    SRenderTarget::SetTextLogging(true);
    plain->SetScrollPos(100);
    host_.Render();
    SRenderTarget::SetTextLogging(false);
    for (const auto& r : SRenderTarget::TextLog()) EXPECT_GT(r.rect.bottom, 0) << "row " << ToUtf8(r.text);
}

TEST_F(ListScrollTest, AnUnknownScrollBarSkinIsRefused) {
    EXPECT_EQ(lv_->SetAttributeUtf8("sbSkin", "no_such_skin"), E_FAIL);
    EXPECT_EQ(lv_->SetAttributeUtf8("sbWid", "-1"), E_FAIL);
    EXPECT_EQ(lv_->GetScrollBarRect().Width(), 10);
    EXPECT_EQ(lv_->SetAttributeUtf8("sbSkin", SysSkinName(SKIN_SYS_VSCROLLBAR)), S_OK);
    EXPECT_EQ(lv_->SetAttributeUtf8("sbWid", "14"), S_OK);
    EXPECT_EQ(lv_->GetScrollBarRect(), CRect(186, 0, 200, 100));
}

// The scroll operations a derived list opens: the line size and the Win32 scroll codes.
class ScrollCodeList : public SListView {
    TK_CLASS_NAME(ScrollCodeList, SListView, "scrollcodelist")
public:
    using SListView::GetScrollLineSize;
    using SListView::OnScroll;
};

TEST_F(ListScrollTest, ScrollCodesMoveByLinesPagesOrToAPosition) {
    app_->RegisterWindowClass<ScrollCodeList>();
    ASSERT_TRUE(host_.CreateChildren(R"(<scrollcodelist name="codes" pos="0,0,-0,-0" dividerSize="2" sbWid="10">
        <template itemHeight="30"><text name="label" pos="0,0,-0,-0"/></template></scrollcodelist>)"));
    auto* lv = host_.FindChildByName2<ScrollCodeList>("codes");
    ASSERT_NE(lv, nullptr);
    auto adapter = std::make_shared<NumberAdapter>();
    adapter->count = 10;
    lv->SetAdapter(adapter);
    EXPECT_EQ(lv->GetScrollLineSize(true), 30);
    EXPECT_EQ(lv->GetScrollLineSize(false), 0);
    const struct {
        int code, pos, expected;
    } steps[] = {{5, 47, 47}, {1, 0, 77},  {0, 0, 47}, {3, 0, 147},  {2, 0, 47},
                 {7, 0, 218}, {4, 10, 10}, {6, 0, 0},  {5, 999, 218}};
    for (const auto& s : steps) {
        EXPECT_TRUE(lv->OnScroll(true, s.code, s.pos)) << s.code;
        EXPECT_EQ(lv->GetScrollPos(), s.expected) << s.code;
    }
    EXPECT_FALSE(lv->OnScroll(true, 8, 0));
    EXPECT_FALSE(lv->OnScroll(false, 5, 20));
    EXPECT_EQ(lv->GetScrollPos(), 218);
}

TEST_F(ListScrollTest, TheAdapterHearsWhenTheListIsScrolledToItsEnd) {
    lv_->SetScrollPos(100);
    EXPECT_EQ(adapter_->endsReached, 0);
    lv_->SetScrollPos(218);
    EXPECT_EQ(adapter_->endsReached, 1);
    // Staying there is no new arrival.
    lv_->SetScrollPos(5000);
    EXPECT_EQ(adapter_->endsReached, 1);
    test::Wheel(&host_, CPoint(50, 10), 120);
    test::Wheel(&host_, CPoint(50, 10), -1200);
    EXPECT_EQ(adapter_->endsReached, 2);
}

TEST_F(ListScrollTest, ATileViewLaysItsItemsOutLineByLine) {
    ASSERT_TRUE(host_.CreateChildren(R"(<tileview name="tiles" pos="0,0,-0,-0" sbWid="10">
        <template itemWidth="63" itemHeight="40"><text name="label" pos="0,0,-0,-0"/></template></tileview>)"));
    auto* tiles = host_.FindChildByName2<STileView>("tiles");
    ASSERT_NE(tiles, nullptr);
    auto adapter = std::make_shared<NumberAdapter>();
    adapter->count = 7;
    tiles->SetAdapter(adapter);
    // 190 pixels beside the bar hold three tiles a line: three lines of 40.
    EXPECT_EQ(tiles->GetContentHeight(), 120);
    EXPECT_EQ(tiles->GetItemPanel(0)->GetWindowRect(), CRect(0, 0, 63, 40));
    EXPECT_EQ(tiles->GetItemPanel(2)->GetWindowRect(), CRect(126, 0, 189, 40));
    EXPECT_EQ(tiles->GetItemPanel(3)->GetWindowRect(), CRect(0, 40, 63, 80));
    EXPECT_EQ(tiles->GetItemPanel(6)->GetWindowRect(), CRect(0, 80, 63, 120));
    EXPECT_TRUE(tiles->HasScrollBar());
    tiles->EnsureVisible(6);
    EXPECT_EQ(tiles->GetScrollPos(), 20);
    EXPECT_EQ(tiles->GetItemPanel(6)->GetWindowRect().bottom, 100);
}

TEST_F(ListScrollTest, RowsTakeTheHeightsTheAdapterAsksFor) {
    auto tall = std::make_shared<TallRowsAdapter>();
    tall->count = 5;  // 0, 30 (the item height), 20, 30, 40 with four dividers of 2
    lv_->SetAdapter(tall);
    EXPECT_EQ(lv_->GetContentHeight(), 128);
    EXPECT_EQ(lv_->GetRowHeight(0), 0);
    EXPECT_EQ(lv_->GetRowHeight(1), 30);
    EXPECT_EQ(lv_->GetItemPanel(2)->GetWindowRect(), CRect(0, 34, 190, 54));
    EXPECT_EQ(lv_->GetItemPanel(4)->GetWindowRect(), CRect(0, 88, 190, 128));
    lv_->EnsureVisible(4);
    EXPECT_EQ(lv_->GetScrollPos(), 28);
    EXPECT_EQ(lv_->GetItemPanel(4)->GetWindowRect().bottom, 100);
    lv_->EnsureVisible(1);
    EXPECT_EQ(lv_->GetScrollPos(), 2);
    // Heights are asked again when the data changes.
    tall->count = 2;
    tall->notifyDataSetChanged();
    EXPECT_EQ(lv_->GetContentHeight(), 32);
    EXPECT_EQ(lv_->GetScrollPos(), 0);
}

TEST_F(ListScrollTest, ARowOfAnotherTypeIsRebuiltAndOneOfTheSameTypeKeepsItsControls) {
    SHostWnd host;
    ASSERT_NE(host.Create(nullptr, 0, 0, 200, 100), nullptr);
    ASSERT_TRUE(host.CreateChildren(R"(<listview name="typed" pos="0,0,-0,-0"><template itemHeight="20">
        <plain><text name="label" pos="0,0,-0,-0"/></plain><marked><text name="mark" pos="0,0,-0,-0"/></marked>
        </template></listview>)"));
    auto* lv = host.FindChildByName2<SListView>("typed");
    auto typed = std::make_shared<TypedRowsAdapter>();
    typed->types = {0, 1, 0};
    lv->SetAdapter(typed);
    EXPECT_EQ(typed->builds, 3);
    EXPECT_NE(lv->GetItemPanel(1)->FindChildByName("mark"), nullptr);
    EXPECT_EQ(lv->GetItemPanel(1)->GetViewType(), 1);
    SWindow* kept = lv->GetItemPanel(0)->FindChildByName("label");

    typed->types = {0, 0, 1};
    typed->notifyDataSetChanged();
    EXPECT_EQ(typed->builds, 5);  // rows 1 and 2 changed type; row 0 kept its controls
    EXPECT_EQ(lv->GetItemPanel(0)->FindChildByName("label"), kept);
    EXPECT_NE(lv->GetItemPanel(1)->FindChildByName("label"), nullptr);
    EXPECT_EQ(lv->GetItemPanel(1)->FindChildByName("mark"), nullptr);
    EXPECT_EQ(ToUtf8(lv->GetItemPanel(2)->FindChildByName("mark")->GetWindowText()), "2");
    host.DestroyWindow();
}

TEST_F(ListScrollTest, TilesKeepTheirMarginAndTrackTheTileUnderTheCursor) {
    ASSERT_TRUE(host_.CreateChildren(R"(<tileview name="tiles" pos="0,0,-0,-0" sbWid="10" marginSize="5">
        <template itemWidth="30" itemHeight="30" colorHover="#cccccc" colorSelected="#0000ff" trackMouseEvent="1">
        <text name="label" pos="0,0,-0,-0"/></template></tileview>)"));
    auto* tiles = host_.FindChildByName2<STileView>("tiles");
    ASSERT_NE(tiles, nullptr);
    auto adapter = std::make_shared<NumberAdapter>();
    adapter->count = 12;
    tiles->SetAdapter(adapter);
    // 200 - 10 pixels: five tiles of 30 with 5 between and around them a line; three lines.
    EXPECT_EQ(tiles->GetItemPanel(0)->GetWindowRect(), CRect(5, 5, 35, 35));
    EXPECT_EQ(tiles->GetItemPanel(4)->GetWindowRect(), CRect(145, 5, 175, 35));
    EXPECT_EQ(tiles->GetItemPanel(5)->GetWindowRect(), CRect(5, 40, 35, 70));
    EXPECT_EQ(tiles->GetContentHeight(), 5 + 3 * 35);
    // A tile brought into view shows its margin too.
    tiles->EnsureVisible(11);
    EXPECT_EQ(tiles->GetItemPanel(11)->GetWindowRect().bottom, 95);
    tiles->EnsureVisible(0);
    EXPECT_EQ(tiles->GetItemPanel(0)->GetWindowRect().top, 5);

    struct Case {
        CPoint at;
        int hover;
    } cases[] = {{CPoint(20, 10), 0}, {CPoint(37, 10), -1}, {CPoint(50, 10), 1}};
    tiles->SetScrollPos(0);
    for (const Case& c : cases) {
        ASSERT_TRUE(test::MouseMove(&host_, c.at));
        EXPECT_EQ(tiles->GetHoverItem(), c.hover) << c.at.x;
    }
}

}  // namespace
}  // namespace toolkit
