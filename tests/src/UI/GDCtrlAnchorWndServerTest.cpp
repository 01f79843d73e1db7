// The presenter's group-control panel over the main window fixture: the three checked number fields, the creation
// check and the busy commands, the pages and end buttons, the group rows on recycled row windows, the speech rows
// with their running time on the manual clock, approval and stop, the note previews, closing, and its drawing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Manager/IWndManager.h"
#include "Service/GroupDiscuss/GroupDataInfo.h"
#include "Service/GroupDiscuss/NotepadOverviewGroupInfo.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "UI/Controls/MyImageMaskWnd.h"
#include "UI/GDCtrlAnchorWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "base/RefHeld.h"
#include "base/TextConv.h"
#include "src/Service/Doubles/FakeRoomManagers.h"
#include "src/UI/ModalScript.h"
#include "src/UI/RoomWndsFixture.h"
#include "src/UI/UiTestEnv.h"
#include "support/SourcePaths.h"
#include "toolkit/SListView.h"
#include "toolkit/SRichEdit.h"
#include "toolkit/SStockControls.h"
#include "win/Clock.h"
#include "win/WindowState.h"

namespace {

using toolkit::test::RunUntilIdle;

// Builds the path from the source root, not from the working directory. The same string is fed in
// as a photo and later compared with the picture's GetImagePath, so it must be written the same
// way in both places.
std::string Picture(const char* name) { return vktest::SourceRoot() + "/resources/soui/image/" + name; }

// One call of the panel's receiver. The parameters of a creation are copied while the call runs,
// so checks made later don't depend on how long the object behind data lives.
struct Command {
    GroupDiscussCmd cmd;
    CreateGroupParam param;
    // Borrowed and untyped: what it points to depends on cmd. The group tests cast it to
    // GroupDataInfo after CmdEnterGroup, and CmdEndSpeech is expected to bring null.
    void* data = nullptr;
};

class GDCtrlAnchorWndTest : public roomwndtest::RoomWndsTest {
protected:
    // The shown popups are a static record shared by the tests of this process, so it is emptied
    // here to keep an earlier toast out of the exact list comparisons.
    void SetUp() override {
        RoomWndsTest::SetUp();
        PopupTip::ClearShown();
    }
    // The order matters: the panel closes while its owner window and registry still exist, and the
    // idle run lets the destruction finish before the base class takes the main window down.
    void TearDown() override {
        if (panel) panel->Close();
        RunUntilIdle();
        uitest::ModalScript::Uninstall();
        PopupTip::ClearShown();
        RoomWndsTest::TearDown();
    }
    // The panel as the group manager opens it, shown with a receiver that records the commands.
    GDCtrlAnchorWnd* Open() {
        panel = IWndManager::GetOrCreate<GDCtrlAnchorWnd>(Registry(), wnd->GetHwnd());
        EXPECT_NE(panel, nullptr);
        if (!panel) return nullptr;
        // Clears the fixture's pointer on destruction, so a test may close the panel itself and
        // TearDown won't touch a freed one. The handler captures the fixture, which therefore has
        // to outlive the panel.
        panel->destroyHandlers += [this] { panel = nullptr; };
        // Only CmdCreateGroups has its data read as CreateGroupParam. Other commands pass another
        // type or null, so casting them here would read the wrong object.
        panel->Show([this](GroupDiscussCmd cmd, void* data) {
            Command c{cmd, {}, data};
            if (cmd == CmdCreateGroups && data) c.param = *static_cast<CreateGroupParam*>(data);
            commands.push_back(c);
        });
        RunUntilIdle();
        return panel;
    }
    // The cast yields null when the name belongs to another kind of control, which Typed turns
    // into a test failure.
    toolkit::SRichEdit* Edit(const char* name) { return dynamic_cast<toolkit::SRichEdit*>(In(panel, name)); }
    // The user replaces the edit's whole text at once (as a paste does).
    void Typed(const char* name, const std::wstring& text) {
        toolkit::SRichEdit* edit = Edit(name);
        ASSERT_NE(edit, nullptr);
        // Selecting everything and replacing it goes through the edit's update notification, which
        // the panel counts as typing. SetWindowText would not, as the test on update notifications
        // shows.
        edit->SetSel(0, edit->GetTextLength());
        edit->ReplaceSel(text);
        RunUntilIdle();
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so the name is printed
    // to tell which click was missed. The idle run lets the effects of the click settle before the
    // caller checks them.
    void ClickOn(const char* name) {
        ASSERT_TRUE(toolkit::test::Click(In(panel, name))) << name;
        RunUntilIdle();
    }
    // Gives -1 for a missing tab control, a value no expected page has, so the comparison fails
    // instead of crashing.
    int Page(const char* tab) {
        auto* pages = dynamic_cast<toolkit::STabCtrl*>(In(panel, tab));
        return pages ? pages->GetCurSel() : -1;
    }
    void SelectTab(const char* tab, int page) {
        auto* pages = dynamic_cast<toolkit::STabCtrl*>(In(panel, tab));
        ASSERT_NE(pages, nullptr);
        pages->SetCurSel(page);
        RunUntilIdle();
    }
    // The row as a user sees it: scrolled into view first (the list makes rows only for what shows).
    toolkit::SItemPanel* Row(const char* list, int row) {
        auto* lv = dynamic_cast<toolkit::SListView*>(In(panel, list));
        if (lv) lv->EnsureVisible(row);
        // The window belongs to the list and is reused for other rows, so look it up again after
        // the list changes instead of keeping it.
        return lv ? lv->GetItemPanel(row) : nullptr;
    }
    // Uses EXPECT because ASSERT can't be used in a function that returns a value. Null still
    // reaches the caller after the failure is logged with the list, row and control name.
    toolkit::SWindow* RowCtl(const char* list, int row, const char* name) {
        toolkit::SItemPanel* item = Row(list, row);
        toolkit::SWindow* ctl = item ? item->FindChildByName(name) : nullptr;
        EXPECT_NE(ctl, nullptr) << list << "[" << row << "]." << name;
        return ctl;
    }
    std::string RowText(const char* list, int row, const char* name) {
        return toolkit::test::TextUtf8(RowCtl(list, row, name));
    }
    // Texts alone, in the order they were recorded. Tests that care about kind, duration or parent
    // read PopupTip::Shown() themselves.
    static std::vector<std::string> Toasts() {
        std::vector<std::string> texts;
        for (const PopupTip::Record& r : PopupTip::Shown()) texts.push_back(base::WideToUtf8(r.text));
        return texts;
    }
    // Whole seconds, the unit of startTime, read from the same clock that Ms() moves forward.
    // Start times built from it therefore give exact running times.
    static int64_t NowSeconds() { return win::WallMs() / 1000; }

    // The id is derived from the number, so Group(3, ...) has the id "t3". The deleter calls
    // Release instead of delete because the object is reference counted and the panel may hold a
    // reference of its own.
    GroupDataInfo* Group(int seq, int members, std::vector<std::string> photos) {
        auto* g = new GroupDataInfo;
        g->teamId = "t" + std::to_string(seq);
        g->teamSeq = seq;
        g->membersCount = members;
        g->userPhotos = std::move(photos);
        held.emplace_back(g, [](base::RefObj* r) { r->Release(); });
        return g;
    }
    // State 0 gives a row of someone speaking, with a time and a stop button; state 1 gives a
    // request with an allow button. The group number is always "7", and an empty photo leads to no
    // download.
    ViewerSpeechInfo* Speech(const std::string& id, int state, int64_t start, const std::string& photo = "") {
        auto* s = new ViewerSpeechInfo;
        s->viewerId = id;
        s->userName = "Name " + id;
        s->userPhoto = photo;
        s->requestState = state;
        s->startTime = start;
        s->teamId = "team-" + id;
        s->teamSeq = "7";
        held.emplace_back(s, [](base::RefObj* r) { r->Release(); });
        return s;
    }
    // Here the group number is a string, while GroupDataInfo keeps it as an int.
    NotepadOverviewGroupInfo* Note(int seq, const std::string& text) {
        auto* n = new NotepadOverviewGroupInfo;
        n->teamId = "t" + std::to_string(seq);
        n->teamSeq = std::to_string(seq);
        n->pureContent = text;
        held.emplace_back(n, [](base::RefObj* r) { r->Release(); });
        return n;
    }

    // Not owned. Null before Open and again once the panel is destroyed.
    GDCtrlAnchorWnd* panel = nullptr;
    // Grows over the whole test, so later checks count from the commands already recorded, such as
    // 2u after a second command.
    std::vector<Command> commands;
    // Keeps the rows alive until the fixture object is destroyed, which comes after TearDown has
    // closed the panel. Pointers recorded in commands stay readable until then.
    std::vector<std::shared_ptr<base::RefObj>> held;
};

// ---- Number fields ------------------------------------------------------------------------------------------------

TEST_F(GDCtrlAnchorWndTest, NumberFieldsKeepTheirDigitsAndStepWithinTheirLimits) {
    // Each case runs in a fixed order: type, then change the limits, then click. Since the limits
    // come after the typing, a case can hold a number that was allowed when it was typed and is
    // too large afterwards.
    const struct {
        const char* name;
        const char* edit;
        const wchar_t* typed;  // null: nothing typed
        int maxTeams;          // 0: the default limits
        std::vector<const char*> clicks;
        const char* shown;
        // The two cases without a click use -1: there the text alone is checked, because no step
        // has yet turned it into a value within the limits.
        int value;  // -1: not checked
        std::vector<std::string> toasts;
    } cases[] = {
        {"digits before a letter stay", "edit_teamCount", L"12a5", 0, {}, "12", -1, {}},
        {"letters only leave the edit empty; a step lands on the min",
         "edit_memsPerTeam",
         L"abc",
         0,
         {"memsPerTeam_add"},
         "2",
         2,
         {"分组学员需在2-100之间"}},
        {"plus at the max keeps it", "edit_teamCount", L"10", 0, {"teamCount_add"}, "10", 10, {"小组数量需在2-10之间"}},
        {"minus steps down without a toast", "edit_limitTime", nullptr, 0, {"limitTime_sub"}, "14", 14, {}},
        {"a typed value above new limits stays until a step", "edit_teamCount", L"8", 5, {}, "8", -1, {}},
        {"the step clamps it to the new max",
         "edit_teamCount",
         L"8",
         5,
         {"teamCount_add"},
         "5",
         5,
         {"小组数量需在2-5之间"}},
        {"twelve digits saturate, never wrap",
         "edit_memsPerTeam",
         L"999999999999",
         0,
         {"memsPerTeam_sub"},
         "100",
         100,
         {"分组学员需在2-100之间"}},
    };
    // Worked cases: "12a5" becomes "12", as reading stops at the first letter and doesn't go on to
    // "125". The untouched time steps from 15 to 14. Twelve nines must end at the maximum of 100;
    // wrapped to 32 bits they would be -727379969 and clamp to the minimum of 2 instead.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Open(), nullptr);
        if (c.typed) Typed(c.edit, c.typed);
        if (c.maxTeams) panel->SetLimits(c.maxTeams, 50);
        for (const char* click : c.clicks) ClickOn(click);
        EXPECT_EQ(toolkit::test::TextUtf8(Edit(c.edit)), c.shown);
        // The table is built before a panel exists, so it names the edit and the field is picked
        // here. The reference points into the panel and must be used before Close.
        const GDCtrlAnchorWnd::NumberField& field = std::string(c.edit) == "edit_teamCount" ? panel->TeamCount()
                                                    : std::string(c.edit) == "edit_memsPerTeam"
                                                        ? panel->MembersPerTeam()
                                                        : panel->LimitTime();
        if (c.value >= 0) EXPECT_EQ(field.value, c.value);
        EXPECT_EQ(Toasts(), c.toasts);
        for (const PopupTip::Record& r : PopupTip::Shown()) {
            // Limit toasts are warnings shown for one second. In cases that expect no toast this
            // loop has nothing to check.
            EXPECT_EQ(r.kind, PopupTip::kWarning);
            EXPECT_EQ(r.durationMs, 1000);
        }
        // Closing inside the loop gives the next case a new panel with default numbers and limits,
        // so no case depends on the one before.
        panel->Close();
        RunUntilIdle();
        EXPECT_EQ(panel, nullptr);
        PopupTip::ClearShown();
    }
}

TEST_F(GDCtrlAnchorWndTest, OnlyTheUpdateNotificationCountsAsTyping) {
    ASSERT_NE(Open(), nullptr);
    // Text set by the program raises no update: the field keeps its value and a step starts from it.
    Edit("edit_limitTime")->SetWindowText(L"40");
    RunUntilIdle();
    EXPECT_FALSE(panel->LimitTime().dirty);
    // The edit shows 40, but the field still holds its default of 15, so plus gives 16 and not 41.
    ClickOn("limitTime_add");
    EXPECT_EQ(toolkit::test::TextUtf8(Edit("edit_limitTime")), "16");
    // Keys typed into the edit do count.
    Typed("edit_limitTime", L"");
    // Typed key by key, the letter is dropped and "3" remains. The edit was emptied first so that
    // the 3 isn't added to the old digits.
    ASSERT_TRUE(toolkit::test::Type(Edit("edit_limitTime"), L"3x"));
    RunUntilIdle();
    EXPECT_EQ(toolkit::test::TextUtf8(Edit("edit_limitTime")), "3");
    EXPECT_TRUE(panel->LimitTime().dirty);
    // Now the field is dirty, so the step starts from the typed 3 and gives 4.
    ClickOn("limitTime_add");
    EXPECT_EQ(panel->LimitTime().value, 4);
}

// ---- Creation and commands ----------------------------------------------------------------------------------------

TEST_F(GDCtrlAnchorWndTest, CreationChecksMembersFirstAndSendsTheThreeNumbersOnce) {
    ASSERT_NE(Open(), nullptr);
    // Both numbers are below their minimum of 2, yet a single toast about members is expected.
    // That proves the members are checked first and that the check stops at the first error.
    Typed("edit_memsPerTeam", L"1");
    Typed("edit_teamCount", L"0");
    ClickOn("btn_createGroup");
    EXPECT_EQ(Toasts(), (std::vector<std::string>{"分组学员需在2-100之间"}));
    // Focus goes to the field that was refused, so the user can correct it at once.
    EXPECT_EQ(panel->GetFocus(), Edit("edit_memsPerTeam")->GetSwnd());
    EXPECT_TRUE(commands.empty());
    EXPECT_FALSE(panel->Busy());
    EXPECT_FALSE(Visible(panel, "beLoading"));

    PopupTip::ClearShown();
    // Creation refuses a number above the limit and sends nothing, unlike the step buttons, which
    // clamp it to 100.
    Typed("edit_memsPerTeam", L"999999999999");
    ClickOn("btn_createGroup");
    EXPECT_EQ(Toasts(), (std::vector<std::string>{"分组学员需在2-100之间"}));
    EXPECT_TRUE(commands.empty());

    PopupTip::ClearShown();
    Typed("edit_memsPerTeam", L"20");
    Typed("edit_teamCount", L"3");
    Typed("edit_limitTime", L"30");
    ClickOn("btn_createGroup");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].cmd, CmdCreateGroups);
    // Read from the copy made inside the receiver, not through the data pointer.
    EXPECT_EQ(commands[0].param.membersPerTeam, 20);
    EXPECT_EQ(commands[0].param.teamCount, 3);
    EXPECT_EQ(commands[0].param.limitMinutes, 30);
    // Sending the command makes the panel busy and shows the loading layer. This lasts until
    // EndBusy is called; the panel doesn't end it by itself.
    EXPECT_TRUE(panel->Busy());
    EXPECT_TRUE(Visible(panel, "beLoading"));
    EXPECT_TRUE(Toasts().empty());

    // The numbers are still valid, so the busy state is the one reason this click sends nothing.
    // The count stays at one and a toast tells the user to wait.
    ClickOn("btn_createGroup");
    EXPECT_EQ(Toasts(), (std::vector<std::string>{"处理中,请稍后"}));
    EXPECT_EQ(commands.size(), 1u);
    panel->EndBusy();
    EXPECT_FALSE(panel->Busy());
    EXPECT_FALSE(Visible(panel, "beLoading"));
}

TEST_F(GDCtrlAnchorWndTest, StepsSelectPagesAndTheEndButtonsSendWhileNotBusy) {
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Page("tab_step"), 0);
    // The order of the entries matters. Status 0 selects page 1 and status 1 selects page 2, while
    // 2 and -1 leave the current page alone. They are therefore tried on page 0 and again on page
    // 1, where a reset to a fixed page would show.
    const struct {
        int status;
        int page;
    } steps[] = {{2, 0}, {-1, 0}, {0, 1}, {2, 1}, {-1, 1}, {1, 2}, {0, 1}};
    for (const auto& s : steps) {
        panel->SetStep(s.status);
        EXPECT_EQ(Page("tab_step"), s.page) << s.status;
    }
    panel->ShowCloseButtons(false);
    EXPECT_FALSE(In(panel, "btn_closeGroup")->IsVisible());
    EXPECT_FALSE(In(panel, "btn_closeSpeech")->IsVisible());
    panel->ShowCloseButtons(true);
    RunUntilIdle();
    EXPECT_TRUE(Visible(panel, "btn_closeGroup"));

    // The first click sends the command and makes the panel busy; the second adds the toast but no
    // command.
    ClickOn("btn_closeGroup");
    ClickOn("btn_closeGroup");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].cmd, CmdEndDiscussion);
    EXPECT_EQ(Toasts(), (std::vector<std::string>{"处理中,请稍后"}));
    panel->EndBusy();
    panel->SetStep(1);
    RunUntilIdle();
    // This button sits on the speech page, which is why SetStep(1) and an idle run come first.
    // EndBusy was needed too, or the click would just bring the busy toast.
    ClickOn("btn_closeSpeech");
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].cmd, CmdEndSpeech);
    EXPECT_EQ(commands[1].data, nullptr);
    // SetBusy from the manager blocks the buttons as well.
    panel->EndBusy();
    panel->SetBusy();
    ClickOn("btn_closeSpeech");
    EXPECT_EQ(commands.size(), 2u);
}

// ---- Group rows ---------------------------------------------------------------------------------------------------

TEST_F(GDCtrlAnchorWndTest, GroupRowsShowNumberMembersAndOnlyTheirOwnAvatars) {
    ASSERT_NE(Open(), nullptr);
    panel->SetStep(0);
    const std::string a = Picture("avatar_female_30x30.png");
    const std::string b = Picture("avatar_male_30x30.png");
    const std::string c = Picture("avatar_default_30x30.png");
    // Finds the control again on each call, as the row may have been bound to another group since
    // the last one.
    auto avatar = [&](const char* name) {
        return dynamic_cast<toolkit::MyImageMaskWnd*>(RowCtl("group_list", 0, name));
    };
    // Three photos at most are taken from the front of the list, and an empty one uses up no
    // picture. From "", a, b and c, a fills avatar3 and b fills avatar2. The fourth entry, c, is
    // not reached, so avatar1 stays hidden.
    panel->SetGroupList({Group(3, 12, {"", a, b, c})});
    RunUntilIdle();
    EXPECT_EQ(RowText("group_list", 0, "team_seq"), "3组");
    EXPECT_EQ(RowText("group_list", 0, "mems_count"), "(12人)");
    EXPECT_EQ(RowText("group_list", 0, "item_id"), "t3");
    EXPECT_EQ(base::WideToUtf8(avatar("avatar3")->GetImagePath()), a);
    EXPECT_EQ(base::WideToUtf8(avatar("avatar2")->GetImagePath()), b);
    EXPECT_TRUE(avatar("avatar3")->IsVisible());
    EXPECT_FALSE(avatar("avatar1")->IsVisible());

    // The same row window, recycled from a group of three photos to a group of one.
    panel->SetGroupList({Group(1, 5, {a, b, c})});
    RunUntilIdle();
    EXPECT_TRUE(avatar("avatar1")->IsVisible());
    // Binding has to hide the pictures it doesn't fill. Otherwise avatar1 and avatar2 would still
    // show members of the previous group.
    panel->SetGroupList({Group(2, 1, {c})});
    RunUntilIdle();
    EXPECT_EQ(base::WideToUtf8(avatar("avatar3")->GetImagePath()), c);
    EXPECT_TRUE(avatar("avatar3")->IsVisible());
    EXPECT_FALSE(avatar("avatar2")->IsVisible());
    EXPECT_FALSE(avatar("avatar1")->IsVisible());

    // However often the row window was bound, one click sends one command with the row shown.
    ASSERT_TRUE(toolkit::test::Click(RowCtl("group_list", 0, "btn_chat")));
    RunUntilIdle();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].cmd, CmdEnterGroup);
    ASSERT_EQ(panel->Groups().size(), 1u);
    // The command carries the very pointer the panel keeps in its list, not a copy of the row.
    EXPECT_EQ(commands[0].data, panel->Groups()[0]);
    EXPECT_EQ(static_cast<GroupDataInfo*>(commands[0].data)->teamSeq, 2);

    // Each row's button sends its own row.
    panel->EndBusy();
    // The groups differ in their number, so clicking the middle row has to yield 5. The panel had
    // to leave the busy state first, because entering a group sets it.
    panel->SetGroupList({Group(4, 2, {}), Group(5, 2, {}), Group(6, 2, {})});
    RunUntilIdle();
    ASSERT_TRUE(toolkit::test::Click(RowCtl("group_list", 1, "btn_chat")));
    RunUntilIdle();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(static_cast<GroupDataInfo*>(commands[1].data)->teamSeq, 5);
}

// ---- Speech rows --------------------------------------------------------------------------------------------------

TEST_F(GDCtrlAnchorWndTest, SpeakersComeFirstWithTheirTimeRunningOnTheClock) {
    ASSERT_NE(Open(), nullptr);
    panel->SetStep(1);
    const int64_t now = NowSeconds();
    // Given out of order on purpose. The speaker goes first although its start lies between the
    // others, and requests follow with the newest first: 10 seconds ago before 100 seconds ago.
    panel->SetSpeechList({Speech("early", 1, now - 100), Speech("speaker", 0, now - 65), Speech("late", 1, now - 10)});
    RunUntilIdle();
    const char* order[] = {"speaker", "late", "early"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(RowText("viewer_list", i, "item_id"), order[i]);
    auto page = [&](int row) {
        auto* pages = dynamic_cast<toolkit::STabCtrl*>(RowCtl("viewer_list", row, "switch_ctrl"));
        return pages ? pages->GetCurSel() : -1;
    };
    // Each row has its own two pages: 1 holds the running time of a speaker, 0 belongs to a
    // request.
    EXPECT_EQ(page(0), 1);
    EXPECT_EQ(page(1), 0);
    EXPECT_EQ(RowText("viewer_list", 0, "name"), "Name speaker");
    EXPECT_EQ(RowText("viewer_list", 0, "desc"), "来自7组");
    // 65 seconds are one minute and five seconds, with the seconds padded to two digits.
    EXPECT_EQ(RowText("viewer_list", 0, "pass_time"), "1:05");
    Ms(1000);
    EXPECT_EQ(RowText("viewer_list", 0, "pass_time"), "1:06");
    // Advances second by second so that the timer gets each tick. 66 seconds plus 54 make 120,
    // which checks the step from 1:59 to 2:00.
    for (int i = 0; i < 54; ++i) Ms(1000);
    EXPECT_EQ(RowText("viewer_list", 0, "pass_time"), "2:00");
    // A start in the future is written as computed.
    panel->SetSpeechList({Speech("ahead", 0, NowSeconds() + 5)});
    RunUntilIdle();
    EXPECT_EQ(RowText("viewer_list", 0, "pass_time"), "0:-5");
}

TEST_F(GDCtrlAnchorWndTest, ApprovalRunsOnceAtATimeAndToastsItsAnswer) {
    ASSERT_NE(Open(), nullptr);
    panel->SetStep(1);
    std::vector<std::string> approved;
    std::vector<ResultCallback> pending;
    // Keeps the callback instead of answering, so the approval stays open and the test decides
    // when it ends.
    panel->SetOnApproveSpeech([&](std::string team, std::string viewer, std::string seq, ResultCallback done) {
        approved.push_back(team + "|" + viewer + "|" + seq);
        pending.push_back(std::move(done));
    });
    panel->SetSpeechList({Speech("v1", 1, 100)});
    RunUntilIdle();
    ASSERT_TRUE(toolkit::test::Click(RowCtl("viewer_list", 0, "btn_allow")));
    RunUntilIdle();
    EXPECT_EQ(approved, (std::vector<std::string>{"team-v1|v1|7"}));
    // The first approval has not been answered, so this click must not reach the handler and
    // brings the toast instead.
    ASSERT_TRUE(toolkit::test::Click(RowCtl("viewer_list", 0, "btn_allow")));
    RunUntilIdle();
    EXPECT_EQ(approved.size(), 1u);
    ASSERT_EQ(PopupTip::Shown().size(), 1u);
    EXPECT_EQ(base::WideToUtf8(PopupTip::Shown()[0].text), "正在操作中，请稍候再试");
    EXPECT_EQ(PopupTip::Shown()[0].kind, PopupTip::kNormal);
    EXPECT_EQ(PopupTip::Shown()[0].durationMs, 1500);

    // Code 0 gives the success text. With another code the message is shown if there is one, and a
    // general failure text if it is empty.
    const struct {
        int code;
        const char* message;
        const char* toast;
        int kind;
    } answers[] = {{0, "", "审核成功", PopupTip::kNormal},
                   {5, "名额已满", "名额已满", PopupTip::kWarning},
                   {5, "", "审核失败", PopupTip::kWarning}};
    // Each round answers the open approval and clicks again to start the next. The size check at
    // the top of a round thus also proves that the previous answer, good or bad, allowed a new
    // approval. The click of the last round leaves one open for the check after the loop.
    for (const auto& a : answers) {
        SCOPED_TRACE(a.toast);
        PopupTip::ClearShown();
        ASSERT_EQ(pending.size(), 1u);
        // Taken out and cleared before the call, so the request of the next click is alone in the
        // list.
        ResultCallback done = std::move(pending.back());
        pending.clear();
        done(a.code, a.message);
        ASSERT_EQ(PopupTip::Shown().size(), 1u);
        EXPECT_EQ(base::WideToUtf8(PopupTip::Shown()[0].text), a.toast);
        EXPECT_EQ(PopupTip::Shown()[0].kind, a.kind);
        // The toast has no parent window, so it isn't tied to the panel.
        EXPECT_EQ(PopupTip::Shown()[0].parent, nullptr);
        ASSERT_TRUE(toolkit::test::Click(RowCtl("viewer_list", 0, "btn_allow")));
        RunUntilIdle();
    }
    // The answer of a row no longer listed is still toasted.
    PopupTip::ClearShown();
    panel->SetSpeechList({});
    RunUntilIdle();
    pending.back()(0, "");
    EXPECT_EQ(Toasts(), (std::vector<std::string>{"审核成功"}));
}

TEST_F(GDCtrlAnchorWndTest, StoppingASpeakerAsksFirstAndSendsOnlyOnYes) {
    // Has to be installed before a message box opens: the box runs its own modal loop, and the
    // click doesn't return until a script step has answered it.
    auto script = uitest::ModalScript::Install();
    ASSERT_NE(Open(), nullptr);
    panel->SetStep(1);
    std::vector<std::string> stopped;
    ResultCallback pending;
    panel->SetOnStopSpeech([&](std::string viewer, ResultCallback done) {
        stopped.push_back(viewer);
        pending = std::move(done);
    });
    panel->SetSpeechList({Speech("v1", 0, NowSeconds())});
    RunUntilIdle();
    std::vector<std::string> boxes;
    // Queues one answer for the next box. The button is captured by value because the step runs
    // after this lambda has returned, when its parameter is gone.
    auto answer = [&](int button) {
        script->Then([&, button] {
            auto* box = dynamic_cast<MyMsgBox*>(toolkit::test::InnermostModal());
            ASSERT_NE(box, nullptr);
            boxes.push_back(base::WideToUtf8(box->GetContent()) + "|" + base::WideToUtf8(box->GetTitle()));
            box->OnBtnClick(button);
        });
    };
    // Button 2 declines and button 1 confirms. The answer must be queued before the click that
    // opens the box.
    answer(2);
    ASSERT_TRUE(toolkit::test::Click(RowCtl("viewer_list", 0, "btn_stop")));
    RunUntilIdle();
    EXPECT_EQ(boxes, (std::vector<std::string>{"确定结束语音连麦？|小组发言"}));
    EXPECT_TRUE(stopped.empty());

    answer(1);
    ASSERT_TRUE(toolkit::test::Click(RowCtl("viewer_list", 0, "btn_stop")));
    RunUntilIdle();
    EXPECT_EQ(stopped, (std::vector<std::string>{"v1"}));
    // While the stop runs a second click only says so, without asking.
    ASSERT_TRUE(toolkit::test::Click(RowCtl("viewer_list", 0, "btn_stop")));
    RunUntilIdle();
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(Toasts(), (std::vector<std::string>{"正在操作中，请稍候再试"}));
    PopupTip::ClearShown();
    // An error code with an empty message falls back to the general failure text, as approval
    // does.
    pending(3, "");
    EXPECT_EQ(Toasts(), (std::vector<std::string>{"结束失败"}));
    // Confirms that both queued answers were used, so each of the two boxes really did open.
    EXPECT_EQ(script->StepsLeft(), 0u);
}

TEST_F(GDCtrlAnchorWndTest, ARecycledRowWindowShowsOnlyItsCurrentRowWhenAnOldAvatarArrivesLate) {
    ASSERT_NE(Open(), nullptr);
    panel->SetStep(1);
    std::vector<std::pair<std::string, std::function<void(bool, std::string)>>> downloads;
    // Holds the answers back so that the test can deliver them late and after the row has changed.
    panel->SetOnDownloadAvatar([&](const std::string& url, std::function<void(bool, std::string)> done) {
        downloads.emplace_back(url, std::move(done));
    });
    auto avatar = [&] { return dynamic_cast<toolkit::MyImageMaskWnd*>(RowCtl("viewer_list", 0, "avatar")); };
    panel->SetSpeechList({Speech("old", 0, NowSeconds() - 30, "http://photos/old")});
    RunUntilIdle();
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_TRUE(RowCtl("viewer_list", 0, "group_loading")->IsVisible());
    // Kept just to compare the address below. Without the same window being reused, the test would
    // prove nothing about recycling.
    toolkit::SItemPanel* window = Row("viewer_list", 0);

    // The new row has no photo and is a request, so it differs from the old one in picture, page
    // and time. Anything left over from the old speaker would be seen.
    panel->SetSpeechList({Speech("new", 1, NowSeconds())});
    RunUntilIdle();
    ASSERT_EQ(Row("viewer_list", 0), window) << "the list recycles its row window";
    // The answer to the old row's download arrives once its window belongs to another row. The
    // second that follows also gives the speech timer a chance to write into it.
    downloads[0].second(true, Picture("avatar_female_30x30.png"));
    Ms(1000);
    EXPECT_EQ(RowText("viewer_list", 0, "item_id"), "new");
    EXPECT_EQ(RowText("viewer_list", 0, "name"), "Name new");
    EXPECT_TRUE(avatar()->GetImagePath().empty());
    auto* pages = dynamic_cast<toolkit::STabCtrl*>(RowCtl("viewer_list", 0, "switch_ctrl"));
    EXPECT_EQ(pages->GetCurSel(), 0);

    // The current row's own late avatar paints; a failed one leaves the animation over the default picture.
    panel->SetSpeechList({Speech("a", 0, NowSeconds(), "http://photos/a"), Speech("b", 1, 0, "http://photos/b")});
    RunUntilIdle();
    ASSERT_EQ(downloads.size(), 3u);
    downloads[1].second(true, Picture("avatar_male_30x30.png"));
    downloads[2].second(false, "");
    EXPECT_EQ(base::WideToUtf8(avatar()->GetImagePath()), Picture("avatar_male_30x30.png"));
    EXPECT_FALSE(RowCtl("viewer_list", 0, "group_loading")->IsVisible());
    EXPECT_TRUE(RowCtl("viewer_list", 1, "group_loading")->IsVisible());
}

// ---- Previews -----------------------------------------------------------------------------------------------------

TEST_F(GDCtrlAnchorWndTest, PreviewsCutLongNotesColourTheirCoversAndOpenTheGroupsNotes) {
    ASSERT_NE(Open(), nullptr);
    panel->SetStep(0);
    std::string fifty(50, 'x');
    std::string emoji;
    for (int i = 0; i < 25; ++i) emoji += "\xF0\x9F\x98\x80";  // 50 UTF-16 units in 25 pairs
    // The limit is 50 UTF-16 units. Fifty letters stay whole; 51 are cut to 47 plus three dots.
    // The emoji note also has 51 units, but a cut at 47 would split the 24th pair, so it falls
    // back to 46 units, which are 23 emoji.
    std::vector<NotepadOverviewGroupInfo*> notes = {Note(1, fifty), Note(2, fifty + "y"), Note(3, emoji + "z")};
    // Brings the list to fourteen notes, so the last one, in row 13, can be checked for its number
    // and cover colour.
    for (int seq = 4; seq <= 14; ++seq) notes.push_back(Note(seq, "note " + std::to_string(seq)));
    panel->SetNotepadPreviews(notes);
    // Brings up the page with the note list first, as rows are made just for what shows.
    SelectTab("discuss_note", 1);
    EXPECT_EQ(RowText("lv_notepad_list_preview2", 0, "txt_overview"), fifty);
    EXPECT_EQ(RowText("lv_notepad_list_preview2", 1, "txt_overview"), std::string(47, 'x') + "...");
    std::string cutEmoji;
    for (int i = 0; i < 23; ++i) cutEmoji += "\xF0\x9F\x98\x80";
    EXPECT_EQ(RowText("lv_notepad_list_preview2", 2, "txt_overview"), cutEmoji + "...");
    EXPECT_EQ(RowText("lv_notepad_list_preview2", 13, "default_cover"), "14组");
    // The expected colours are parsed by the same attribute code as the covers, so the test
    // needn't know how a colour is laid out in memory.
    toolkit::SWindow probe;
    probe.SetAttributeUtf8("colorBkgnd", "#7F8ED0");
    EXPECT_EQ(RowCtl("lv_notepad_list_preview2", 13, "default_cover")->GetStyle().crBg, probe.GetStyle().crBg);
    probe.SetAttributeUtf8("colorBkgnd", "#49728D");
    EXPECT_EQ(RowCtl("lv_notepad_list_preview2", 0, "default_cover")->GetStyle().crBg, probe.GetStyle().crBg);
    // The speech page's list shows the same rows.
    for (int i : {0, 1, 13}) {
        EXPECT_EQ(RowText("lv_notepad_list_preview3", i, "txt_overview"),
                  RowText("lv_notepad_list_preview2", i, "txt_overview"));
    }

    auto* manager = dynamic_cast<FakeGroupManager*>(Get<IGroupManager>());
    ASSERT_NE(manager, nullptr);
    // Drops calls recorded earlier, so the comparison below sees just what the click causes.
    manager->calls.clear();
    ASSERT_TRUE(toolkit::test::Click(RowCtl("lv_notepad_list_preview2", 1, "show_detail")));
    RunUntilIdle();
    // Row 1 holds the second note, so its group id "t2" and number 2 are expected, and the list
    // opens read-only.
    EXPECT_EQ(manager->calls, (std::vector<std::string>{"OpenNotepadListWnd t2 2 read-only"}));
}

// ---- Lifecycle and drawing ----------------------------------------------------------------------------------------

TEST_F(GDCtrlAnchorWndTest, CloseActivatesTheOwnerStopsTheTimerAndFreesThePanel) {
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(panel->SpeechTimerRuns());
    EXPECT_EQ(panel->GetOwner(), wnd->GetHwnd());
    panel->SetSpeechList({Speech("v1", 0, NowSeconds(), "http://photos/v1")});
    int destroyed = 0;
    // Added beside the fixture's own handler; both run. The counter is a local variable, so the
    // panel has to be destroyed before this test ends, which the idle run after Close ensures.
    panel->destroyHandlers += [&] { ++destroyed; };
    panel->Close();
    RunUntilIdle();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(panel, nullptr);
    // The registry must forget the closed panel, or the next GetOrCreate could hand out a freed
    // window.
    EXPECT_EQ(Registry()->FindWnd(IWndManager::KeyOf<GDCtrlAnchorWnd>()), nullptr);
    EXPECT_EQ(win::GetActiveWindow(), wnd->GetHwnd());
    Ms(3000);  // no speech timer fires into the freed panel
}

TEST_F(GDCtrlAnchorWndTest, EveryPageRendersAtThePanelsSize) {
    ASSERT_NE(Open(), nullptr);
    panel->SetGroupList({Group(1, 4, {Picture("avatar_female_30x30.png")})});
    panel->SetSpeechList({Speech("v1", 0, NowSeconds() - 5)});
    panel->SetNotepadPreviews({Note(1, "第一组的记录")});
    // Status -1 comes first because it keeps the current page, which on a new panel is page 0. The
    // three rounds therefore draw pages 0, 1 and 2, matching the numbers in the file names.
    for (int status : {-1, 0, 1}) {
        panel->SetStep(status);
        RunUntilIdle();
        std::shared_ptr<toolkit::IBitmap> shot = panel->Render();
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(shot->Size(), toolkit::CSize(370, 372));
        const std::string file = "group_discuss_" + std::to_string(status + 1) + ".png";
        EXPECT_TRUE(panel->RenderToPng((std::filesystem::path(::testing::TempDir()) / file).string()));
        // One pixel near the middle of the bottom edge stands for the background. More than 300
        // pixels of ink against it show that the page isn't blank, without tying the test to an
        // exact picture.
        const toolkit::COLORREF paper = uitest::PixelAt(*shot, toolkit::CPoint(185, 360));
        EXPECT_GT(uitest::InkIn(*shot, toolkit::CRect(0, 0, 370, 372), paper), 300);
    }
}

}  // namespace
