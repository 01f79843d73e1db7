// The call-name drop list, the external media list and the media manager over their real layouts: the reported
// choices, the hide after the 0 ms timer, focus loss, sizes and places, and rendering.
#include <string>
#include <tuple>
#include <vector>

#include "SmallWndsFixture.h"
#include "UI/CallNameDropListWnd.h"
#include "UI/ExternalMediaWnd.h"
#include "UI/MediaMgrWnd.h"
#include "toolkit/SListView.h"
#include "toolkit/TestDriver.h"
#include "toolkit/TestDriverShell.h"
#include "win/WindowState.h"

namespace {

// Drives the popup menu, the source list and the media library through simulated clicks and
// compares what their callbacks receive. The windows come from the fixture's registry, which hands
// the same instance back while it lives, so a test shows one window repeatedly with new callbacks.
// For the two popups a click reports at once but the hide waits for a zero timer, so the order is
// show, click, check the report, run the timers, check the hide. Losing the focus drops the
// callback while the popup is still on screen, and clicks made in that gap must stay silent. The
// media library stays open after a choice until it is closed.
class CallNameAndMediaWndsTest : public smalltest::SmallWndsFixture {
protected:
    CallNameDropListWnd* Menu() { return IWndManager::GetOrCreate<CallNameDropListWnd>(registry_.get()); }
    ExternalMediaWnd* Sources() { return IWndManager::GetOrCreate<ExternalMediaWnd>(registry_.get()); }

    // `n` media sources named "p0", "p1", ... (the caller releases them).
    static std::vector<ProcInfo*> Entries(int n) {
        // The caller owns one reference to each entry and must give it back through Release once
        // the list has been shown.
        std::vector<ProcInfo*> entries;
        for (int i = 0; i < n; ++i) {
            const std::string name = "p" + std::to_string(i);
            entries.push_back(new ProcInfo(name + ".exe", name, "/opt/" + name, nullptr));
        }
        return entries;
    }
    // Gives back one reference per entry and empties the vector, so the pointers cannot be used or
    // released a second time through it.
    static void Release(std::vector<ProcInfo*>& entries) {
        for (ProcInfo* e : entries) e->Release();
        entries.clear();
    }
    // Clicks row `index` of a list view of `host` whose rows are `rowHeight` high with `divider` between them.
    static bool ClickRow(toolkit::SHostWnd* host, const char* list, int index, int rowHeight, int divider = 0) {
        // A missing list makes the result false, so the caller's ASSERT_TRUE fails instead of the
        // click landing elsewhere. The point is the middle of the row, 20 from the left edge:
        // index 1 with height 30 and divider 1 gives top + 31 + 15, or 46 below the list's top.
        // Scrolling is not taken into account, so the row must be in its unscrolled place.
        toolkit::SWindow* view = toolkit::test::Find(host, list);
        if (!view) return false;
        const toolkit::CRect rc = view->GetWindowRect();
        return toolkit::test::ClickAt(
            host, toolkit::CPoint(rc.left + 20, rc.top + index * (rowHeight + divider) + rowHeight / 2));
    }
};

// ---- Call-name drop list ----

TEST_F(CallNameAndMediaWndsTest, EachMenuEntryReportsItsIndexOnceAndTheMenuHidesAfterTheZeroTimer) {
    // The number belongs to the entry and not to its place on screen: "btn_randcall" reports 2
    // although it stands above "btn_rollcall", which reports 1.
    const std::tuple<const char*, const char*, int> cases[] = {
        {"btn_raisehand", "开启举手", 0}, {"btn_rollcall", "指定点名", 1}, {"btn_randcall", "随机点名", 2}};
    CallNameDropListWnd* menu = Menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->IsWindowVisible());
    EXPECT_TRUE(win::GetWindowStyle(menu->GetHwnd()) & win::WS_POPUP);
    EXPECT_TRUE(win::GetWindowExStyle(menu->GetHwnd()) & win::WS_EX_TOOLWINDOW);
    for (const auto& [button, label, index] : cases) {
        std::vector<int> got;
        // The callback refers to a vector that lives for one pass of the loop, so the menu is
        // shown again with a new callback before the next click.
        menu->ShowWithRaiseHand(400, 300, [&got](int i) { got.push_back(i); });
        // The window is 110 wide and 128 high with its top left corner at the given point: 400 +
        // 110 = 510 and 300 + 128 = 428.
        EXPECT_EQ(menu->GetNativeWindowRect(), toolkit::CRect(400, 300, 510, 428)) << button;
        toolkit::SWindow* ctl = menu->FindChildByName(button);
        ASSERT_NE(ctl, nullptr) << button;
        EXPECT_EQ(toolkit::test::TextUtf8(ctl), label) << button;
        EXPECT_EQ(ctl->GetWindowRect().Height(), 22) << button;
        ASSERT_TRUE(toolkit::test::Click(ctl)) << button;
        // Checked before any timer runs, which shows that the choice is reported during the click
        // itself.
        EXPECT_EQ(got, std::vector<int>{index}) << button;
        // Still shown when the click has been handled; hidden on the timer's turn.
        EXPECT_TRUE(menu->IsWindowVisible()) << button;
        RunZeroTimers();
        EXPECT_FALSE(menu->IsWindowVisible()) << button;
        // Counted again after the hide, because hiding the menu must not report the choice a
        // second time.
        EXPECT_EQ(got.size(), 1u) << button;
    }
    // The entries stand 14 apart.
    menu->ShowWithRaiseHand(0, 0, nullptr);
    // The rectangles are taken from top to bottom on the screen, so the entry with index 2 is
    // measured before the one with index 1.
    const toolkit::CRect first = menu->FindChildByName("btn_raisehand")->GetWindowRect();
    const toolkit::CRect second = menu->FindChildByName("btn_randcall")->GetWindowRect();
    const toolkit::CRect third = menu->FindChildByName("btn_rollcall")->GetWindowRect();
    EXPECT_EQ(second.top - first.bottom, 14);
    EXPECT_EQ(third.top - second.bottom, 14);
    // Without a callback a click only hides.
    ASSERT_TRUE(toolkit::test::Click(menu->FindChildByName("btn_rollcall")));
    RunZeroTimers();
    EXPECT_FALSE(menu->IsWindowVisible());
}

// Both ways of showing share one window, so Show has to undo the taller state left by
// ShowWithRaiseHand: the first entry goes and the height falls from 128 to 88, which puts the
// bottom at 60 + 88 = 148.
TEST_F(CallNameAndMediaWndsTest, ShowAfterShowWithRaiseHandHidesTheFirstEntryAt110x88) {
    CallNameDropListWnd* menu = Menu();
    ASSERT_NE(menu, nullptr);
    menu->ShowWithRaiseHand(100, 50, nullptr);
    EXPECT_TRUE(menu->FindChildByName("btn_raisehand")->IsVisible(true));
    std::vector<int> got;
    menu->Show(120, 60, [&got](int i) { got.push_back(i); });
    EXPECT_FALSE(menu->FindChildByName("btn_raisehand")->IsVisible(true));
    EXPECT_EQ(menu->GetNativeWindowRect(), toolkit::CRect(120, 60, 230, 148));
    // Both remaining entries lie inside the smaller window.
    for (const char* name : {"btn_randcall", "btn_rollcall"}) {
        const toolkit::CRect rc = menu->FindChildByName(name)->GetWindowRect();
        EXPECT_GE(rc.top, 0) << name;
        EXPECT_LE(rc.bottom, 88) << name;
    }
    ASSERT_TRUE(toolkit::test::Click(menu->FindChildByName("btn_randcall")));
    // The index stays 2 although the entry is now the first one visible, so callers can use the
    // same numbers for both sizes.
    EXPECT_EQ(got, std::vector<int>{2});
}

TEST_F(CallNameAndMediaWndsTest, AfterTheMenuLostTheFocusAClickReportsNothing) {
    toolkit::SHostWnd other;
    ASSERT_NE(other.Create(nullptr, 600, 100, 200, 200), nullptr);
    // Shown without being activated, and placed at x = 600, clear of the menu that covers x from
    // 100 to 210, so a click at its corner cannot hit the menu.
    other.ShowWindow(win::SW_SHOWNA);
    // The focus leaves by a click outside the program's windows, or by a click on another of its windows.
    for (bool clickOther : {false, true}) {
        CallNameDropListWnd* menu = Menu();
        std::vector<int> got;
        menu->ShowWithRaiseHand(100, 100, [&got](int i) { got.push_back(i); });
        EXPECT_EQ(win::GetFocus(), menu->GetHwnd()) << clickOther;
        if (clickOther) {
            ASSERT_TRUE(toolkit::test::ClickAt(&other, toolkit::CPoint(10, 10)));
        } else {
            toolkit::test::ClickOutside();
        }
        // The callback is gone as soon as the focus leaves, while the window waits for its timer.
        // The click that follows lands on a menu still on screen and must find nothing to report.
        EXPECT_FALSE(menu->HasChoice()) << clickOther;
        ASSERT_TRUE(toolkit::test::Click(menu->FindChildByName("btn_rollcall"))) << clickOther;
        EXPECT_TRUE(got.empty()) << clickOther;
        RunZeroTimers();
        EXPECT_FALSE(menu->IsWindowVisible()) << clickOther;
        // A later showing reports its own click.
        menu->Show(100, 100, [&got](int i) { got.push_back(i); });
        ASSERT_TRUE(toolkit::test::Click(menu->FindChildByName("btn_rollcall"))) << clickOther;
        EXPECT_EQ(got, std::vector<int>{1}) << clickOther;
        // Lets the hide finish before the next pass shows the same menu again.
        RunZeroTimers();
    }
    other.DestroyWindow();
}

TEST_F(CallNameAndMediaWndsTest, TheMenuRendersBothSizesWithVisiblePixels) {
    CallNameDropListWnd* menu = Menu();
    ASSERT_NE(menu, nullptr);
    toolkit::CSize size;
    menu->ShowWithRaiseHand(0, 0, nullptr);
    // More than half of the area has to be visible: 110 * 128 / 2 = 7040 pixels here and 110 * 88
    // / 2 = 4840 for the smaller size. Rendering both from one window also shows that the second
    // picture does not keep the first one's height.
    EXPECT_GT(VisiblePixels(menu, "callname_droplist_128.png", &size), 110 * 128 / 2);
    EXPECT_EQ(size, toolkit::CSize(110, 128));
    menu->Show(0, 0, nullptr);
    EXPECT_GT(VisiblePixels(menu, "callname_droplist_88.png", &size), 110 * 88 / 2);
    EXPECT_EQ(size, toolkit::CSize(110, 88));
}

// ---- External media list ----

TEST_F(CallNameAndMediaWndsTest, TheSourceListIsAsHighAsItsRowsAndPlacedByTheFlags) {
    // One row gives a height of 58 and three give 120, so a further row adds 31: 30 for itself and
    // 1 for the divider. No rows give an empty rectangle. With 0x20 the bottom edge sits on the
    // point (280 + 120 = 400), with 0x10 the middle does (340 + 60), and with 0x4 the right edge
    // does (390 + 110 = 500). Centring wins when flags are combined: 0x2 over 0x4 (445 + 55 = 500)
    // and 0x10 over 0x20.
    struct Case {
        int entries;
        int flags;
        toolkit::CRect want;  // shown at (500, 400)
    } cases[] = {
        {0, 0x9, {500, 400, 610, 400}},       {1, 0x9, {500, 400, 610, 458}},         {3, 0x9, {500, 400, 610, 520}},
        {3, 0x20, {500, 280, 610, 400}},      {3, 0x10, {500, 340, 610, 460}},        {3, 0x4, {390, 400, 500, 520}},
        {3, 0x2 | 0x4, {445, 400, 555, 520}}, {3, 0x10 | 0x20, {500, 340, 610, 460}},
    };
    ExternalMediaWnd* list = Sources();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(win::GetWindowStyle(list->GetHwnd()) & win::WS_POPUP);
    EXPECT_TRUE(win::GetWindowExStyle(list->GetHwnd()) & win::WS_EX_TOOLWINDOW);
    EXPECT_FALSE(list->IsWindowVisible());
    for (const Case& c : cases) {
        std::vector<ProcInfo*> entries = Entries(c.entries);
        list->Show(entries, c.flags, 500, 400, nullptr);
        // The caller's references go right after the call, so the count checked below rests on
        // what the list itself keeps.
        Release(entries);
        EXPECT_EQ(list->GetNativeWindowRect(), c.want) << c.entries << " 0x" << std::hex << c.flags;
        EXPECT_EQ(list->GetEntryCount(), c.entries);
    }
}

TEST_F(CallNameAndMediaWndsTest, ARowClickReportsItsEntryOnceAndHidesTheList) {
    ExternalMediaWnd* list = Sources();
    ASSERT_NE(list, nullptr);
    std::vector<std::string> got;
    std::vector<ProcInfo*> entries = Entries(3);
    list->Show(entries, 0x9, 100, 100, [&got](ProcInfo* e) { got.push_back(e->displayName); });
    // The click below still reads the entry's name after this, so the list has to hold its own
    // references for as long as it can report.
    Release(entries);
    ASSERT_TRUE(ClickRow(list, "lv_media", 1, 30, 1));
    EXPECT_EQ(got, std::vector<std::string>{"p1"});
    EXPECT_TRUE(list->IsWindowVisible());
    // The list is still on screen until the timer runs, so a quick second click on another row is
    // possible. It must not report, because a showing gives one choice at most.
    ASSERT_TRUE(ClickRow(list, "lv_media", 2, 30, 1));
    EXPECT_EQ(got.size(), 1u);
    RunZeroTimers();
    EXPECT_FALSE(list->IsWindowVisible());
}

TEST_F(CallNameAndMediaWndsTest, AfterTheSourceListLostTheFocusOnlyALaterShowingReports) {
    ExternalMediaWnd* list = Sources();
    ASSERT_NE(list, nullptr);
    std::vector<std::string> got;
    // These entries serve both showings, so they are released only after the second one.
    std::vector<ProcInfo*> entries = Entries(2);
    // The prefix tells which showing's callback ran, so a stale callback could not pass for the
    // new one.
    list->Show(entries, 0x9, 100, 100, [&got](ProcInfo* e) { got.push_back("first " + e->displayName); });
    toolkit::test::ClickOutside();
    EXPECT_TRUE(list->IsWindowVisible());
    ASSERT_TRUE(ClickRow(list, "lv_media", 0, 30, 1));
    RunZeroTimers();
    EXPECT_FALSE(list->IsWindowVisible());
    EXPECT_TRUE(got.empty());
    list->Show(entries, 0x9, 100, 100, [&got](ProcInfo* e) { got.push_back("second " + e->displayName); });
    Release(entries);
    // The hide that the focus loss left pending does not reach the new showing.
    ASSERT_TRUE(ClickRow(list, "lv_media", 1, 30, 1));
    EXPECT_EQ(got, std::vector<std::string>{"second p1"});
    RunZeroTimers();
    EXPECT_FALSE(list->IsWindowVisible());
}

// ---- Media manager ----

TEST_F(CallNameAndMediaWndsTest, TheMediaManagerReportsTheLocalFileAndTheClickedDocumentsAddress) {
    MediaMgrWnd* library = MediaMgrWnd::Open(registry_.get(), nullptr);
    ASSERT_NE(library, nullptr);
    EXPECT_FALSE(library->IsWindowVisible());
    std::vector<std::tuple<int, std::string, std::string>> got;
    // The action tells the two choices apart: 1 is the local file, with an empty name and address,
    // and 0 is a listed document, with its address filled in.
    library->Show([&got](int action, const std::string& name, const std::string& address) {
        got.emplace_back(action, name, address);
    });
    EXPECT_TRUE(library->IsWindowVisible());
    auto doc = [](const std::string& id, const std::string& file) {
        auto* d = new EtsDocItem;
        d->id = id;
        d->filename = file;
        d->url = "https://media/" + file;
        return d;
    };
    std::vector<EtsDocItem*> docs = {doc("D1", "a.mp4"), doc("D2", "b.mp4")};
    library->SetDocs(docs);
    // The address of a document is read by a later click, so the library has to keep its own
    // references beyond this point.
    for (EtsDocItem* d : docs) d->Release();
    toolkit::SWindow* start = library->FindChildByName("btn_start_show");
    ASSERT_NE(start, nullptr);

    ASSERT_TRUE(toolkit::test::Click(library->FindChildByName("btn_local_file")));
    // "btn_start_show" before a row click: disabled, and its command reports nothing.
    EXPECT_TRUE(start->IsDisabled(true));
    ASSERT_TRUE(toolkit::test::Click(start));
    // Firing the command directly goes past the button's disabled state, so this shows that the
    // handler itself refuses to act without a chosen row.
    start->FireCommand();
    EXPECT_EQ(got, (std::vector<std::tuple<int, std::string, std::string>>{{1, "", ""}}));

    // These rows have no divider, so index 1 is hit 30 + 15 = 45 below the list's top, which is
    // the second document, "b.mp4".
    ASSERT_TRUE(ClickRow(library, "courseware_list", 1, 30));
    EXPECT_FALSE(start->IsDisabled(true));
    ASSERT_TRUE(toolkit::test::Click(start));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], std::make_tuple(0, std::string(), std::string("https://media/b.mp4")));
    EXPECT_TRUE(library->IsWindowVisible());  // the opener decides whether it closes

    // A new list forgets the chosen row.
    std::vector<EtsDocItem*> fresh = {doc("D3", "c.mp4")};
    library->SetDocs(fresh);
    for (EtsDocItem* d : fresh) d->Release();
    // Keeping the old choice would leave a pointer to a document that is no longer listed, so the
    // choice, the button's state and the command are each checked after the change.
    EXPECT_EQ(library->GetSelectedDoc(), nullptr);
    EXPECT_TRUE(start->IsDisabled(true));
    start->FireCommand();
    EXPECT_EQ(got.size(), 2u);
    library->Close();
    EXPECT_EQ(registry_->FindWnd(IWndManager::KeyOf<MediaMgrWnd>()), nullptr);
}

TEST_F(CallNameAndMediaWndsTest, TheMediaManagerRendersItsSizeWithVisiblePixels) {
    MediaMgrWnd* library = MediaMgrWnd::Open(registry_.get(), nullptr);
    ASSERT_NE(library, nullptr);
    auto* d = new EtsDocItem;
    d->id = "D1";
    d->filename = "lesson.mp4";
    // The list is filled before the window is first shown, so SetDocs must not depend on the
    // window being visible.
    library->SetDocs({d});
    d->Release();
    library->Show(nullptr);
    toolkit::CSize size;
    EXPECT_GT(VisiblePixels(library, "media_mgr.png", &size), 368 * 498 / 2);
    EXPECT_EQ(size, toolkit::CSize(368, 498));
    library->Close();
}

}  // namespace
