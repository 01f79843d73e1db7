// The drop-down list view: the box shows the chosen row's description, a click drops a pop-up list below the box
// over the same adapter, a row click chooses (event, then the adapter's click) and closes the list, data changes keep
// or clear the choice.
#include <gtest/gtest.h>

#include <vector>

#include "ToolkitFixture.h"
#include "toolkit/Events.h"
#include "toolkit/SComboView.h"
#include "toolkit/SSysResProvider.h"
#include "win/WindowState.h"

namespace toolkit {
namespace {

struct NamesAdapter : ILvAdapter {
    std::vector<std::wstring> names;
    std::vector<int> clicks;
    std::vector<int> described;
    int getCount() override { return static_cast<int>(names.size()); }
    void getView(int position, SItemPanel* row, const pugi::xml_node& templ) override {
        if (!row->IsInitialized()) row->InitFromTemplate(templ);
        row->FindChildByName("name")->SetWindowText(names[position]);
    }
    std::wstring getItemDesc(int position) override {
        described.push_back(position);
        return L" " + names[position];
    }
    void onItemClick(int position) override { clicks.push_back(position); }
};

class ComboViewTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        app_->LoadSystemNamedResource(std::make_shared<SSysResProvider>());
        ASSERT_NE(host_.Create(nullptr, 0, 0, 300, 200), nullptr);
        ASSERT_TRUE(host_.CreateChildren(R"(<comboview name="cbx" pos="10,20,@204,@26" dropHeight="100">
            <template itemHeight="20"><text name="name" pos="0,0,-0,-0"/></template></comboview>)"));
        combo_ = host_.FindChildByName2<SComboView>("cbx");
        ASSERT_NE(combo_, nullptr);
        adapter_->names = {L"cam 1", L"cam 2", L"cam 3"};
        combo_->SetAdapter(adapter_);
        combo_->SubscribeEvent(EVT_CB_SELCHANGE, [this](EventArgs* evt) {
            auto* change = static_cast<EventCBSelChange*>(evt);
            changes_.emplace_back(change->iOldSel, change->iNewSel);
            // The adapter hears the click after the choice is made.
            choiceBeforeClick_ = adapter_->clicks.empty();
            return false;
        });
    }
    void TearDown() override {
        host_.DestroyWindow();
        ToolkitFixture::TearDown();
    }

    SHostWnd host_;
    SComboView* combo_ = nullptr;
    std::shared_ptr<NamesAdapter> adapter_ = std::make_shared<NamesAdapter>();
    std::vector<std::pair<int, int>> changes_;
    bool choiceBeforeClick_ = false;
};

TEST_F(ComboViewTest, TheBoxShowsTheChosenRowsDescription) {
    EXPECT_EQ(combo_->GetCurSel(), -1);
    EXPECT_EQ(test::Text(combo_), L"");
    combo_->SetCurSel(1);
    EXPECT_EQ(combo_->GetCurSel(), 1);
    EXPECT_EQ(test::Text(combo_), L" cam 2");
    EXPECT_EQ(adapter_->described, std::vector<int>{1});
    EXPECT_TRUE(changes_.empty()) << "set in code without notify";
    combo_->SetCurSel(7);
    EXPECT_EQ(combo_->GetCurSel(), 1) << "out of range changes nothing";
    combo_->SetCurSel(2, true);
    EXPECT_EQ(changes_, (std::vector<std::pair<int, int>>{{1, 2}}));
    // Fewer rows: a choice past the end goes, one still there stays and is described again.
    adapter_->names = {L"mic A", L"mic B", L"mic C"};
    adapter_->notifyDataSetChanged();
    EXPECT_EQ(test::Text(combo_), L" mic C");
    adapter_->names = {L"mic A"};
    adapter_->notifyDataSetChanged();
    EXPECT_EQ(combo_->GetCurSel(), -1);
    EXPECT_EQ(test::Text(combo_), L"");
}

TEST_F(ComboViewTest, AClickDropsTheListAndARowClickChoosesAndClosesIt) {
    combo_->SetCurSel(0);
    ASSERT_TRUE(test::Click(combo_));
    ASSERT_TRUE(combo_->IsDropped());
    SListView* list = combo_->GetDropList();
    ASSERT_NE(list, nullptr);
    SHostWnd* drop = list->GetHostWnd();
    EXPECT_TRUE(drop->IsWindowVisible());
    EXPECT_EQ(drop->GetOwner(), host_.GetHwnd());
    // Below the box, as wide as it; three rows of 20 and the frame are shorter than the drop height.
    CPoint corner(10, 46);
    host_.ClientToScreen(&corner);
    EXPECT_EQ(drop->GetNativeWindowRect(), CRect(corner.x, corner.y, corner.x + 204, corner.y + 62));
    EXPECT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetSel(), 0);
    EXPECT_EQ(test::Text(list->GetItemPanel(2)->FindChildByName("name")), L"cam 3");

    const win::HWND dropHwnd = drop->GetHwnd();
    ASSERT_TRUE(test::Click(list->GetItemPanel(2)));
    EXPECT_EQ(changes_, (std::vector<std::pair<int, int>>{{0, 2}}));
    EXPECT_TRUE(choiceBeforeClick_);
    EXPECT_EQ(adapter_->clicks, std::vector<int>{2});
    EXPECT_EQ(test::Text(combo_), L" cam 3");
    EXPECT_FALSE(combo_->IsDropped());
    test::RunUntilIdle();
    EXPECT_FALSE(win::IsWindow(dropHwnd)) << "the pop-up is destroyed once the click has run";

    // A second click on the box closes a dropped list.
    ASSERT_TRUE(test::Click(combo_));
    ASSERT_TRUE(combo_->IsDropped());
    ASSERT_TRUE(test::Click(combo_));
    EXPECT_FALSE(combo_->IsDropped());
}

TEST_F(ComboViewTest, TheDropHeightCapsALongList) {
    adapter_->names.assign(12, L"device");
    adapter_->notifyDataSetChanged();
    combo_->DropDown();
    ASSERT_TRUE(combo_->IsDropped());
    EXPECT_EQ(combo_->GetDropList()->GetHostWnd()->GetNativeWindowRect().Height(), 100);
    EXPECT_TRUE(combo_->GetDropList()->HasScrollBar());
    // Destroying the box takes the list with it.
    const win::HWND dropHwnd = combo_->GetDropList()->GetHostWnd()->GetHwnd();
    host_.DestroyWindow();
    test::RunUntilIdle();
    EXPECT_FALSE(win::IsWindow(dropHwnd));
}

}  // namespace
}  // namespace toolkit
