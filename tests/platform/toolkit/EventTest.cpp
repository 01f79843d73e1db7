// Events by id with their payload, through controls, list rows and the host; input routing; edit boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ToolkitFixture.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/SListView.h"
#include "toolkit/SRichEdit.h"

namespace toolkit {
namespace {

// Builds controls from XML inside a real host window, simulates input and checks which handlers
// get the resulting events. EventHost records what reaches its _HandleEvent, and for an
// EVT_OFPANEL also the id and name of the event wrapped inside, which separates a control's own
// event from one raised in a list row. RowAdapter feeds the lists from a vector: they read it when
// it is set and again on notifyDataSetChanged. The records pile up over a test, so they are
// cleared before a step whose events are to be counted.
class EventHost : public SHostWnd {
public:
    std::vector<EventArgs> seen;  // copies of the base part
    std::vector<int> innerIds;
    std::vector<std::string> innerNames;

protected:
    bool _HandleEvent(EventArgs* evt) override {
        seen.push_back(*evt);
        if (evt->GetID() == EVT_OFPANEL) {
            // The wrapped event has to be read during the call: seen holds only the base part,
            // from which pOrgEvt cannot be reached later.
            auto* p = static_cast<EventOfPanel*>(evt);
            innerIds.push_back(p->pOrgEvt->GetID());
            innerNames.push_back(p->pOrgEvt->nameFrom);
        }
        // False leaves the event unhandled, so recording does not change the outcome.
        return false;
    }
};

using EventTest = ToolkitFixture;

TEST_F(EventTest, SubscribersGetEventsByIdAndMayMarkThemHandled) {
    EventHost host;
    ASSERT_NE(host.Create(nullptr, 0, 0, 200, 100), nullptr);
    // Drops whatever was recorded while the host itself was created, so the size of 1 below counts
    // the button alone.
    host.seen.clear();
    ASSERT_TRUE(host.CreateChildren(R"(<button name="b" id="7" pos="0,0,100,50" text="go"/>)"));
    ASSERT_EQ(host.seen.size(), 1u);
    EXPECT_EQ(host.seen[0].GetID(), EVT_CREATE);
    EXPECT_EQ(host.seen[0].nameFrom, "b");
    SWindow* b = test::Find(&host, "b");
    EXPECT_EQ(b->SubscribeEvent(123456, [](EventArgs*) { return true; }), 0);  // undeclared id
    int first = 0, second = 0;
    // Returns false, so the event goes on to the second subscriber. The returned id is kept
    // because unsubscribing needs it.
    int sub1 = b->SubscribeEvent(EVT_CMD, [&](EventArgs* e) {
        EXPECT_EQ(e->idFrom, 7);
        EXPECT_EQ(e->sender, b);
        first++;
        return false;
    });
    b->SubscribeEvent(EVT_CMD, [&](EventArgs*) {
        second++;
        // On the first click second becomes 1 and the result is true, so the host is not told. On
        // the next click it is 2, the result is false and the event goes on to the host.
        return second == 1;  // handled the first time only
    });
    host.seen.clear();
    test::Click(b);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    // Other events of the click may have reached the host, so the check only asks that the command
    // is not the last one recorded.
    EXPECT_TRUE(host.seen.empty() || host.seen.back().GetID() != EVT_CMD);
    test::Click(b);
    EXPECT_EQ(second, 2);
    ASSERT_FALSE(host.seen.empty());
    EXPECT_EQ(host.seen.back().GetID(), EVT_CMD);
    EXPECT_EQ(host.seen.back().idFrom, 7);
    EXPECT_TRUE(b->UnsubscribeEvent(EVT_CMD, sub1));
    test::Click(b);
    // The sum is 2: the first subscriber ran on clicks one and two, and the third came after it
    // was unsubscribed.
    EXPECT_EQ(first, 2 - 1 + 0 + 1);  // unchanged since unsubscribing
    host.DestroyWindow();
}

TEST_F(EventTest, DestroyEventFiresOncePerControlParentFirst) {
    SHostWnd host;
    ASSERT_NE(host.Create(nullptr, 0, 0, 200, 100), nullptr);
    ASSERT_TRUE(host.CreateChildren(R"(<window name="p"><window name="c"/></window>)"));
    std::vector<std::string> order;
    for (const char* n : {"p", "c"}) {
        // n is captured by value because the loop changes it, order by reference because it is
        // read after the window is gone. Answering true for "p" does not keep "c" from getting its
        // own event.
        test::Find(&host, n)->SubscribeEvent(EVT_DESTROY, [&order, n](EventArgs*) {
            order.push_back(n);
            return true;
        });
    }
    host.DestroyWindow();
    EXPECT_EQ(order, (std::vector<std::string>{"p", "c"}));
}

// Rows come straight from the vector, so a position must be below getCount(), and each template
// used with it needs a child named "label", which getView looks up without a null check.
struct RowAdapter : ILvAdapter {
    std::vector<std::string> rows;
    std::vector<int> clicks;
    int getCount() override { return static_cast<int>(rows.size()); }
    void getView(int position, SItemPanel* row, const pugi::xml_node& templ) override {
        // The controls are built once per panel. A panel that comes back for another position
        // keeps them and only gets a new text.
        if (!row->IsInitialized()) row->InitFromTemplate(templ);
        row->FindChildByName("label")->SetWindowText(rows[position]);
    }
    void onItemClick(int position) override { clicks.push_back(position); }
};

TEST_F(EventTest, ListRowsAreBuiltFromTheTemplateAndWrapTheirEvents) {
    EventHost host;
    ASSERT_NE(host.Create(nullptr, 0, 0, 200, 300), nullptr);
    ASSERT_TRUE(host.CreateChildren(R"(<listview name="lv" pos="0,0,-0,-0" dividerSize="2">
        <template itemHeight="40"><text name="label" pos="0,0,-50,-0"/><button name="act" pos="-50,0,-0,-0"/></template>
      </listview>)"));
    auto* lv = host.FindChildByName2<SListView>("lv");
    ASSERT_NE(lv, nullptr);
    auto adapter = std::make_shared<RowAdapter>();
    adapter->rows = {"a", "b", "c"};
    // Leaves only events raised from here on, so that the count of EVT_CREATE below covers just
    // the rows.
    host.innerIds.clear();
    lv->SetAdapter(adapter);
    ASSERT_EQ(lv->GetItemCount(), 3);
    // Controls created inside rows announce themselves wrapped in the panel event.
    EXPECT_EQ(std::count(host.innerIds.begin(), host.innerIds.end(), EVT_CREATE), 6);
    // Row 1 starts below one row of 40 and one divider of 2, so at 42, and ends at 42 + 40 = 82.
    // Its width is the host's 200.
    EXPECT_EQ(lv->GetItemPanel(1)->GetWindowRect(), CRect(0, 42, 200, 82));
    EXPECT_EQ(test::TextUtf8(lv->GetItemPanel(2)->FindChildByName("label")), "c");

    int selChanges = 0, itemClicks = 0;
    lv->SubscribeEvent(EVT_LV_SELCHANGED, [&](EventArgs* e) {
        EXPECT_EQ(static_cast<EventLVSelChanged*>(e)->iNewSel, 1);
        selChanges++;
        return true;
    });
    lv->SubscribeEvent(EVT_LV_ITEMCLICK, [&](EventArgs* e) {
        EXPECT_EQ(static_cast<EventLVItemClick*>(e)->iItem, 1);
        itemClicks++;
        return true;
    });
    // Both vectors are cleared together: they are filled in pairs, and the index found in one is
    // used below to read the other.
    host.innerIds.clear();
    host.innerNames.clear();
    // The click lands on a button inside the row, yet it must also select row 1 and count as a
    // click on the item, besides raising the button's own command.
    test::Click(lv->GetItemPanel(1)->FindChildByName("act"));
    ASSERT_EQ(std::count(host.innerIds.begin(), host.innerIds.end(), EVT_CMD), 1);
    size_t at = std::find(host.innerIds.begin(), host.innerIds.end(), EVT_CMD) - host.innerIds.begin();
    EXPECT_EQ(host.innerNames[at], "act");
    EXPECT_EQ(selChanges, 1);
    EXPECT_EQ(itemClicks, 1);
    EXPECT_EQ(lv->GetSel(), 1);
    // The adapter is told as well, although the subscriber to the item click answered true.
    EXPECT_EQ(adapter->clicks, std::vector<int>{1});

    adapter->rows = {"x"};
    adapter->notifyDataSetChanged();
    EXPECT_EQ(lv->GetItemCount(), 1);
    // Row 1 was selected and no longer exists with a single row left, so the selection falls back
    // to -1, none.
    EXPECT_EQ(lv->GetSel(), -1);
    EXPECT_EQ(test::TextUtf8(lv->GetItemPanel(0)->FindChildByName("label")), "x");
    host.DestroyWindow();
}

TEST_F(EventTest, OneAdapterFeedsTwoListsAndARowDoubleClickRaisesItsEvent) {
    EventHost host;
    ASSERT_NE(host.Create(nullptr, 0, 0, 400, 300), nullptr);
    ASSERT_TRUE(host.CreateChildren(R"(<window pos="0,0,-0,-0">
        <listview name="one" pos="0,0,@200,-0"><template itemHeight="40"><text name="label" pos="0,0,-0,-0"/></template>
        </listview>
        <listview name="two" pos="200,0,-0,-0"><template itemHeight="40"><text name="label" pos="0,0,-0,-0"/></template>
        </listview></window>)"));
    auto* one = host.FindChildByName2<SListView>("one");
    auto* two = host.FindChildByName2<SListView>("two");
    auto adapter = std::make_shared<RowAdapter>();
    adapter->rows = {"a"};
    one->SetAdapter(adapter);
    two->SetAdapter(adapter);
    adapter->rows = {"x", "y"};
    adapter->notifyDataSetChanged();
    // One notification reaches both lists, which go from one row to two.
    EXPECT_EQ(one->GetItemCount(), 2);
    EXPECT_EQ(two->GetItemCount(), 2);
    // A list that lets go of the adapter is no longer told.
    one->SetAdapter(nullptr);
    adapter->rows = {"z"};
    adapter->notifyDataSetChanged();
    // A null adapter leaves the list empty, while the other list follows the new data from two
    // rows to one.
    EXPECT_EQ(one->GetItemCount(), 0);
    EXPECT_EQ(two->GetItemCount(), 1);

    int doubleClicks = 0;
    // Fetched after the last change of the data, so that the pointer is to the panel now showing
    // "z".
    SItemPanel* row = two->GetItemPanel(0);
    row->SubscribeEvent(EVT_ITEMPANEL_DBCLICK, [&](EventArgs* e) {
        EXPECT_EQ(e->sender, row);
        doubleClicks++;
        return true;
    });
    // The panel's mouse handlers are called directly. The count is read only after the button is
    // released, so it shows that the pair raises the event once.
    row->OnLButtonDblClk(0, row->GetWindowRect().CenterPoint());
    row->OnLButtonUp(0, row->GetWindowRect().CenterPoint());
    EXPECT_EQ(doubleClicks, 1);
    host.DestroyWindow();
}

TEST_F(EventTest, EditTakesTypedTextSelectionAndNotifies) {
    SHostWnd host;
    ASSERT_NE(host.Create(nullptr, 0, 0, 200, 100), nullptr);
    ASSERT_TRUE(host.CreateChildren(
        R"(<edit name="e" pos="0,0,-0,30" maxBuf="5"/><edit name="num" pos="0,40,-0,70" number="1"/>
           <edit name="ro" pos="0,70,-0,100" readOnly="1" text="fixed"/>)"));
    auto* e = host.FindChildByName2<SRichEdit>("e");
    int updates = 0, overflows = 0;
    // One notification event carries several codes, told apart by iNotify. Only updates and
    // rejected input are counted here.
    e->SubscribeEvent(EVT_RE_NOTIFY, [&](EventArgs* a) {
        if (static_cast<EventRENotify*>(a)->iNotify == EN_UPDATE) updates++;
        if (static_cast<EventRENotify*>(a)->iNotify == EN_MAXTEXT) overflows++;
        return false;
    });
    // Of the 11 characters the first 5 fit into maxBuf, each giving one update, and the remaining
    // 6 are dropped.
    test::Type(e, L"hello world");
    EXPECT_EQ(test::Text(e), L"hello");
    EXPECT_EQ(updates, 5);
    // Each of the six characters past the limit is dropped and reported.
    EXPECT_EQ(overflows, 6);
    EXPECT_TRUE(e->IsFocused());
    // The end of the selection is exclusive: 1 to 3 in "hello" covers "e" and "l".
    e->SSendMessage(EM_SETSEL, 1, 3);
    EXPECT_EQ(e->GetSelText(), L"el");
    // Typing replaces the selection and leaves the caret behind the new character, so the
    // backspace that follows removes the "A" again.
    test::Type(e, L"A");
    EXPECT_EQ(test::Text(e), L"hAlo");
    test::Type(e, std::wstring(1, static_cast<wchar_t>(VK_BACK)));
    EXPECT_EQ(test::Text(e), L"hlo");
    // These keys go to the host, not to the edit, and reach it because typing gave it the focus.
    // Home moves the caret to the front, so Delete takes the "h" of "hlo".
    test::SendKey(&host, VK_HOME);
    test::SendKey(&host, VK_DELETE);
    EXPECT_EQ(test::Text(e), L"lo");
    SWindow* num = test::Find(&host, "num");
    // A number field drops the letters and keeps the digits around them, so "a1b2" becomes "12".
    test::Type(num, L"a1b2");
    EXPECT_EQ(test::Text(num), L"12");
    SWindow* ro = test::Find(&host, "ro");
    test::Type(ro, L"x");
    EXPECT_EQ(test::Text(ro), L"fixed");
    // A limit set from code cuts a longer text; no limit takes everything.
    e->SetMaxBuf(2);
    EXPECT_EQ(test::Text(e), L"lo");
    test::Type(e, L"x");
    EXPECT_EQ(overflows, 7);
    // Zero means no limit: the three new characters join the two present, giving 5, and the
    // overflow count stays at 7.
    e->SetMaxBuf(0);
    test::Type(e, L"xyz");
    EXPECT_EQ(test::Text(e).size(), 5u);
    EXPECT_EQ(overflows, 7);
    host.DestroyWindow();
}

}  // namespace
}  // namespace toolkit
