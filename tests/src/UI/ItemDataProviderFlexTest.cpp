// The variable-height list adapter: templates chosen per record, row heights from template and measure, records
// referenced while shown, rows rebuilt when their record's template changes and rebound as they are otherwise,
// positions kept through inserts and removals, scrolling to a row of its own height, the update logged.
#include <gtest/gtest.h>

#include "UI/ItemDataProviderFlex.h"
#include "UiTestEnv.h"
#include "base/RefObj.h"
#include "base/TextConv.h"
#include "src/LogCapture.h"
#include "toolkit/SHostWnd.h"

namespace {

// Runs the adapter against a live SListView in a 200 by 100 host window and checks what the list
// ends up showing. The fixture builds the list, gives the adapter its two templates, its type and
// height functions and a binder, and only then attaches it. The tests pass records in through
// Update and read back row heights, positions, texts and scroll offsets. Records count their own
// destruction in deleted_ and the binder counts its calls in binds_, which shows when references
// are dropped and rows refilled.
struct Row : base::RefObj {
    Row(std::string t, int k, int h, int* deleted) : text(std::move(t)), kind(k), extra(h), deletedCount(deleted) {}
    ~Row() override { (*deletedCount)++; }
    std::string text;
    int kind;
    int extra;
    int* deletedCount;
};

class ItemDataProviderFlexTest : public uitest::UiFixture {
protected:
    void SetUp() override {
        uitest::UiFixture::SetUp();
        ASSERT_NE(host_.Create(nullptr, 0, 0, 200, 100), nullptr);
        ASSERT_TRUE(host_.CreateChildren(R"(<listview name="lv" pos="0,0,-0,-0" sbWid="0">
            <template itemHeight="30">
              <wide><text name="a" pos="0,0,-0,-0"/></wide>
              <narrow><text name="b" pos="0,0,-0,-0"/></narrow>
            </template></listview>)"));
        lv_ = host_.FindChildByName2<toolkit::SListView>("lv");
        ASSERT_NE(lv_, nullptr);
        // The order of these calls matters: the type function's result picks a template by
        // position, so kind 0 is "wide" and kind 1 is "narrow". The second argument is the base
        // height to which the Height function's result is added; the markup's itemHeight of 30
        // plays no part in the heights expected below.
        flex_->AddTemplate("wide", 26);
        flex_->AddTemplate("narrow", 20);
        flex_->SetItemFunction(Flex::Function::Type, [](Row* r) { return r->kind; });
        flex_->SetItemFunction(Flex::Function::Height, [](Row* r) { return r->extra; });
        flex_->SetBinder([this](Row* r, toolkit::SWindow* item, const pugi::xml_node&) {
            ++binds_;
            // The text has a different name in each template, so trying "a" and then "b" finds it
            // in whichever one built the row. The tests use the same names to tell the templates
            // apart.
            toolkit::SWindow* text = item->FindChildByName("a");
            if (!text) text = item->FindChildByName("b");
            text->SetWindowText(base::Utf8ToWide(r->text));
        });
        lv_->SetAdapter(flex_);
    }
    void TearDown() override {
        host_.DestroyWindow();
        uitest::UiFixture::TearDown();
    }
    Row* Make(const char* text, int kind, int extra) { return new Row(text, kind, extra, &deleted_); }
    // For freshly made records: the loop gives up the reference each was created with. It releases
    // once per entry, so tests that repeat a record or need it later call flex_->Update directly.
    void Update(std::vector<Row*> rows) {
        flex_->Update(rows);
        for (Row* r : rows) r->Release();  // the adapter holds its own references
    }

    using Flex = ItemDataProviderFlex<Row>;
    toolkit::SHostWnd host_;
    toolkit::SListView* lv_ = nullptr;
    std::shared_ptr<Flex> flex_ = std::make_shared<Flex>();
    int deleted_ = 0;
    int binds_ = 0;
};

TEST_F(ItemDataProviderFlexTest, RowsTakeTheirTemplateAndHeight) {
    Update({Make("one", 0, 40), Make("two", 1, 0), Make("odd", 9, 5)});
    ASSERT_EQ(lv_->GetItemCount(), 3);
    EXPECT_EQ(flex_->getViewTypeCount(), 2);
    // 26 from "wide" plus the measured 40; row 1 therefore starts at 66.
    EXPECT_EQ(lv_->GetRowHeight(0), 66);
    EXPECT_EQ(lv_->GetRowHeight(1), 20);  // a measure of 0: the template's height
    EXPECT_EQ(lv_->GetRowHeight(2), 25);  // an unknown type: the last template
    EXPECT_NE(lv_->GetItemPanel(0)->FindChildByName("a"), nullptr);
    EXPECT_NE(lv_->GetItemPanel(1)->FindChildByName("b"), nullptr);
    EXPECT_EQ(toolkit::test::TextUtf8(lv_->GetItemPanel(2)->FindChildByName("b")), "odd");
    EXPECT_EQ(lv_->GetItemPanel(2)->GetUserData(), 2u);
    EXPECT_EQ(lv_->GetItemPanel(1)->GetWindowRect().top, 66);
}

TEST_F(ItemDataProviderFlexTest, UpdatesReferenceRecordsAndRebuildRowsOfAnotherTemplate) {
    Row* keep = Make("keep", 1, 0);
    Update({Make("gone", 0, 0), keep});
    keep->AddRef();  // the caller's own reference while it shows the same record again
    // Two rows now share one record. Row 0 was built from "wide" for "gone" and has to change
    // template, while row 1 stays "narrow".
    flex_->Update({keep, keep});
    keep->Release();
    EXPECT_EQ(deleted_, 1);  // only "gone"
    ASSERT_EQ(lv_->GetItemCount(), 2);
    EXPECT_EQ(lv_->GetItemPanel(0)->FindChildByName("a"), nullptr);  // rebuilt from "narrow"
    EXPECT_EQ(toolkit::test::TextUtf8(lv_->GetItemPanel(0)->FindChildByName("b")), "keep");

    // After the Release above only the adapter refers to "keep", so emptying the list destroys it
    // and the count goes from 1 to 2.
    flex_->Update({});
    EXPECT_EQ(deleted_, 2);
    EXPECT_EQ(lv_->GetItemCount(), 0);
}

TEST_F(ItemDataProviderFlexTest, ARecycledRowOfTheSameTemplateIsReboundWithItsControls) {
    Update({Make("one", 0, 10), Make("two", 0, 10)});
    // Kept across the update: finding the same pointer afterwards proves that the row's controls
    // survived and were only filled again.
    toolkit::SWindow* built = lv_->GetItemPanel(1)->FindChildByName("a");
    // Cleared after the first fill, so that the 2 expected below counts just the second update,
    // one binding per row.
    binds_ = 0;
    Update({Make("three", 0, 50), Make("four", 0, 0)});
    EXPECT_EQ(binds_, 2);
    EXPECT_EQ(lv_->GetItemPanel(1)->FindChildByName("a"), built);  // not rebuilt
    EXPECT_EQ(toolkit::test::TextUtf8(built), "four");
    EXPECT_EQ(lv_->GetRowHeight(0), 76);
    EXPECT_EQ(lv_->GetRowHeight(1), 26);
    EXPECT_EQ(deleted_, 2);
}

TEST_F(ItemDataProviderFlexTest, InsertsAndRemovalsKeepEveryRowAtItsPosition) {
    // Heights used in the steps: a is 26 + 10 = 36, b is 20 + 30 = 50, c is 26 + 0 = 26.
    Row* a = Make("a", 0, 10);
    Row* b = Make("b", 1, 30);
    Row* c = Make("c", 0, 0);
    // The caller keeps its own reference on each while the list shows them.
    struct Step {
        const char* name;
        std::vector<Row*> rows;
        std::vector<int> heights;
    };
    // Each step starts from the rows the one before it left, so their order is part of the test.
    // Putting c in front, for example, turns row 1 from b's "narrow" into a's "wide".
    const Step steps[] = {{"shown", {a, b}, {36, 50}},
                          {"inserted in front", {c, a, b}, {26, 36, 50}},
                          {"middle removed", {c, b}, {26, 50}},
                          {"updated in place", {c, b, a}, {26, 50, 36}}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Not the fixture's helper, which would release the caller's references: a leaves the list
        // in the third step and must still be alive to return in the fourth.
        flex_->Update(step.rows);
        ASSERT_EQ(lv_->GetItemCount(), static_cast<int>(step.rows.size()));
        // Sums the heights of the rows above; in the second step the tops are 0, 26 and 62.
        int top = 0;
        for (int i = 0; i < lv_->GetItemCount(); ++i) {
            toolkit::SItemPanel* panel = lv_->GetItemPanel(i);
            toolkit::SWindow* text = panel->FindChildByName(step.rows[i]->kind == 0 ? "a" : "b");
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(toolkit::test::TextUtf8(text), step.rows[i]->text);
            EXPECT_EQ(panel->GetUserData(), static_cast<uintptr_t>(i));
            EXPECT_EQ(lv_->GetRowHeight(i), step.heights[i]);
            EXPECT_EQ(panel->GetWindowRect().top, top);
            top += step.heights[i];
        }
    }
    EXPECT_EQ(deleted_, 0);
    // The last step left all three in the list, so they live on through the adapter's references
    // until the empty update.
    for (Row* r : {a, b, c}) r->Release();
    flex_->Update({});
    EXPECT_EQ(deleted_, 3);
}

TEST_F(ItemDataProviderFlexTest, ScrollingToARowShowsItWhole) {
    std::vector<Row*> rows;
    for (int i = 0; i < 8; ++i) rows.push_back(Make(std::to_string(i).c_str(), i % 2, 10 * i));
    Update(rows);  // heights 26, 30, 46, 50, 66, 70, 86, 90: 464 in a 100-pixel list
    EXPECT_EQ(lv_->GetContentHeight(), 464);
    // Row 5 ends at 288, below the view, so the list scrolls just far enough to bring its bottom
    // to 100: 288 - 100 = 188.
    lv_->EnsureVisible(5);
    EXPECT_EQ(lv_->GetItemPanel(5)->GetWindowRect().bottom, 100);
    EXPECT_EQ(lv_->GetScrollPos(), 188);
    // Row 1 now lies above the view, so its top is aligned instead, and the offset equals row 0's
    // height of 26.
    lv_->EnsureVisible(1);
    EXPECT_EQ(lv_->GetItemPanel(1)->GetWindowRect().top, 0);
    EXPECT_EQ(lv_->GetScrollPos(), 26);
    // The furthest offset is 464 - 100 = 364. Row 7 starts at 374, hence its top at 10.
    lv_->EnsureVisible(7);
    EXPECT_EQ(lv_->GetScrollPos(), lv_->GetScrollMax());
    EXPECT_EQ(lv_->GetItemPanel(7)->GetWindowRect(), toolkit::CRect(0, 10, 200, 100));
}

TEST_F(ItemDataProviderFlexTest, EachUpdateIsLogged) {
    // Has to exist before the first update to catch its lines. An empty update is logged like any
    // other, so two updates give two pairs.
    LogCapture log;
    Update({Make("one", 0, 0)});
    Update({});
    EXPECT_EQ(log.Count("enter updata"), 2u) << log.All();
    EXPECT_EQ(log.Count("leave updata"), 2u);
    EXPECT_TRUE(log.Contains("ItemDataProviderFlex<")) << log.All();
}

}  // namespace
