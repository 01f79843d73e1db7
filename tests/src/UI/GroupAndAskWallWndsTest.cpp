// The ask-wall and group-discussion windows as the window registry keeps them: made hidden under their layouts with
// the owner they are given, one per class (the answer window one per question), found again until they close, and
// forgotten when they close by class, as the room's windows close them, or by their close button.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Small/SmallWndsFixture.h"
#include "UI/GDChatRoomWnd.h"
#include "UI/GDCtrlAnchorWnd.h"
#include "UI/GDCtrlViewerWnd.h"
#include "UI/GDNotePadEditWnd.h"
#include "UI/GDNotePadListWnd.h"
#include "UI/ImQueAnchorWnd.h"
#include "UI/ImQueAnswerWnd.h"
#include "UI/ImQueViewerWnd.h"
#include "UI/WndBase.h"
#include "toolkit/TestDriver.h"
#include "win/WindowState.h"

namespace {

using toolkit::test::RunUntilIdle;

class GroupAndAskWallWndsTest : public smalltest::SmallWndsFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SmallWndsFixture::SetUp());
        owner_ = new OwnerWnd();
        ownerHwnd_ = owner_->Create(nullptr, 100, 100, 900, 700);
        ASSERT_NE(ownerHwnd_, nullptr);
    }
    void TearDown() override {
        if (win::IsWindow(ownerHwnd_)) owner_->DestroyWindow();
        SmallWndsFixture::TearDown();
    }
    static std::string Text(toolkit::SHostWnd* wnd, const char* name) {
        return toolkit::test::TextUtf8(toolkit::test::Find(wnd, name));
    }

    class OwnerWnd : public WndBase {};
    OwnerWnd* owner_ = nullptr;  // deletes itself at its final message
    win::HWND ownerHwnd_ = nullptr;
};

// One window class kept once in the registry.
struct Single {
    const char* name;
    WndKey key;
    // Gets or makes the window through the registry with the owner (ignored by a window made without one).
    std::function<toolkit::SHostWnd*(IWndManager*, win::HWND)> open;
    bool owned;
    const char* titleCtl;
    const char* title;
};

template <class Wnd>
Single Owned(const char* name, const char* titleCtl, const char* title) {
    return {name,
            IWndManager::KeyOf<Wnd>(),
            [](IWndManager* r, win::HWND owner) { return IWndManager::GetOrCreate<Wnd>(r, owner); },
            true,
            titleCtl,
            title};
}

TEST_F(GroupAndAskWallWndsTest, EachWindowIsMadeHiddenOnceAndForgottenWhenClosedByClassOrByItsButton) {
    const std::vector<Single> windows = {
        Owned<ImQueAnchorWnd>("ImQueAnchorWnd", "txt_title", "提问墙"),
        Owned<ImQueViewerWnd>("ImQueViewerWnd", "txt_title", "提问墙"),
        Owned<GDCtrlAnchorWnd>("GDCtrlAnchorWnd", "txt_title", "分组讨论"),
        Owned<GDCtrlViewerWnd>("GDCtrlViewerWnd", "txt_title", "分组讨论"),
        Owned<GDNotePadListWnd>("GDNotePadListWnd", "txt_title_tail", "组记事本"),
        Owned<GDNotePadEditWnd>("GDNotePadEditWnd", "txt_title_tail", "组记事本"),
        {"GDChatRoomWnd", IWndManager::KeyOf<GDChatRoomWnd>(),
         [](IWndManager* r, win::HWND) { return IWndManager::GetOrCreate<GDChatRoomWnd>(r); }, false, "title",
         "标题栏"},
    };
    IWndManager* registry = registry_.get();
    for (const Single& w : windows) {
        SCOPED_TRACE(w.name);
        toolkit::SHostWnd* wnd = w.open(registry, ownerHwnd_);
        ASSERT_NE(wnd, nullptr);
        EXPECT_EQ(wnd->GetOwner(), w.owned ? ownerHwnd_ : nullptr);
        EXPECT_FALSE(wnd->IsWindowVisible());
        EXPECT_EQ(Text(wnd, w.titleCtl), w.title) << "the window's own layout";
        EXPECT_EQ(w.open(registry, ownerHwnd_), wnd);

        // Closed the way the room's windows close them: found by class, closed through the window interface.
        const WndEntry* entry = registry->FindWnd(w.key);
        ASSERT_NE(entry, nullptr);
        entry->wnd->Close();
        RunUntilIdle();
        EXPECT_EQ(registry->FindWnd(w.key), nullptr);

        toolkit::SHostWnd* again = w.open(registry, ownerHwnd_);
        ASSERT_NE(again, nullptr);
        ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(again, "btn_close")));
        RunUntilIdle();
        EXPECT_EQ(registry->FindWnd(w.key), nullptr);
    }
    EXPECT_TRUE(win::IsWindow(ownerHwnd_));
}

TEST_F(GroupAndAskWallWndsTest, AnswerWindowsAreOnePerQuestionAndAClosedOneFreesOnlyItsOwnQuestion) {
    IWndManager* registry = registry_.get();
    ImQueAnswerWnd* first = IWndManager::GetOrCreate<ImQueAnswerWnd>(registry, ownerHwnd_, "ask-1");
    ImQueAnswerWnd* second = IWndManager::GetOrCreate<ImQueAnswerWnd>(registry, ownerHwnd_, "ask-2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->GetId(), "ask-1");
    EXPECT_EQ(second->GetId(), "ask-2");
    EXPECT_EQ(first->GetOwner(), ownerHwnd_);
    EXPECT_FALSE(first->IsWindowVisible());
    EXPECT_EQ(Text(first, "txt_title"), "回答提问");
    EXPECT_EQ(IWndManager::GetOrCreate<ImQueAnswerWnd>(registry, ownerHwnd_, "ask-1"), first);

    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(first, "btn_close")));
    RunUntilIdle();
    WndGroup* group = registry->FindGroup(IWndManager::KeyOf<ImQueAnswerWnd>());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Find("ask-1"), nullptr);
    EXPECT_EQ(group->Find("ask-2"), second);
    ImQueAnswerWnd* reopened = IWndManager::GetOrCreate<ImQueAnswerWnd>(registry, ownerHwnd_, "ask-1");
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetId(), "ask-1");
    reopened->Close();
    second->Close();
    RunUntilIdle();
    EXPECT_EQ(group->Find("ask-2"), nullptr);
}

}  // namespace
