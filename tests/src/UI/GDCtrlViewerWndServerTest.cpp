// The viewer's group-control panel over the main window fixture: which rows the speech list and the own record give,
// in which order and on which pages, the own row's application and stop with their questions and answers, the note
// previews and their late or failed answers, closing twice, and its drawing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Manager/IWndManager.h"
#include "Service/GroupDiscuss/NotepadOverviewGroupInfo.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "UI/GDCtrlViewerWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "base/TextConv.h"
#include "src/Service/Doubles/FakeRoomManagers.h"
#include "src/UI/ModalScript.h"
#include "src/UI/RoomWndsFixture.h"
#include "src/UI/UiTestEnv.h"
#include "support/SourcePaths.h"
#include "toolkit/SListView.h"
#include "toolkit/SRenderTarget.h"
#include "toolkit/SStockControls.h"
#include "win/Clock.h"
#include "win/WindowState.h"

namespace {

using toolkit::test::RunUntilIdle;

// One speech record as the test tables write it; Info turns it into a ViewerSpeechInfo with
// `state` as its requestState. In the tables a speaker has 0, a request 1, and an own record that
// only names the user has -1.
struct Rec {
    const char* id;
    int state;
    // Zero stands for no start time, not for "now": Info then stores 0. A negative value puts the
    // start in the future.
    int64_t ago;  // seconds before now that the speech started
};

// Holds one panel, the records handed to it and the questions it asked. A test opens the panel
// first, sets its callbacks, then gives it members, since SetMembers works on the open panel.
class GDCtrlViewerWndTest : public roomwndtest::RoomWndsTest {
protected:
    void SetUp() override {
        RoomWndsTest::SetUp();
        // The shown tips are kept statically, so those of an earlier test would otherwise be
        // counted in this one.
        PopupTip::ClearShown();
    }
    void TearDown() override {
        // The panel was opened over the main window, so it goes before the base fixture takes that
        // down. It is null here when the test closed it itself.
        if (panel) panel->Close();
        RunUntilIdle();
        uitest::ModalScript::Uninstall();
        PopupTip::ClearShown();
        RoomWndsTest::TearDown();
    }
    // Gets the panel through the registry, as the tests later look it up there, and returns null
    // after a recorded failure. Callers therefore assert on the result before using `panel`.
    GDCtrlViewerWnd* Open() {
        panel = IWndManager::GetOrCreate<GDCtrlViewerWnd>(Registry(), wnd->GetHwnd());
        EXPECT_NE(panel, nullptr);
        if (!panel) return nullptr;
        // Close runs this handler, so `panel` is null right afterwards. A test that needs the
        // window beyond that point keeps its own copy of the pointer.
        panel->destroyHandlers += [this] { panel = nullptr; };
        panel->Show();
        RunUntilIdle();
        return panel;
    }
    static int64_t NowSeconds() { return win::WallMs() / 1000; }
    // Builds a record whose name and team follow from the test data: id "a" gives the name "Name
    // a" and team 3. The fixture keeps the creation reference in `held`, so callers use the
    // pointer without releasing it.
    ViewerSpeechInfo* Info(const Rec& r) {
        auto* s = new ViewerSpeechInfo;
        s->viewerId = r.id;
        s->userName = std::string("Name ") + r.id;
        s->requestState = r.state;
        // With `ago` 65 the start is 65 whole seconds before the present one; with -5 it is 5
        // seconds ahead.
        s->startTime = r.ago == 0 ? 0 : NowSeconds() - r.ago;
        s->teamId = "t3";
        s->teamSeq = "3";
        // The deleter calls Release instead of delete, because the object is reference counted and
        // other holders may still have it. The reference lasts until the fixture object itself is
        // destroyed, after TearDown.
        held.emplace_back(s, [](base::RefObj* o) { o->Release(); });
        return s;
    }
    // Replaces the whole list. Without an own record the panel gets null, and idle work runs
    // before the rows are read.
    void SetMembers(const std::vector<Rec>& list, std::optional<Rec> own) {
        std::vector<ViewerSpeechInfo*> infos;
        for (const Rec& r : list) infos.push_back(Info(r));
        panel->SetMemberList(infos, own ? Info(*own) : nullptr);
        RunUntilIdle();
    }
    // Finds a control inside one row. A wrong list name, a row without an item panel and an
    // unknown control all end in null with one recorded failure that names the place, and the test
    // goes on.
    toolkit::SWindow* RowCtl(const char* list, int row, const char* name) {
        auto* lv = dynamic_cast<toolkit::SListView*>(In(panel, list));
        toolkit::SItemPanel* item = lv ? lv->GetItemPanel(row) : nullptr;
        toolkit::SWindow* ctl = item ? item->FindChildByName(name) : nullptr;
        EXPECT_NE(ctl, nullptr) << list << "[" << row << "]." << name;
        return ctl;
    }
    // The page of a row's tab control, or -1 when the control is not one, which equals no expected
    // page.
    int RowPage(int row, const char* tab) {
        auto* pages = dynamic_cast<toolkit::STabCtrl*>(RowCtl("viewer_list", row, tab));
        return pages ? pages->GetCurSel() : -1;
    }
    // The text `name` on the shown page of the row's "self_ctrl".
    std::string Shown(int row, const char* name) {
        auto* pages = dynamic_cast<toolkit::STabCtrl*>(RowCtl("viewer_list", row, "self_ctrl"));
        // The search starts at the selected page, so a text of the same name on the hidden page
        // cannot be taken for the shown one.
        toolkit::SWindow* page = pages ? pages->GetItem(pages->GetCurSel()) : nullptr;
        return page ? toolkit::test::TextUtf8(page->FindChildByName(name)) : "";
    }
    static std::vector<std::string> Toasts() {
        std::vector<std::string> texts;
        for (const PopupTip::Record& r : PopupTip::Shown()) texts.push_back(base::WideToUtf8(r.text));
        return texts;
    }
    // Answers the next question with `button`, keeping its content and title.
    void Answer(const std::shared_ptr<uitest::ModalScript>& script, int button) {
        // The step runs once a question is up, so Answer has to be called before the click that
        // raises it. The texts are read before the button is pressed, while the box is surely
        // still open.
        script->Then([this, button] {
            auto* box = dynamic_cast<MyMsgBox*>(toolkit::test::InnermostModal());
            ASSERT_NE(box, nullptr);
            boxes.push_back(base::WideToUtf8(box->GetContent()) + "|" + base::WideToUtf8(box->GetTitle()));
            box->OnBtnClick(button);
        });
    }

    // Not owned by the fixture; the destroy handler set in Open clears it.
    GDCtrlViewerWnd* panel = nullptr;
    std::vector<std::shared_ptr<base::RefObj>> held;
    // One entry for each answered question, as "content|title", in the order they were asked.
    std::vector<std::string> boxes;
};

TEST_F(GDCtrlViewerWndTest, TheRowsAreTheSpeakersAndTheOwnRowInTheirOrder) {
    ASSERT_NE(Open(), nullptr);
    const struct {
        const char* name;
        std::vector<Rec> list;
        // In this table the own record only says who the user is. The page shown follows the
        // list's entry of the same id: "me" with state 1 gives page 1, with state 0 page 2, and no
        // entry page 0.
        std::optional<Rec> own;
        std::vector<std::string> ids;  // in list order
        // Expected "state_ctrl" page of each row, parallel to `ids`: 2 for a speaker, 1 for the
        // waiting user, 0 for the user doing neither.
        std::vector<int> statePages;
        int ownRows;
    } cases[] = {
        {"no own record: only the speakers",
         {{"a", 0, 10}, {"b", 1, 0}, {"c", 0, 20}},
         std::nullopt,
         {"a", "c"},
         {2, 2},
         0},
        {"the user speaking: once, on top", {{"a", 0, 50}, {"me", 0, 10}}, Rec{"me", -1, 0}, {"me", "a"}, {2, 2}, 1},
        {"the user waiting; other requests hidden",
         {{"b", 1, 0}, {"me", 1, 0}, {"a", 0, 5}},
         Rec{"me", -1, 0},
         {"me", "a"},
         {1, 2},
         1},
        {"an own record absent from the list adds his row", {{"a", 0, 5}}, Rec{"me", -1, 0}, {"me", "a"}, {0, 2}, 1},
        {"later speakers above earlier ones",
         {{"early", 0, 300}, {"late", 0, 30}, {"mid", 0, 100}},
         std::nullopt,
         {"late", "mid", "early"},
         {2, 2, 2},
         0},
    };
    // One panel goes through all cases without being closed, so each list also has to replace the
    // rows of the case before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetMembers(c.list, c.own);
        std::vector<std::string> ids;
        int ownRows = 0;
        for (const auto* m : panel->Members()) {
            ids.push_back(m->viewerId);
            // The flag adds 0 or 1, so a user listed both from the speakers and from his own
            // record would show up as 2.
            ownRows += m->isSelf;
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(ownRows, c.ownRows);
        for (size_t i = 0; i < ids.size(); ++i) {
            const int row = static_cast<int>(i);
            EXPECT_EQ(toolkit::test::TextUtf8(RowCtl("viewer_list", row, "item_id")), ids[i]);
            EXPECT_EQ(RowPage(row, "state_ctrl"), c.statePages[i]) << ids[i];
            // Only the own row has page 1 of "self_ctrl" and a visible stop button; the other rows
            // show page 0 and no button.
            const bool self = panel->Members()[i]->isSelf;
            EXPECT_EQ(RowPage(row, "self_ctrl"), self ? 1 : 0);
            EXPECT_EQ(RowCtl("viewer_list", row, "btn_stop")->IsVisible(), self);
            EXPECT_EQ(Shown(row, "name"), "Name " + ids[i]);
            EXPECT_EQ(Shown(row, "desc"), "来自3组");
        }
    }
}

TEST_F(GDCtrlViewerWndTest, SpeechTimesRunOnTheClockAndAFutureStartIsWrittenAsComputed) {
    ASSERT_NE(Open(), nullptr);
    // The own row stands on top, so the speaker is row 1. His 65 seconds are written as 1:05.
    SetMembers({{"a", 0, 65}}, Rec{"me", -1, 0});
    EXPECT_EQ(toolkit::test::TextUtf8(RowCtl("viewer_list", 1, "pass_time")), "1:05");
    // The list is not set again here, so the new text can only come from the panel's own clock.
    Ms(1000);
    EXPECT_EQ(toolkit::test::TextUtf8(RowCtl("viewer_list", 1, "pass_time")), "1:06");
    SetMembers({{"a", 0, -5}}, std::nullopt);
    // Division in C++ truncates toward zero: -5 / 60 is 0 and -5 % 60 is -5, which gives "0:-5".
    EXPECT_EQ(toolkit::test::TextUtf8(RowCtl("viewer_list", 0, "pass_time")), "0:-5");
}

TEST_F(GDCtrlViewerWndTest, ApplyingAndStoppingAskFirstAndToastOnlyWhileTheRowIsShown) {
    auto script = uitest::ModalScript::Install();
    ASSERT_NE(Open(), nullptr);
    // The callbacks are stored instead of being answered at once, so the test can click again or
    // change the list while an answer is still due.
    std::vector<ResultCallback> applied;
    std::vector<std::string> stopped;
    std::vector<ResultCallback> stops;
    panel->SetOnApplySpeech([&](ResultCallback done) { applied.push_back(std::move(done)); });
    panel->SetOnStopSpeech([&](std::string id, ResultCallback done) {
        stopped.push_back(id);
        stops.push_back(std::move(done));
    });
    // An empty list with an own record leaves a single row, his own, on the page with the request
    // button.
    SetMembers({}, Rec{"me", -1, 0});
    // Button 2 declines: the question is asked, but no application goes out.
    Answer(script, 2);
    ASSERT_TRUE(toolkit::test::Click(RowCtl("viewer_list", 0, "btn_request")));
    RunUntilIdle();
    EXPECT_EQ(boxes, (std::vector<std::string>{"确定申请上台代表小组发言吗？|小组发言"}));
    EXPECT_TRUE(applied.empty());

    Answer(script, 1);
    ASSERT_TRUE(toolkit::test::Click(RowCtl("viewer_list", 0, "btn_request")));
    RunUntilIdle();
    ASSERT_EQ(applied.size(), 1u);
    // The first application is still unanswered. This click gets no scripted answer because it
    // must not ask again; it only toasts that an operation is running.
    ASSERT_TRUE(toolkit::test::Click(RowCtl("viewer_list", 0, "btn_request")));
    RunUntilIdle();
    EXPECT_EQ(applied.size(), 1u);
    EXPECT_EQ(Toasts(), (std::vector<std::string>{"正在操作中，请稍候再试"}));
    PopupTip::ClearShown();
    // With a nonzero code the toast is the message that came with the answer.
    applied[0](7, "不在发言阶段");
    EXPECT_EQ(Toasts(), (std::vector<std::string>{"不在发言阶段"}));
    EXPECT_EQ(PopupTip::Shown()[0].kind, PopupTip::kWarning);
    EXPECT_EQ(PopupTip::Shown()[0].durationMs, 1500);
    EXPECT_EQ(PopupTip::Shown()[0].parent, nullptr);
    EXPECT_EQ(RowPage(0, "state_ctrl"), 0);  // the row changes only with a new list

    // The user speaks: "结束" asks, then stops his own speech; the answer toasts while the row is shown.
    PopupTip::ClearShown();
    // Only this new list, with "me" among the speakers, turns the own row into a speaking one.
    SetMembers({{"me", 0, 3}}, Rec{"me", -1, 0});
    Answer(script, 2);
    ASSERT_TRUE(toolkit::test::Click(RowCtl("viewer_list", 0, "btn_stop")));
    RunUntilIdle();
    EXPECT_TRUE(stopped.empty());
    Answer(script, 1);
    ASSERT_TRUE(toolkit::test::Click(RowCtl("viewer_list", 0, "btn_stop")));
    RunUntilIdle();
    EXPECT_EQ(stopped, (std::vector<std::string>{"me"}));
    EXPECT_EQ(boxes.back(), "确定结束语音连麦？|小组发言");
    // Success carries no message here, so the toast is the panel's own text.
    stops[0](0, "");
    EXPECT_EQ(Toasts(), (std::vector<std::string>{"结束成功"}));

    // An answer for a row no longer shown is not toasted.
    PopupTip::ClearShown();
    Answer(script, 1);
    ASSERT_TRUE(toolkit::test::Click(RowCtl("viewer_list", 0, "btn_stop")));
    RunUntilIdle();
    ASSERT_EQ(stops.size(), 2u);
    // The row disappears between the request and its answer, which is what the toast depends on.
    SetMembers({}, std::nullopt);
    stops[1](3, "");
    EXPECT_TRUE(Toasts().empty());
    // All five scripted answers were used, so each expected question really came up.
    EXPECT_EQ(script->StepsLeft(), 0u);
}

TEST_F(GDCtrlViewerWndTest, PreviewsFillOnceAnsweredAndLateOrFailedAnswersChangeNothing) {
    ASSERT_NE(Open(), nullptr);
    // The animation already shows before the first load is asked for.
    EXPECT_TRUE(Visible(panel, "notepad_loading"));
    GDCtrlViewerWnd::NotePreviewsCallback failed;
    panel->LoadNotepadPreviews([&](GDCtrlViewerWnd::NotePreviewsCallback done) { failed = std::move(done); });
    ASSERT_TRUE(failed);
    failed(5, "down", {});
    // A failed answer leaves the animation on, so a later load can still finish it.
    EXPECT_TRUE(In(panel, "notepad_loading")->IsVisible());

    // An empty answer hides the animation and leaves the list empty.
    panel->LoadNotepadPreviews([](GDCtrlViewerWnd::NotePreviewsCallback done) { done(0, "", {}); });
    EXPECT_FALSE(In(panel, "notepad_loading")->IsVisible());
    EXPECT_TRUE(panel->Previews().empty());

    auto* note = new NotepadOverviewGroupInfo;
    note->teamId = "t4";
    note->teamSeq = "4";
    // The 51 characters appear as 47 and three dots, 50 in all.
    note->pureContent = std::string(51, 'n');
    held.emplace_back(note, [](base::RefObj* o) { o->Release(); });
    panel->LoadNotepadPreviews([&](GDCtrlViewerWnd::NotePreviewsCallback done) { done(0, "", {note}); });
    auto* tabs = dynamic_cast<toolkit::STabCtrl*>(In(panel, "tab_switch"));
    // The rows are read only after their tab is selected and idle work has run.
    tabs->SetCurSel(1);
    RunUntilIdle();
    EXPECT_EQ(toolkit::test::TextUtf8(RowCtl("lv_notepad_list_preview", 0, "txt_overview")),
              std::string(47, 'n') + "...");
    EXPECT_EQ(toolkit::test::TextUtf8(RowCtl("lv_notepad_list_preview", 0, "default_cover")), "4组");
    auto* manager = dynamic_cast<FakeGroupManager*>(Get<IGroupManager>());
    ASSERT_NE(manager, nullptr);
    // Drops what the manager recorded earlier, so the comparison below sees this click alone.
    manager->calls.clear();
    ASSERT_TRUE(toolkit::test::Click(RowCtl("lv_notepad_list_preview", 0, "show_detail")));
    RunUntilIdle();
    EXPECT_EQ(manager->calls, (std::vector<std::string>{"OpenNotepadListWnd t4 4 read-only"}));

    // An answer after Close finds the panel gone; a second Close does nothing.
    GDCtrlViewerWnd::NotePreviewsCallback late;
    panel->LoadNotepadPreviews([&](GDCtrlViewerWnd::NotePreviewsCallback done) { late = std::move(done); });
    int destroyed = 0;
    panel->destroyHandlers += [&] { ++destroyed; };
    // Close clears `panel` through the handler from Open, so the call goes through a copy.
    GDCtrlViewerWnd* closing = panel;
    closing->Close();
    EXPECT_EQ(panel, nullptr);
    RunUntilIdle();
    // The window is gone by now. The answer must neither reach it nor run the destroy handlers
    // again, hence the count of one.
    late(0, "", {note});
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(Registry()->FindWnd(IWndManager::KeyOf<GDCtrlViewerWnd>()), nullptr);
}

TEST_F(GDCtrlViewerWndTest, CloseTwiceDoesNothingTheSecondTimeAndLateAnswersFindNoRow) {
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(panel->SpeechTimerRuns());
    // Held back so that the download answers only after the panel has closed.
    std::vector<std::function<void(bool, std::string)>> avatars;
    panel->SetOnDownloadAvatar(
        [&](const std::string&, std::function<void(bool, std::string)> done) { avatars.push_back(std::move(done)); });
    ResultCallback apply;
    panel->SetOnApplySpeech([&](ResultCallback done) { apply = std::move(done); });
    auto script = uitest::ModalScript::Install();
    Rec own{"me", -1, 0};
    ViewerSpeechInfo* info = Info(own);
    // SetMembers has no way to give a photo, so the record is completed here and handed over
    // directly.
    info->userPhoto = "http://photos/me";
    panel->SetMemberList({}, info);
    RunUntilIdle();
    ASSERT_EQ(avatars.size(), 1u);
    Answer(script, 1);
    ASSERT_TRUE(toolkit::test::Click(RowCtl("viewer_list", 0, "btn_request")));
    RunUntilIdle();
    ASSERT_TRUE(apply);

    int destroyed = 0;
    // The handler from Open was added first and has cleared `panel` by the time the next one runs,
    // so that one needs its own pointer.
    GDCtrlViewerWnd* closing = panel;
    // A second Close while the first one runs (as a listener of the destroyed event may call it) does nothing.
    panel->destroyHandlers += [&destroyed, closing] {
        ++destroyed;
        closing->Close();
    };
    closing->Close();
    RunUntilIdle();
    EXPECT_EQ(destroyed, 1);
    // The rows outlive the panel until their answers: no toast, no painting, nothing freed twice.
    avatars[0](true, vktest::SourceRoot() + "/resources/soui/image/avatar_female_30x30.png");
    apply(0, "");
    EXPECT_TRUE(Toasts().empty());
    // Leaves two seconds in which a speech timer still running after the close would tick.
    Ms(2000);
}

TEST_F(GDCtrlViewerWndTest, TheSelectedTabsTitleIsDrawnRedAndTheOtherGrey) {
    ASSERT_NE(Open(), nullptr);
    auto* tabs = dynamic_cast<toolkit::STabCtrl*>(In(panel, "tab_switch"));
    ASSERT_NE(tabs, nullptr);
    // The colour each tab title was drawn in, by title.
    auto drawn = [&] {
        // The log is static, so records of earlier drawing are dropped and logging covers this one
        // Render.
        toolkit::SRenderTarget::ClearTextLog();
        toolkit::SRenderTarget::SetTextLogging(true);
        std::shared_ptr<toolkit::IBitmap> shot = panel->Render();
        toolkit::SRenderTarget::SetTextLogging(false);
        std::map<std::string, toolkit::COLORREF> colours;
        for (const toolkit::TextDrawRecord& r : toolkit::SRenderTarget::TextLog()) {
            // A drawn text belongs to a tab when its rectangle equals that tab's exactly; other
            // texts of the panel are skipped.
            for (int i = 0; i < tabs->GetItemCount(); ++i)
                if (r.rect == tabs->GetTabRect(i)) colours[base::WideToUtf8(r.text)] = r.color;
        }
        return colours;
    };
    const toolkit::COLORREF red = toolkit::RGBA(0xf5, 0x58, 0x48, 0xFF);
    const toolkit::COLORREF grey = toolkit::RGBA(0x66, 0x66, 0x66, 0xFF);
    using Colours = std::map<std::string, toolkit::COLORREF>;
    // Comparing whole maps also checks that both titles were drawn and nothing else matched a tab.
    EXPECT_EQ(drawn(), (Colours{{"小组发言", red}, {"记事本", grey}}));
    ASSERT_TRUE(toolkit::test::ClickAt(panel, tabs->GetTabRect(1).CenterPoint()));
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_EQ(drawn(), (Colours{{"小组发言", grey}, {"记事本", red}}));
}

TEST_F(GDCtrlViewerWndTest, ARecycledRowWhoseNewMemberHasNoPhotoShowsTheDefaultPicture) {
    ASSERT_NE(Open(), nullptr);
    // The avatar's pixels as the panel draws them.
    auto avatar = [&] {
        toolkit::SWindow* ctl = RowCtl("viewer_list", 0, "avatar");
        std::shared_ptr<toolkit::IBitmap> shot = panel->Render();
        std::vector<toolkit::COLORREF> pixels;
        if (!ctl || !shot) return pixels;
        // The control's rectangle is used directly as bitmap coordinates, since Render draws the
        // whole panel.
        const toolkit::CRect rc = ctl->GetWindowRect();
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) pixels.push_back(uitest::PixelAt(*shot, toolkit::CPoint(x, y)));
        return pixels;
    };
    // Photos download at once, to the program's own picture.
    panel->SetOnDownloadAvatar([](const std::string&, std::function<void(bool, std::string)> done) {
        // Answered inside the call, so the picture is there by the next Render.
        done(true, vktest::SourceRoot() + "/resources/soui/image/avatar_female_30x30.png");
    });
    SetMembers({{"a", 0, 30}}, std::nullopt);
    const std::vector<toolkit::COLORREF> byDefault = avatar();
    // Two empty pixel lists would compare equal and prove nothing.
    ASSERT_FALSE(byDefault.empty());
    // A member with a photo in the same row window: his picture.
    std::vector<ViewerSpeechInfo*> withPhoto{Info({"b", 0, 20})};
    withPhoto[0]->userPhoto = "https://photos.example/b.png";
    panel->SetMemberList(withPhoto, nullptr);
    RunUntilIdle();
    EXPECT_NE(avatar(), byDefault);
    // The row window again for one without a photo: the default picture, not the last member's.
    SetMembers({{"c", 0, 10}}, std::nullopt);
    EXPECT_EQ(avatar(), byDefault);
}

TEST_F(GDCtrlViewerWndTest, ShowCentresThePanelAgainAndTheLayoutRenders) {
    ASSERT_NE(Open(), nullptr);
    win::RECT rc{};
    win::GetWindowRect(panel->GetHwnd(), &rc);
    // Moves the window to 5,5 and keeps its size, so only the second Show can bring the first
    // position back.
    win::SetWindowPos(panel->GetHwnd(), nullptr, 5, 5, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
    panel->Show();
    win::RECT again{};
    win::GetWindowRect(panel->GetHwnd(), &again);
    EXPECT_EQ(again.left, rc.left);
    EXPECT_EQ(again.top, rc.top);

    // An own record that is itself waiting, without an entry in the list.
    SetMembers({{"a", 0, 30}}, Rec{"me", 1, 0});
    std::shared_ptr<toolkit::IBitmap> shot = panel->Render();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->Size(), toolkit::CSize(370, 372));
    EXPECT_TRUE(panel->RenderToPng((std::filesystem::path(::testing::TempDir()) / "group_ctrl_viewer.png").string()));
    // A point near the bottom centre, taken as the background that the drawn content is measured
    // against.
    const toolkit::COLORREF paper = uitest::PixelAt(*shot, toolkit::CPoint(185, 360));
    EXPECT_GT(uitest::InkIn(*shot, toolkit::CRect(0, 0, 370, 372), paper), 300);
}

}  // namespace
