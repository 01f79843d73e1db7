// The program's list adapter: reference-counted records, row filling from the template and clicks with records.
#include <gtest/gtest.h>

#include "UI/ItemDataProvider.h"
#include "UiTestEnv.h"
#include "base/RefObj.h"
#include "toolkit/SHostWnd.h"

namespace {

// Drives the adapter through a live list view: records go in with SetData, the row callback fills
// the texts, and simulated clicks come back out as ItemClickEvent and GetSelected. Each record
// counts its destruction in an int owned by the test, so the tests can tell exactly when the
// adapter lets go of it. Together they pin down the ownership rule, that the adapter takes a
// reference of its own and the caller still has to release the one it got from new.
struct Rec : base::RefObj {
    explicit Rec(std::string n, int* deleted) : name(std::move(n)), deletedCount(deleted) {}
    ~Rec() override { (*deletedCount)++; }
    std::string name;
    int* deletedCount;
};

class ItemDataProviderTest : public uitest::UiFixture {
protected:
    // A list view in `host` whose rows hold one text "name".
    static void MakeList(toolkit::SHostWnd& host, toolkit::SListView** lv) {
        // A failed ASSERT only returns from this helper, which is why it is void with an out
        // parameter and why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(host.Create(nullptr, 0, 0, 200, 200), nullptr);
        ASSERT_TRUE(host.CreateChildren(R"(<listview name="lv" pos="0,0,-0,-0">
        <template itemHeight="30"><text name="name" pos="0,0,-0,-0"/></template></listview>)"));
        *lv = host.FindChildByName2<toolkit::SListView>("lv");
        ASSERT_NE(*lv, nullptr);
    }
};

TEST_F(ItemDataProviderTest, RowsShowRecordsClicksCarryThemAndOldRecordsAreReleased) {
    toolkit::SHostWnd host;
    toolkit::SListView* lv = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeList(host, &lv));
    // Declared before the provider so that it outlives it; record destructors write to it through
    // a pointer.
    int deleted = 0;
    // Puts the index into the text, so "1:b" proves that both the position and the record reached
    // the callback.
    auto provider = std::make_shared<ItemDataProvider<Rec>>([](int index, Rec* r, toolkit::SWindow* row) {
        row->FindChildByName("name")->SetWindowText(std::to_string(index) + ":" + r->name);
    });
    lv->SetAdapter(provider);
    Rec* a = new Rec("a", &deleted);
    Rec* b = new Rec("b", &deleted);
    provider->SetData({a, b});
    a->Release();  // the provider holds its own references now
    b->Release();
    EXPECT_EQ(deleted, 0);
    ASSERT_EQ(lv->GetItemCount(), 2);
    EXPECT_EQ(toolkit::test::TextUtf8(lv->GetItemPanel(1)->FindChildByName("name")), "1:b");
    EXPECT_EQ(provider->GetItem(0), a);
    // Two records mean valid indexes 0 and 1; the first one past the end gives null.
    EXPECT_EQ(provider->GetItem(2), nullptr);

    std::vector<std::string> clicked;
    provider->ItemClickEvent += [&](Rec* r) { clicked.push_back(r->name); };
    toolkit::test::Click(lv->GetItemPanel(1)->FindChildByName("name"));
    EXPECT_EQ(clicked, std::vector<std::string>{"b"});

    Rec* c = new Rec("c", &deleted);
    // Replacing the data drops the adapter's references to a and b, which were the last ones.
    provider->SetData({c});
    c->Release();
    EXPECT_EQ(deleted, 2);  // a and b released
    EXPECT_EQ(lv->GetItemCount(), 1);
    EXPECT_EQ(toolkit::test::TextUtf8(lv->GetItemPanel(0)->FindChildByName("name")), "0:c");
    host.DestroyWindow();
    lv = nullptr;
    // Destroying c here requires that the list gave up its share of the adapter when the window
    // was destroyed; otherwise the reset would leave the adapter alive and the count at 2.
    provider.reset();
    EXPECT_EQ(deleted, 3);
}

TEST_F(ItemDataProviderTest, TheCurrentRecordsSetAgainStayAndTheSelectionFollowsClicksUntilTheNextData) {
    toolkit::SHostWnd host;
    toolkit::SListView* lv = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeList(host, &lv));
    int deleted = 0;
    auto provider = std::make_shared<ItemDataProvider<Rec>>(
        [](int, Rec* r, toolkit::SWindow* row) { row->FindChildByName("name")->SetWindowText(r->name); });
    lv->SetAdapter(provider);
    Rec* a = new Rec("a", &deleted);
    Rec* b = new Rec("b", &deleted);
    provider->SetData({a, b});
    a->Release();
    b->Release();
    std::vector<std::string> clicked;
    provider->ItemClickEvent += [&](Rec* r) { clicked.push_back(r->name); };
    // Nothing is selected until a row is clicked.
    EXPECT_EQ(provider->GetSelected(), nullptr);
    toolkit::test::Click(lv->GetItemPanel(1)->FindChildByName("name"));
    EXPECT_EQ(provider->GetSelected(), b);

    // The adapter's own records handed back: each keeps exactly the adapter's reference.
    provider->SetData(provider->Items());
    EXPECT_EQ(deleted, 0);
    // A count of 1 shows that the references were neither doubled nor lost. Had the old ones been
    // released before new ones were taken, both records would have been destroyed during the call.
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(b->RefCount(), 1);
    // Setting data clears the selection even when the same records come back, so b does not stay
    // selected.
    EXPECT_EQ(provider->GetSelected(), nullptr);
    ASSERT_EQ(lv->GetItemCount(), 2);
    EXPECT_EQ(toolkit::test::TextUtf8(lv->GetItemPanel(0)->FindChildByName("name")), "a");

    // A click reported for a row whose record is gone changes nothing.
    provider->onItemClick(2);
    // Index 2 is just past the two rows: no second event arrives and the selection stays empty.
    EXPECT_EQ(clicked, std::vector<std::string>{"b"});
    EXPECT_EQ(provider->GetSelected(), nullptr);

    toolkit::test::Click(lv->GetItemPanel(0)->FindChildByName("name"));
    EXPECT_EQ(provider->GetSelected(), a);
    // Emptying the list while a is selected must clear the selection too, since a is destroyed
    // here and the pointer would dangle.
    provider->SetData({});
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(lv->GetItemCount(), 0);
    EXPECT_EQ(provider->GetSelected(), nullptr);
    host.DestroyWindow();
}

}  // namespace
