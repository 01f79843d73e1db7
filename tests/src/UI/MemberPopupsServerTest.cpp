// The member card and the muted-member list over the real chat-room service and the loopback platform; controller
// calls are read from the real controller's log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Service/ChatRoom/MemberInfo.h"
#include "Service/ServerFile/IFileCache.h"
#include "Service/ServerFile/IServerFile.h"
#include "UI/MainWnd.h"
#include "UI/MutePersonListWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PersonInfoWnd.h"
#include "UI/PopupTip.h"
#include "base/Url.h"
#include "src/Manager/LiveRoomManagerTestPeer.h"
#include "src/UI/ModalScript.h"
#include "src/UI/RoomWndsFixture.h"
#include "support/ReplyGate.h"
#include "toolkit/SListView.h"
#include "toolkit/TestDriver.h"
#include "win/WindowState.h"

namespace {

using roomwndtest::Ids;
using roomwndtest::kForbidPath;
using roomwndtest::Page;
using sessiontest::Reply;

class MemberPopupsTest : public roomwndtest::RoomWndsTest {
protected:
    // The registry hands back the live window of that type if there is one, so repeated calls
    // reach the same card, and the main window is passed as its owner.
    PersonInfoWnd* Card() { return IWndManager::GetOrCreate<PersonInfoWnd>(Registry(), wnd->GetHwnd()); }
    MutePersonListWnd* Muted() { return IWndManager::GetOrCreate<MutePersonListWnd>(Registry(), wnd->GetHwnd()); }
    // The card's four buttons as "on/off" visibility, e.g. "10 10".
    std::string Buttons(PersonInfoWnd* card) {
        auto v = [&](const char* n) { return Visible(card, n) ? "1" : "0"; };
        // Each pair reads on-button then off-button, with the monitor pair first. "01 10" would
        // mean that btn_monitor_off and btn_mute_on are the visible ones.
        return std::string(v("btn_monitor_on")) + v("btn_monitor_off") + " " + v("btn_mute_on") + v("btn_mute_off");
    }
    // The avatar the user file cache fetched from `url`, as a local file ("" on failure).
    std::string Fetched(const std::string& url) {
        std::string local;
        bool done = false;
        Get<IFileCache>()->GetUserCache()->GetAvatar(0, base::Url(url), [&](int code, std::string, SvrFile* file) {
            // A non-zero code and a zero code without a file both leave the string empty, so
            // callers need only test for "".
            if (code == 0 && file) local = file->GetLocalPath();
            done = true;
        });
        EXPECT_TRUE(Until([&] { return done; }));
        return local;
    }
    // The position goes to 0 first so that the jump to the maximum is a real move even when the
    // list already stands at its end. The ASSERT leaves only this helper, not the calling test.
    void ScrollToEnd(MutePersonListWnd* list) {
        auto* view = dynamic_cast<toolkit::SListView*>(In(list, "rollcall_list"));
        ASSERT_NE(view, nullptr);
        view->SetScrollPos(0);
        view->SetScrollPos(view->GetScrollMax());
    }
};

TEST_F(MemberPopupsTest, ACardIsFilledAndItsSettersChangeOnlyWhatDiffers) {
    PersonInfoWnd* card = Card();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(Card(), card);
    EXPECT_EQ(win::GetWindowOwner(card->GetHwnd()), wnd->GetHwnd());
    EXPECT_TRUE(win::GetWindowExStyle(card->GetHwnd()) & win::WS_EX_TOOLWINDOW);
    EXPECT_FALSE(card->IsWindowVisible());
    // Before any state is set the card offers the two "on" buttons, which matches a stored state
    // of false for both monitor and mute.
    EXPECT_EQ(Buttons(card), "10 10");

    // Fifteen characters are shown whole. With sixteen, the first is cut and the last fifteen
    // follow three dots, so "abcdefghijklmnop" becomes "...bcdefghijklmnop".
    card->SetUserIdText("abcdefghijklmno");
    EXPECT_EQ(Text(card, "user_id"), "abcdefghijklmno");
    card->SetUserIdText("abcdefghijklmnop");
    EXPECT_EQ(Text(card, "user_id"), "...bcdefghijklmnop");
    card->SetUserName("张三");
    card->SetCompanyName("Org");
    EXPECT_EQ(Text(card, "user_name"), "张三");
    EXPECT_EQ(Text(card, "company_name"), "Org");

    // The value already shown changes nothing, not even a button put out of step.
    In(card, "btn_monitor_on")->SetVisible(false);
    In(card, "btn_mute_on")->SetVisible(false);
    card->SetMonitorState(false);
    card->SetMuteState(false);
    EXPECT_EQ(Buttons(card), "00 00");
    // A state that does differ writes both buttons of its pair: the hidden "on" button stays
    // hidden and the "off" button appears, giving "01" twice.
    card->SetMonitorState(true);
    card->SetMuteState(true);
    EXPECT_EQ(Buttons(card), "01 01");
    // Only the monitor pair turns back to "10"; the mute pair keeps "01", so the two states are
    // held apart.
    card->SetMonitorState(false);
    EXPECT_EQ(Buttons(card), "10 01");

    // Enabling works on a whole pair, including the button that is hidden at the moment, and
    // leaves the other pair alone.
    card->EnableMuteButtons(false);
    EXPECT_TRUE(In(card, "btn_mute_on")->IsDisabled());
    EXPECT_TRUE(In(card, "btn_mute_off")->IsDisabled());
    EXPECT_FALSE(In(card, "btn_monitor_on")->IsDisabled());
    card->EnableMonitorButtons(false);
    EXPECT_TRUE(In(card, "btn_monitor_off")->IsDisabled());

    // Shown where it is: ShowFor never moves it.
    card->SetWindowPos(nullptr, 10, 20, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
    card->ShowFor("R1", "m1");
    EXPECT_TRUE(card->IsWindowVisible());
    EXPECT_EQ(card->GetNativeWindowRect().TopLeft(), toolkit::CPoint(10, 20));
    EXPECT_EQ(card->GetFirstId(), "R1");
    EXPECT_EQ(card->GetUserId(), "m1");
}

TEST_F(MemberPopupsTest, TheFourButtonsAskTheControllerAndChangeNoButton) {
    constexpr const char* kFollowPath = "/learn/app/clientapi/live/liveFollow.do";
    constexpr const char* kMutePath = "/learn/app/clientapi/live/liveForbidSendMsg.do";
    // Following is refused (the card shows what the platform confirmed, so nothing); the mute stays in flight.
    server.Route("POST", kFollowPath, Reply("5", Json::Value(Json::objectValue), ""));
    vktest::ReplyGate gate;
    // The gate keeps back the mute reply until Open, so its refusal and the message box it brings
    // cannot interrupt the clicks in between.
    server.RouteHandler("POST", kMutePath, gate.Hold(Reply("7", Json::Value(Json::objectValue), "")));
    PersonInfoWnd* card = Card();
    ASSERT_NE(card, nullptr);
    card->SetUserName("Name m1");
    card->ShowFor("R1", "m1");
    // Looks in the form body first and falls back to the query string, so the checks below hold
    // whichever way the client sends a parameter.
    auto param = [](const vktest::RecordedRequest& r, const char* key) {
        return r.Form(key).empty() ? r.Query(key) : r.Form(key);
    };
    LiveRoomManager* manager = room;
    ASSERT_NE(manager, nullptr);
    toolkit::test::Click(In(card, "btn_monitor_on"));
    // The controller takes one follow at a time: the refusal must have come back before the next click.
    ASSERT_TRUE(Until([&] { return Requests(kFollowPath) == 1 && !LiveRoomManagerTestPeer::Following(manager); }));
    toolkit::test::Click(In(card, "btn_mute_on"));
    // Once the server holds the mute request it is certainly counted, which the exact count after
    // Settle relies on.
    ASSERT_TRUE(gate.WaitForHeld(1));
    // Setting the states by hand brings up the two "off" buttons for the next clicks. It also
    // makes "01 01" the baseline that no click or refusal may change.
    card->SetMonitorState(true);
    card->SetMuteState(true);
    toolkit::test::Click(In(card, "btn_monitor_off"));
    ASSERT_TRUE(Until([&] { return Requests(kFollowPath) == 2; }));
    // Unmuting is not asked through the card's controller operation.
    toolkit::test::Click(In(card, "btn_mute_off"));
    // Gives a stray unmute request time to arrive. The single request counted next is therefore
    // the one from btn_mute_on.
    Settle();
    EXPECT_EQ(Requests(kMutePath), 1u);
    const auto follows = server.RequestsTo(kFollowPath);
    EXPECT_EQ(param(follows[0], "beFollowedId"), "m1");
    // The two follow requests differ in their type: btn_monitor_on sends "1" and btn_monitor_off
    // sends "2".
    EXPECT_EQ(param(follows[0], "type"), "1");
    EXPECT_EQ(param(follows[1], "type"), "2");
    EXPECT_EQ(param(server.RequestsTo(kMutePath)[0], "userId"), "m1");
    EXPECT_EQ(Buttons(card), "01 01");
    // The held refusal shows its box once let go.
    auto script = uitest::ModalScript::Install();
    std::wstring shown;
    // The step has to be queued before the gate opens. A box that idles with an empty script is
    // reported as a failure and destroyed. Ending with OnBtnClick(1) lets the box's run return.
    script->Then([&shown] {
        auto* box = dynamic_cast<MyMsgBox*>(toolkit::test::InnermostModal());
        ASSERT_NE(box, nullptr);
        shown = box->GetContent();
        box->OnBtnClick(1);
    });
    gate.Open();
    // The step fills in the text from inside the modal run, so a non-empty string shows both that
    // the box opened and that the step ran.
    ASSERT_TRUE(Until([&] { return !shown.empty(); }));
    uitest::ModalScript::Uninstall();
    EXPECT_EQ(shown, L"禁言失败");
    EXPECT_EQ(Buttons(card), "01 01");
}

TEST_F(MemberPopupsTest, TheAvatarOrItsDefaultShows) {
    // The card takes a local path, so the picture is fetched through the user cache first. The
    // missing one yields "", which shows that the helper tells the two apart.
    const std::string good = Fetched(ServeAvatar("good.png"));
    ASSERT_FALSE(good.empty());
    EXPECT_TRUE(Fetched(MissingAvatar("gone.png")).empty());
    PersonInfoWnd* card = Card();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(Visible(card, "member_avatar_default"));
    card->SetAvatar(good);
    EXPECT_TRUE(Visible(card, "user_avatar"));
    EXPECT_FALSE(Visible(card, "member_avatar_default"));
    // A path with no file behind it hides the earlier picture again instead of leaving the old
    // face on display.
    card->SetAvatar(good + ".missing");
    EXPECT_FALSE(Visible(card, "user_avatar"));
    EXPECT_TRUE(Visible(card, "member_avatar_default"));
}

TEST_F(MemberPopupsTest, DestroyingTheCardReactivatesTheMainWindowAndTheRegistryForgetsIt) {
    PersonInfoWnd* card = Card();
    ASSERT_NE(card, nullptr);
    card->ShowFor("R1", "m1");
    // The card is made active first, so finding the main window active afterwards is the effect of
    // closing the card.
    win::SetActiveWindow(card->GetHwnd());
    toolkit::test::Click(In(card, "btn_close"));
    EXPECT_EQ(win::GetActiveWindow(), wnd->GetHwnd());
    // A lookup that returns null shows that the registry keeps no pointer to the destroyed window.
    EXPECT_EQ(Registry()->FindWnd(IWndManager::KeyOf<PersonInfoWnd>()), nullptr);
}

TEST_F(MemberPopupsTest, MutedPagesAdvanceOnFullPagesAndEndOnAShortOne) {
    Room("1");
    // The replies are m000 to m099, then m050 to m148, then n000 to n002. The second page holds 99
    // entries, one short of the page size, and its first 50 repeat the first page.
    server.RouteSequence("GET", kForbidPath,
                         {Reply("0", Page("list", Ids("m", 0, 100))), Reply("0", Page("list", Ids("m", 50, 99))),
                          Reply("0", Page("list", Ids("n", 0, 3)))});
    MutePersonListWnd* list = Muted();
    ASSERT_NE(list, nullptr);
    list->Show();
    EXPECT_TRUE(list->IsWindowVisible());
    ASSERT_TRUE(Until([&] { return list->MemberIds().size() == 100; }));
    auto first = server.RequestsTo(kForbidPath);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].Query("roomId"), "R1");
    EXPECT_EQ(first[0].Query("pageNo"), "0");
    EXPECT_EQ(first[0].Query("pageSize"), "100");
    // The first page came back with all 100 entries asked for, so the page number moves from 0 to
    // 1.
    EXPECT_EQ(list->GetNextPage(), 1);
    EXPECT_FALSE(Visible(list, "search_null_person"));

    // The end of the list asks for the next page; its repeats are listed once.
    ScrollToEnd(list);
    // 100 entries plus the 49 new ones, m100 to m148, make 149.
    ASSERT_TRUE(Until([&] { return list->MemberIds().size() == 149; }));
    EXPECT_EQ(server.RequestsTo(kForbidPath).back().Query("pageNo"), "1");
    EXPECT_EQ(list->MemberIds().back(), "m148");
    // With 99 entries the second page was short, so the number does not advance to 2.
    EXPECT_EQ(list->GetNextPage(), 1);

    // A short page was the last: the end of the list asks for nothing more, until Show starts again.
    ScrollToEnd(list);
    Settle();
    EXPECT_EQ(Requests(kForbidPath), 2u);
    // Show drops the 149 collected entries and begins at page 0 again, so the list ends with just
    // the three of the new reply.
    list->Show();
    ASSERT_TRUE(Until([&] { return list->MemberIds().size() == 3; }));
    EXPECT_EQ(server.RequestsTo(kForbidPath).back().Query("pageNo"), "0");
    EXPECT_EQ(list->MemberIds(), (std::vector<std::string>{"n000", "n001", "n002"}));
    // A short list that fits the view does not poll.
    Settle();
    EXPECT_EQ(Requests(kForbidPath), 3u);
}

TEST_F(MemberPopupsTest, ARequestInFlightDropsTheNextCallAndALateReplyChangesNothing) {
    Room("1");
    vktest::ReplyGate gate;
    server.RouteHandler("GET", kForbidPath, gate.Hold(Reply("0", Page("list", Ids("m", 0, 100)))));
    MutePersonListWnd* list = Muted();
    ASSERT_NE(list, nullptr);
    list->Show();
    // The next call must find a request in flight, so the test waits until the server really holds
    // the first one.
    ASSERT_TRUE(gate.WaitForHeld(1));
    int called = 0;
    // This call is dropped together with its callback: the counter is still 0 at the end, even
    // after the held reply has been let go.
    list->LoadNextPage([&](int, const std::string&) { ++called; });
    Settle();
    EXPECT_EQ(gate.Held(), 1u);
    EXPECT_TRUE(list->IsLoading());

    // The window goes away while its reply is still held, so the reply released below arrives with
    // no list left to fill.
    list->Close();
    EXPECT_EQ(Registry()->FindWnd(IWndManager::KeyOf<MutePersonListWnd>()), nullptr);
    gate.Open();
    // A later request on the service's one HTTP thread answers after the held one.
    bool probed = false;
    chat->QueryForbidUsers("R1", 0, 1, [&](int, std::string, std::vector<MemberInfo*>) { probed = true; });
    ASSERT_TRUE(Until([&] { return probed; }));
    Settle();
    EXPECT_EQ(called, 0);
    // One request is the held page and the other the probe; the dropped call sent nothing.
    EXPECT_EQ(Requests(kForbidPath), 2u);
}

// The chat-room service reports member-list failures without a text, so a failed page shows no toast.
TEST_F(MemberPopupsTest, AFailedPageShowsNothingAndAnEmptyListSaysSo) {
    Room("1");
    server.RouteSequence(
        "GET", kForbidPath,
        {Reply("1001", Json::Value(), "没有权限"), vktest::ServerReply::Status(500), Reply("0", Page("list", {}))});
    MutePersonListWnd* list = Muted();
    ASSERT_NE(list, nullptr);
    // Compared as a difference, because tips left by earlier work may still be alive.
    const int tipsBefore = PopupTip::LiveCount();
    list->Show();
    // Waiting for the request count alone is not enough: while the list is loading, the next
    // LoadNextPage would be dropped.
    ASSERT_TRUE(Until([&] { return Requests(kForbidPath) == 1 && !list->IsLoading(); }));
    int pages = 0;
    // This callback counts whatever code it gets, so a count of 0 shows that a failed page does
    // not call it at all.
    list->LoadNextPage([&](int, const std::string&) { ++pages; });
    ASSERT_TRUE(Until([&] { return Requests(kForbidPath) == 2 && !list->IsLoading(); }));
    Settle();
    EXPECT_EQ(PopupTip::LiveCount(), tipsBefore);
    EXPECT_EQ(pages, 0);
    // A failure is not an empty list, so the notice stays hidden until a page succeeds with no
    // entries.
    EXPECT_FALSE(Visible(list, "search_null_person"));

    // Here only code 0 counts. The third reply is a successful page with no entries, which both
    // runs the callback and brings up the notice.
    list->LoadNextPage([&](int code, const std::string&) { pages += code == 0; });
    ASSERT_TRUE(Until([&] { return pages == 1; }));
    EXPECT_TRUE(Visible(list, "search_null_person"));
    EXPECT_EQ(Text(list, "search_null_person"), "空空如也");
    list->Close();
}

}  // namespace
