// The variable-height list adapter: templates chosen per record, row heights from template and measure, records
// referenced while shown, rows rebuilt when their record's template changes.
#include <gtest/gtest.h>

#include "UI/ItemDataProviderFlex.h"
#include "UiTestEnv.h"
#include "base/RefObj.h"
#include "base/TextConv.h"
#include "toolkit/SHostWnd.h"

namespace {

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
        ASSERT_NE(host_.Create(nullptr, 0, 0, 200, 400), nullptr);
        ASSERT_TRUE(host_.CreateChildren(R"(<listview name="lv" pos="0,0,-0,-0">
            <template itemHeight="30">
              <wide><text name="a" pos="0,0,-0,-0"/></wide>
              <narrow><text name="b" pos="0,0,-0,-0"/></narrow>
            </template></listview>)"));
        lv_ = host_.FindChildByName2<toolkit::SListView>("lv");
        ASSERT_NE(lv_, nullptr);
        flex_->AddTemplate("wide", 26);
        flex_->AddTemplate("narrow", 20);
        flex_->SetItemFunction(Flex::Function::Type, [](Row* r) { return r->kind; });
        flex_->SetItemFunction(Flex::Function::Height, [](Row* r) { return r->extra; });
        flex_->SetBinder([](Row* r, toolkit::SWindow* item, const pugi::xml_node&) {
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
    void Update(std::vector<Row*> rows) {
        flex_->Update(rows);
        for (Row* r : rows) r->Release();  // the adapter holds its own references
    }

    using Flex = ItemDataProviderFlex<Row>;
    toolkit::SHostWnd host_;
    toolkit::SListView* lv_ = nullptr;
    std::shared_ptr<Flex> flex_ = std::make_shared<Flex>();
    int deleted_ = 0;
};

TEST_F(ItemDataProviderFlexTest, RowsTakeTheirTemplateAndHeight) {
    Update({Make("one", 0, 40), Make("two", 1, 0), Make("odd", 9, 5)});
    ASSERT_EQ(lv_->GetItemCount(), 3);
    EXPECT_EQ(flex_->getViewTypeCount(), 2);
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
    flex_->Update({keep, keep});
    keep->Release();
    EXPECT_EQ(deleted_, 1);  // only "gone"
    ASSERT_EQ(lv_->GetItemCount(), 2);
    EXPECT_EQ(lv_->GetItemPanel(0)->FindChildByName("a"), nullptr);  // rebuilt from "narrow"
    EXPECT_EQ(toolkit::test::TextUtf8(lv_->GetItemPanel(0)->FindChildByName("b")), "keep");

    flex_->Update({});
    EXPECT_EQ(deleted_, 2);
    EXPECT_EQ(lv_->GetItemCount(), 0);
}

}  // namespace
