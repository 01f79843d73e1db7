// The recommended-products list over the main window, on the manual clock: rows with their numbers, pictures and
// recommendation buttons, the pending guard, the empty page, and the recommended picture's 500 ms blink surviving a
// refill or a close.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "UI/LiveRecommendProductsViewList.h"
#include "UI/View/RecommendProductsContext.h"
#include "src/UI/LiveAnswer/LiveAnswerTestEnv.h"
#include "src/UI/RoomWndsFixture.h"
#include "support/SourcePaths.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"

namespace {

// Fills the recommended-products window with records and reads the rows, pages and button clicks
// back by child name. The fixture owns one reference to each record and gives it back at the end.
// A record's `synced` flag makes its row the recommended one, whose picture is hidden by a fill
// and returns after 500 ms. The tests step the clock around that delay, and refill or close the
// window in between to see that the waiting timer affects no wrong row. Clicks pass to a callback
// unless the record is marked busy.
class LiveRecommendProductsViewListTest : public roomwndtest::RoomWndsTest {
protected:
    void TearDown() override {
        for (auto* p : records_) p->Release();
        RoomWndsTest::TearDown();
    }
    LiveRecommendProductsViewList* Open() {
        return IWndManager::GetOrCreate<LiveRecommendProductsViewList>(Registry());
    }
    // Builds the texts from the id, so the checks can derive them again. An empty `picture` leaves
    // the row with its loading picture instead of an icon.
    RecommendProductsContext* Product(const std::string& id, bool synced = false, const std::string& picture = "") {
        auto* p = new RecommendProductsContext;
        p->id = id;
        p->name = "商品" + id;
        p->description = id + "的介绍";
        p->price = "¥" + id;
        p->localPath = picture;
        p->synced = synced;
        records_.push_back(p);
        return p;
    }
    // Looked up again at each use, since a refill may drop or reuse the row panels.
    static toolkit::SItemPanel* Row(LiveRecommendProductsViewList* w, int i) {
        return w->FindChildByName2<toolkit::SListView>("products_list")->GetItemPanel(i);
    }
    static bool Shows(toolkit::SItemPanel* row, const char* name) { return row->FindChildByName(name)->IsVisible(); }
    static std::string RowText(toolkit::SItemPanel* row, const char* name) {
        return toolkit::test::TextUtf8(row->FindChildByName(name));
    }
    static int Page(LiveRecommendProductsViewList* w) {
        return w->FindChildByName2<toolkit::STabCtrl>("page_switch")->GetCurSel();
    }
    static std::string Picture() { return vktest::SourceRoot() + "/resources/soui/image/avatar_female_30x30.png"; }

    std::vector<RecommendProductsContext*> records_;
};

TEST_F(LiveRecommendProductsViewListTest, RowsShowNumberTextsPictureAndTheRecommendedProduct) {
    LiveRecommendProductsViewList* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetOwner(), wnd->GetHwnd());
    w->SetProducts({Product("p1", false, Picture()), Product("p2", true, Picture()), Product("p3")});
    w->ShowWindow(win::SW_SHOW);
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(Page(w), LiveRecommendProductsViewList::kListPage);
    // The columns are row, number, button text, recommended mark and whether a picture exists.
    // Only p2 is synced, so only its button offers to recommend again.
    const std::tuple<int, std::string, std::string, bool, bool> rows[] = {
        {0, "1", "同步推荐", false, true}, {1, "2", "再次推荐", true, true}, {2, "3", "同步推荐", false, false}};
    for (const auto& [i, number, button, recommended, picture] : rows) {
        toolkit::SItemPanel* row = Row(w, i);
        ASSERT_NE(row, nullptr) << i;
        const std::string id = "p" + number;
        EXPECT_EQ(RowText(row, "number_text"), number);
        EXPECT_EQ(RowText(row, "products_name"), "商品" + id);
        EXPECT_EQ(RowText(row, "products_desc"), id + "的介绍");
        EXPECT_EQ(RowText(row, "products_price"), "¥" + id);
        EXPECT_EQ(RowText(row, "btn_recommend"), button) << i;
        EXPECT_EQ(Shows(row, "image_recommend"), recommended) << i;
        EXPECT_EQ(Shows(row, "image_loading"), !picture) << i;
        // Row 1 is left out because its picture is in the hidden part of the blink at this moment,
        // although it has one.
        if (i != 1) EXPECT_EQ(Shows(row, "products_icon"), picture) << i;
    }
    // The recommended picture is off for 500 ms after the fill, then back.
    EXPECT_FALSE(Shows(Row(w, 1), "products_icon"));
    // Stops one millisecond short of the delay, so that the single step after it pins the change
    // to exactly 500 ms.
    Ms(499);
    EXPECT_FALSE(Shows(Row(w, 1), "products_icon"));
    Ms(1);
    EXPECT_TRUE(Shows(Row(w, 1), "products_icon"));
    liveanswertest::ExpectRendered(w, "live_recommend_products.png");

    w->SetProducts({});
    EXPECT_EQ(Page(w), LiveRecommendProductsViewList::kEmptyPage);
    w->SetProducts({Product("p4")});
    EXPECT_EQ(Page(w), LiveRecommendProductsViewList::kListPage);
    // Turns to the empty page by its number while p4 is still listed; a refill is not the only way
    // there.
    w->SetPage(1);
    EXPECT_EQ(Page(w), LiveRecommendProductsViewList::kEmptyPage);
    w->Close();
}

TEST_F(LiveRecommendProductsViewListTest, RecommendGoesToTheCallbackUnlessOneIsPending) {
    LiveRecommendProductsViewList* w = Open();
    ASSERT_NE(w, nullptr);
    RecommendProductsContext* idle = Product("p1");
    RecommendProductsContext* pending = Product("p2", true);
    pending->busy = true;
    w->SetProducts({idle, pending});
    w->ShowWindow(win::SW_SHOW);
    toolkit::test::RunUntilIdle();
    std::vector<RecommendProductsContext*> picked;
    // Clicks both rows before any callback is set; the window must take the clicks and do nothing.
    for (int i : {0, 1}) {
        ASSERT_TRUE(toolkit::test::Click(Row(w, i)->FindChildByName("btn_recommend")));
        toolkit::test::RunUntilIdle();
    }
    EXPECT_TRUE(picked.empty()) << "no callback set";
    w->SetRecommendCallback([&](RecommendProductsContext* p) { picked.push_back(p); });
    // Three clicks give two calls. The one on the busy product is dropped, not queued, and the
    // idle product may be picked twice because the callback here does not mark it busy.
    for (int i : {0, 1, 0}) {
        ASSERT_TRUE(toolkit::test::Click(Row(w, i)->FindChildByName("btn_recommend")));
        toolkit::test::RunUntilIdle();
    }
    EXPECT_EQ(picked, (std::vector<RecommendProductsContext*>{idle, idle}));
    pending->busy = false;
    // The flag was cleared in the record alone, without a refill, so it must be read at the time
    // of the click.
    ASSERT_TRUE(toolkit::test::Click(Row(w, 1)->FindChildByName("btn_recommend")));
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(picked.back(), pending);
    w->Close();
}

TEST_F(LiveRecommendProductsViewListTest, ARefillOrACloseDuringTheBlinkTouchesNoGoneRow) {
    LiveRecommendProductsViewList* w = Open();
    ASSERT_NE(w, nullptr);
    w->ShowWindow(win::SW_SHOW);
    w->SetProducts({Product("p1"), Product("p2"), Product("p3", true, Picture())});
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(Shows(Row(w, 2), "products_icon"));

    // Refilled within the 500 ms: the recommended product's row went; the blink shows nothing in another row.
    RecommendProductsContext* first = Product("p9", false, Picture());
    // The blink was started for row 2, and now a single row exists. When the time is up the timer
    // must cope with a row that is gone.
    w->SetProducts({first});
    toolkit::test::RunUntilIdle();
    Ms(500);
    EXPECT_TRUE(Shows(Row(w, 0), "products_icon"));
    EXPECT_EQ(w->FindChildByName2<toolkit::SListView>("products_list")->GetItemCount(), 1);

    // Refilled with the recommended product moved: its own row comes back after the blink.
    w->SetProducts({Product("p3", true, Picture())});
    // Follows the previous fill at once, within its blink. The recommended product moves from row
    // 0 to row 1, so a timer that remembered the row's index would show an icon in row 0, where p0
    // has no picture.
    w->SetProducts({Product("p0"), Product("p3", true, Picture())});
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(Shows(Row(w, 1), "products_icon"));
    Ms(500);
    EXPECT_TRUE(Shows(Row(w, 1), "products_icon"));
    EXPECT_FALSE(Shows(Row(w, 0), "products_icon"));

    // Closed during the blink: the timer goes with the window.
    w->SetProducts({Product("p5", true, Picture())});
    w->Close();
    toolkit::test::RunUntilIdle();
    // Lets the full delay pass after the window has gone; a timer left behind would fire here.
    Ms(500);
    EXPECT_EQ(Registry()->FindWnd(IWndManager::KeyOf<LiveRecommendProductsViewList>()), nullptr);
}

}  // namespace
