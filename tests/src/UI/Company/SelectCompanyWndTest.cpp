// The company drop-down over its real layout: height by rows, row texts, one choice per Show, deferred hides.
#include <vector>

#include "../Small/SmallWndsFixture.h"
#include "UI/Company/SelectCompanyWnd.h"
#include "toolkit/SListView.h"
#include "win/WindowState.h"

namespace {

// Opens the drop-down through the registry, shows it with rows built here, and checks its size,
// its drawn texts, the choice it reports and how it hides. Row makes each entry on the heap; the
// fixture keeps the pointers and gives up its references at the end. A choice reaches the callback
// within the click, but hiding waits for a 0 ms timer that the tests run by hand, so they can look
// at the state in between. Row panels are fetched after a Show and an idle run, once the list has
// been filled.
EmployeeViewData* Row(const char* company, const char* userId, const char* userName, bool current) {
    auto* r = new EmployeeViewData;
    r->enterpriseId = std::string("e-") + company;
    r->enterpriseName = company;
    r->userId = userId;
    r->userName = userName;
    r->isCurrent = current;
    return r;
}

class SelectCompanyWndTest : public smalltest::SmallWndsFixture {
protected:
    // The main window is the owner handle that Open passes on, so it must exist first. Just the
    // first row is the current identity, and the second has a 20-character id, long enough to be
    // shortened.
    void SetUp() override {
        SmallWndsFixture::SetUp();
        ASSERT_NE(main_.Create(nullptr, 0, 0, 1000, 700), nullptr);
        rows_ = {Row("星火学校", "u1", "王老师", true), Row("启明中学", "12345678901234567890", "李老师", false),
                 Row("晨光小学", "u3", "张老师", false)};
    }
    // Rows are given back through Release rather than delete, because they are reference-counted.
    // The main window goes before the base fixture is torn down.
    void TearDown() override {
        for (EmployeeViewData* r : rows_) r->Release();
        main_.DestroyWindow();
        SmallWndsFixture::TearDown();
    }
    SelectCompanyWnd* Open() { return SelectCompanyWnd::Open(registry_.get(), main_.GetHwnd()); }
    toolkit::SItemPanel* Panel(SelectCompanyWnd* wnd, int i) {
        return wnd->FindChildByName2<toolkit::SListView>("lv_company")->GetItemPanel(i);
    }

    toolkit::SHostWnd main_;
    std::vector<EmployeeViewData*> rows_;
};

TEST_F(SelectCompanyWndTest, ThreeRowsMakeItTwoHundredEightHighWithTheirTexts) {
    SelectCompanyWnd* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    // A second Open while the window lives returns the same window, not a new one.
    EXPECT_EQ(Open(), wnd);
    EXPECT_FALSE(wnd->IsWindowVisible());
    EXPECT_TRUE(win::GetWindowExStyle(wnd->GetHwnd()) & win::WS_EX_TOOLWINDOW);
    wnd->Show(rows_, 120, 80, [](EmployeeViewData*) {});
    EXPECT_TRUE(wnd->IsWindowVisible());
    toolkit::CRect rc = wnd->GetNativeWindowRect();
    // Three rows of 68 and the two dividers of 2 between them: 204 + 4 = 208. The last row has no
    // divider.
    EXPECT_EQ(rc.Size(), toolkit::CSize(331, 208));
    EXPECT_EQ(rc.TopLeft(), toolkit::CPoint(120, 80));
    toolkit::test::RunUntilIdle();
    toolkit::SItemPanel* second = Panel(wnd, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(toolkit::test::TextUtf8(second->FindChildByName("text_name")), "李老师");
    EXPECT_EQ(toolkit::test::Text(second->FindChildByName("text_space_holder")), L"    ");
    EXPECT_EQ(toolkit::test::TextUtf8(second->FindChildByName("text_user_id")), "...678901234567890");
    EXPECT_EQ(toolkit::test::TextUtf8(second->FindChildByName("text_company_name")), "启明中学");
    for (int i = 0; i < 3; ++i) {
        toolkit::SWindow* mark = Panel(wnd, i)->FindChildByName("radio_state");
        EXPECT_EQ(mark->IsChecked(), i == 0) << i;
        // The mark just displays the state; a click has to go to the row and not toggle it.
        EXPECT_TRUE(mark->IsDisabled()) << i;
    }
    toolkit::CSize size;
    EXPECT_GT(VisiblePixels(wnd, "select_company.png", &size), 331 * 208 / 2);
    EXPECT_EQ(size, toolkit::CSize(331, 208));
    // Each row (68 high, a divider of 2 below it) draws its name and its company on the drop-down's paper.
    std::shared_ptr<toolkit::IBitmap> shot = wnd->Render();
    ASSERT_NE(shot, nullptr);
    for (int i = 0; i < 3; ++i) {
        const int top = i * 70;
        // The paper colour is sampled at x = 8, left of where the texts start, halfway down the
        // 68-pixel row.
        const toolkit::COLORREF paper = uitest::PixelAt(*shot, toolkit::CPoint(8, top + 34));
        EXPECT_GT(uitest::InkIn(*shot, toolkit::CRect(16, top + 12, 126, top + 32), paper), 20) << "name of row " << i;
        EXPECT_GT(uitest::InkIn(*shot, toolkit::CRect(16, top + 38, 283, top + 58), paper), 20)
            << "company of row " << i;
    }
    wnd->Close();
    EXPECT_EQ(registry_->FindWnd(IWndManager::KeyOf<SelectCompanyWnd>()), nullptr);
}

TEST_F(SelectCompanyWndTest, UserIdsLongerThanFifteenShowTheirLastFifteen) {
    // Fifteen characters are shown unchanged and sixteen lose the first. The last case has sixteen
    // Chinese characters, so the length counts characters; in UTF-8 bytes it would be 48 and the
    // cut would fall elsewhere.
    struct Case {
        const char* id;
        const wchar_t* shown;
    } cases[] = {{"", L""},
                 {"123456789012345", L"123456789012345"},
                 {"1234567890123456", L"...234567890123456"},
                 {"12345678901234567890", L"...678901234567890"},
                 {"用户一二三四五六七八九十甲乙丙丁", L"...户一二三四五六七八九十甲乙丙丁"}};
    for (const Case& c : cases) EXPECT_EQ(SelectCompanyWnd::ShownUserId(c.id), c.shown) << c.id;
}

TEST_F(SelectCompanyWndTest, OneChoicePerShowAndTheCurrentRowDoesNothing) {
    SelectCompanyWnd* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    std::vector<EmployeeViewData*> chosen;
    wnd->Show(rows_, 0, 0, [&](EmployeeViewData* r) { chosen.push_back(r); });
    toolkit::test::RunUntilIdle();
    // The current identity: nothing happens, the drop-down stays.
    ASSERT_TRUE(toolkit::test::Click(Panel(wnd, 0)));
    toolkit::test::RunUntilIdle();
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(wnd->IsWindowVisible());
    // No hide is waiting, so the drop-down stays open for another click.
    EXPECT_EQ(timer_.Pending(), 0u);
    // Another identity: one choice, then the 0 ms hide.
    ASSERT_TRUE(toolkit::test::Click(Panel(wnd, 2)));
    // Checked before any timer runs: the function is called during the click itself, while the
    // window is still visible.
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], rows_[2]);
    EXPECT_TRUE(wnd->IsWindowVisible());
    EXPECT_EQ(timer_.Pending(), 1u);
    // A second click before the hide reaches no function.
    ASSERT_TRUE(toolkit::test::Click(Panel(wnd, 1)));
    RunZeroTimers();
    EXPECT_EQ(chosen.size(), 1u);
    EXPECT_FALSE(wnd->IsWindowVisible());
    // The next Show brings a new choice.
    wnd->Show(rows_, 0, 0, [&](EmployeeViewData* r) { chosen.push_back(r); });
    toolkit::test::RunUntilIdle();
    ASSERT_TRUE(toolkit::test::Click(Panel(wnd, 1)));
    // One from each Show. The click on row 1 before the hide added nothing, while the same click
    // after the new Show counts.
    EXPECT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[1], rows_[1]);
    toolkit::test::RunUntilIdle();
    wnd->DestroyWindow();
}

// With no rows there is nothing to choose, so the window is not shown. The count is read after the
// destruction, to show that the function is not called on the way out either.
TEST_F(SelectCompanyWndTest, AnEmptyShowStaysHiddenAndDropsTheFunction) {
    SelectCompanyWnd* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    int calls = 0;
    wnd->Show({}, 10, 10, [&](EmployeeViewData*) { calls++; });
    EXPECT_FALSE(wnd->IsWindowVisible());
    wnd->DestroyWindow();
    EXPECT_EQ(calls, 0);
}

TEST_F(SelectCompanyWndTest, LosingTheFocusHidesThroughTheZeroTimerWithoutAChoice) {
    SelectCompanyWnd* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    std::vector<EmployeeViewData*> single = {rows_[0]};
    int calls = 0;
    wnd->Show(single, 10, 10, [&](EmployeeViewData*) { calls++; });
    // One row has no divider, so the height is 68 and not 70.
    EXPECT_EQ(wnd->GetNativeWindowRect().Height(), 68);
    wnd->SendMessage(win::WM_KILLFOCUS, 0, 0);
    // Losing the focus just schedules the hide; the window remains visible until the timer runs.
    EXPECT_TRUE(wnd->IsWindowVisible());
    EXPECT_EQ(timer_.Pending(), 1u);
    RunZeroTimers();
    EXPECT_FALSE(wnd->IsWindowVisible());
    EXPECT_EQ(calls, 0);
    // Destroyed with a hide pending: the timer goes with it.
    wnd->Show(single, 10, 10, nullptr);
    wnd->SendMessage(win::WM_KILLFOCUS, 0, 0);
    wnd->DestroyWindow();
    EXPECT_EQ(timer_.Pending(), 0u);
    toolkit::test::RunUntilIdle();
}

}  // namespace
