// Room notices about members, rewards and pushes over the live-room fixture: entries and exits (the hand-up list,
// the assistant's anchor rows, the user's own entry with the end-of-live count-down, the user removed by the staff),
// questionnaire and exam rewards from the platform's senders only, the luck draw's winner, the exam and
// questionnaire pushes, the hand-up rows, and the recommended products with their prices and pictures. Boxes go
// through the modal script; time runs on the manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/WndGroup.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/MemAskData.h"
#include "Service/Exam/BaseExam.h"
#include "Service/Que/ViewerQue.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "UI/AssistantWnd.h"
#include "UI/GuestHandupWnd.h"
#include "UI/LiveRecommendProductsViewList.h"
#include "UI/PopupTip.h"
#include "UI/QueMainWnd.h"
#include "UI/RecvRedPacketWnd.h"
#include "UI/View/RecommendProductsContext.h"
#include "src/LogCapture.h"
#include "src/Manager/LiveRoomManagerTestPeer.h"
#include "src/Manager/LiveRoomMicLinkSupport.h"
#include "src/Manager/MainWndOf.h"
#include "toolkit/TestDriver.h"

namespace {

using Peer = LiveRoomManagerTestPeer;
using liveroomtest::Answer;
using liveroomtest::Into;

constexpr const char* kProductsPath = "/learn/app/clientapi/live/recommend/products/mixList.do";
constexpr const char* kJoinPath = "/learn/app/clientapi/live/join.do";

// Tests feed notices in as if they came from the IM service, then read the effect from the room,
// the windows or the manager's inner state through Peer. The sender matters as much as the
// content: many cases send the same notice once from someone who may not and once from someone who
// may.
class LiveRoomMembersTest : public liveroomtest::MicLinkFixture {
protected:
    void SetUp() override {
        MicLinkFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(WithWindows());
        // Shown tips are kept by PopupTip itself, outside the fixture, so they are cleared here to
        // keep an earlier test's tips out of Tips().
        PopupTip::ClearShown();
    }
    // The member notice 4112 of `userId` (`userType` "anchor" or "viewer") sent by `from`.
    void Member(const std::string& from, const std::string& userId, const char* userType, bool in) {
        Json::Value p(Json::objectValue);
        p["userId"] = userId;
        p["userType"] = userType;
        p["isIn"] = in;
        Command(from, "4112", p);
    }
    // A reward notice (4123 questionnaire, 4124 exam) sent by `from` (a whole IM id).
    void Reward(const std::string& from, const char* code, int result, const std::string& userId,
                const std::string& score = "") {
        // One payload serves both reward codes, so it carries a questionnaire id and an exam id
        // together. The amount is sent as the string "150" and is read back from the card as the
        // number 150.
        Json::Value p(Json::objectValue);
        p["code"] = result;
        p["message"] = "no packet";
        p["body"]["roomId"] = "R1";
        p["body"]["userId"] = userId;
        p["body"]["intgId"] = "q1";
        p["body"]["examId"] = "e1";
        p["body"]["rpMoney"] = "150";
        p["body"]["score"] = score;
        // The sender goes in unchanged here, unlike in Member, whose callers pass bare ids such as
        // "v1". Reward callers write "biz_a1" for a member's client and "administrator" for the
        // platform.
        ReceiveNow(from, chatroomtest::Envelope("notify", code, p, "R1"));
        Turns();
    }
    // A missing or hidden badge reads as "0", so any other text also proves that the badge is
    // visible.
    std::string BadgeText(const char* name) {
        toolkit::SWindow* badge = toolkit::test::Find(MainOf(mgr), name);
        if (!badge || !badge->IsVisible()) return "0";
        return toolkit::test::TextUtf8(badge);
    }
    std::vector<std::wstring> Tips() {
        std::vector<std::wstring> out;
        for (const auto& r : PopupTip::Shown()) out.push_back(r.text);
        return out;
    }
    std::string PersonId() { return Get<IUserSession>()->GetPersonInfo().id; }
};

TEST_F(LiveRoomMembersTest, AViewerLeavingWithARaisedHandShrinksTheHandUpBadge) {
    ChatRoomDetail* room = EnterSeatRoom("u1", "1");
    ASSERT_NE(room, nullptr);
    // The raised hands are put straight into the room, without the notices that would normally
    // bring them.
    room->viewerApplies.emplace_back("v1", "Viewer One", "");
    room->viewerApplies.emplace_back("v2", "Viewer Two", "");
    // Only the member named may send his own exit.
    Member("v2", "v1", "viewer", false);
    EXPECT_EQ(room->viewerApplies.size(), 2u);
    Member("v1", "v1", "viewer", false);
    EXPECT_EQ(room->viewerApplies.size(), 1u);
    EXPECT_EQ(BadgeText("handup_count"), "1");
}

TEST_F(LiveRoomMembersTest, AnAnchorsReEntryShowsHimOnOrOffTheMicrophoneInTheAssistantsWindow) {
    ChatRoomDetail* room = EnterSeatRoom("a1", "4");
    ASSERT_NE(room, nullptr);
    Json::Value live;
    live["anchorId"] = "a1";
    live["onlineTime"] = 0;
    Route("/learn/app/clientapi/live/rotatingplay/anchors.do", "0", live);
    // The window opens at once but its rows come with the platform's reply, which is why that path
    // is routed first and the two rows are waited for.
    mgr->OnAir().ShowApplyWnd();
    AssistantWnd* wnd = Peer::Assistant(mgr);
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return wnd->AnchorRows().size() == 2; }));
    // Gives the state of an anchor's row, or -1 when there is no such row. In this test 2 follows
    // an exit, 0 the entry of the live anchor and 1 the entry of an anchor who is not live.
    auto state = [wnd](const std::string& id) {
        for (const MemAskData* row : wnd->AnchorRows())
            if (row->userId == id) return row->state;
        return -1;
    };
    Member("a1", "a1", "anchor", false);
    EXPECT_EQ(state("a1"), 2);
    Member("a1", "a1", "anchor", true);
    EXPECT_EQ(state("a1"), 0);
    EXPECT_EQ(wnd->AnchorRows()[0]->userId, "a1");
    // Not the live anchor: back off the microphone.
    Member("a1", "a1", "anchor", false);
    // With no live anchor in the room, the same entry notice for a1 must now give state 1 instead
    // of 0.
    room->liveAnchor.userId.clear();
    Member("a1", "a1", "anchor", true);
    EXPECT_EQ(state("a1"), 1);
}

TEST_F(LiveRoomMembersTest, TheEndOfLiveCountDownStartsFiveMinutesBeforeTheEndOnceAndStopsWithTheRoom) {
    struct Case {
        int surplus;
        // The count-down is due 300 seconds before the end. With 600 seconds left the wait is 600
        // - 300 = 300 seconds. With 200 left that moment has passed, so it starts after 1 second.
        int waitSeconds;
    } cases[] = {{200, 1}, {600, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surplus);
        ChatRoomDetail* room = EnterSeatRoom("a1", "3");
        ASSERT_NE(room, nullptr);
        // The remaining time must be set before the user's own entry, because that entry starts
        // the timer.
        room->surplusSec = c.surplus;
        Member("s1", "u1", "viewer", true);
        // Timer 1 waits for the count-down to begin and timer 2 runs during it. An id of 0 means
        // the timer is not running.
        const uint64_t first = Peer::CountdownTimer(mgr, 1);
        EXPECT_NE(first, 0u);
        // A repeated own entry starts afresh, not beside the first.
        Member("s1", "u1", "viewer", true);
        EXPECT_NE(Peer::CountdownTimer(mgr, 1), 0u);
        EXPECT_NE(Peer::CountdownTimer(mgr, 1), first);
        // The clock stops one millisecond short of the start, at 999 or 299999 ms, so the next
        // single millisecond shows the exact moment at which timer 1 gives way to timer 2.
        AdvanceMs(c.waitSeconds * 1000 - 1);
        EXPECT_EQ(Peer::CountdownTimer(mgr, 2), 0u);
        AdvanceMs(1);
        EXPECT_NE(Peer::CountdownTimer(mgr, 2), 0u);
        EXPECT_EQ(Peer::CountdownTimer(mgr, 1), 0u);
        // Leaving: the next tick stops it.
        LeaveParsedRoom();
        // One second is one tick of the count-down. The bubble must be gone after it as well, not
        // just the timer.
        AdvanceMs(1000);
        EXPECT_EQ(Peer::CountdownTimer(mgr, 2), 0u);
        EXPECT_EQ(MainOf(mgr)->GetCountdownBubble(), nullptr);
    }
}

TEST_F(LiveRoomMembersTest, TheUsersOwnEntrySetsTheBadgesFromTheRoom) {
    ChatRoomDetail* room = EnterSeatRoom("a1", "3");
    ASSERT_NE(room, nullptr);
    auto* done = new ViewerExam;
    // A testStatus of 1 marks the exam as done, so of the two exams one counts as undone. The
    // questionnaire is left as created and counts as undone too.
    done->testStatus = 1;
    auto* open = new ViewerExam;
    auto* que = new ViewerQue;
    room->SetViewerExams({done, open});
    room->SetViewerQuestionnaires({que});
    // The test gives up its own references once the room has been given the objects, so these
    // pointers must not be used after this.
    done->Release();
    open->Release();
    que->Release();
    // The courseware button follows the room's quiz mode.
    toolkit::SWindow* courseware = toolkit::test::Find(MainOf(mgr), "btn_courseware_wbss2");
    ASSERT_NE(courseware, nullptr);
    // Changing the mode in the room does nothing to the button by itself here; each value is
    // followed by another own entry, which applies it. Mode 1 disables the button and mode 0
    // enables it.
    room->answerType = 1;
    Member("s1", "u1", "viewer", true);
    EXPECT_TRUE(courseware->IsDisabled());
    room->answerType = 0;
    Member("s1", "u1", "viewer", true);
    EXPECT_FALSE(courseware->IsDisabled());
    EXPECT_EQ(Peer::UndoExamCount(mgr), 1);
    EXPECT_EQ(Peer::UndoQueCount(mgr), 1);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !server.RequestsTo(kJoinPath).empty(); }));
    const vktest::RecordedRequest join = LastTo(kJoinPath);
    EXPECT_EQ(join.Form("userId").empty() ? join.Query("userId") : join.Form("userId"), "u1");
    // A presenter counts nothing undone.
    room->identity = 1;
    // No new notice is sent after the role changes, so the counts depend on the role at the time
    // they are asked for.
    EXPECT_EQ(Peer::UndoExamCount(mgr), 0);
    EXPECT_EQ(Peer::UndoQueCount(mgr), 0);
}

TEST_F(LiveRoomMembersTest, RewardsReachOnlyTheirOwnUserAndOnlyFromThePlatform) {
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    const std::string self = PersonId();
    auto card = [this] { return IWndManager::Find<RecvRedPacketWnd>(Get<IWndManager>()); };
    // From a member's client, or for another user: nothing.
    Reward("biz_a1", "4123", 0, self);
    Reward("administrator", "4123", 0, "someone-else");
    EXPECT_EQ(card(), nullptr);
    Reward("administrator", "4123", 0, self);
    ASSERT_NE(card(), nullptr);
    EXPECT_EQ(card()->GetAmount(), 150);
    // The card is closed and the pending work run, so that the null check at the end speaks for
    // the exam reward alone.
    card()->Close();
    Turns();
    // A refused exam reward shows the score and the platform's message.
    Reward("administrator", "4124", 7, self, "59.5");
    // The score is shown with two decimals, so "59.5" becomes 59.50, with the platform's message
    // on the next line.
    EXPECT_EQ(Tips(), std::vector<std::wstring>{L"考试分数59.50\nno packet"});
    EXPECT_EQ(card(), nullptr);
}

TEST_F(LiveRoomMembersTest, AViewersLuckDrawResultReachesTheBroadcastLane) {
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    Json::Value p(Json::objectValue);
    p["prizeName"] = "Prize";
    p["userName"] = "Winner";
    Command("v7", "6301", p);
    // The lengths of both lanes are added because the test does not fix which lane takes the
    // result; it must be queued exactly once.
    EXPECT_EQ(MainOf(mgr)->Effects().LaneLength(1) + MainOf(mgr)->Effects().LaneLength(2), 1u);
}

TEST_F(LiveRoomMembersTest, TheUserRemovedByTheStaffLeavesTheRoom) {
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    // Another viewer may not remove the user, so the room must still be there. The same notice
    // from a1 does remove him.
    Member("v1", "u1", "viewer", false);
    EXPECT_NE(chat->GetCurRoom(), nullptr);
    Member("a1", "u1", "viewer", false);
    // Leaving takes time on the manual clock, so it is moved on second by second, at most 40
    // times, until the room is gone.
    for (int i = 0; i < 40 && chat->GetCurRoom(); ++i) AdvanceMs(1000);
    EXPECT_EQ(chat->GetCurRoom(), nullptr);
}

TEST_F(LiveRoomMembersTest, ExamPushesRaiseTheBadgeAndADeclinedQuestionnaireOpensNothing) {
    ChatRoomDetail* room = EnterSeatRoom("a1", "3");
    ASSERT_NE(room, nullptr);
    // The payload has the fields of both an exam and a questionnaire, so the code alone decides
    // which push it is: 4119 or 4113.
    auto push = [this](const std::string& from, const char* code, const std::string& id) {
        Json::Value p(Json::objectValue);
        p["testId"] = id;
        p["testName"] = "Exam " + id;
        p["intgId"] = id;
        p["intgTitle"] = "Que " + id;
        p["managerType"] = "anchor";
        Command(from, code, p);
    };
    // Two exam pushes: two notices, each declined, and the badge up by two.
    AnswerMsgBox(2);
    AnswerMsgBox(2);
    push("a1", "4119", "e1");
    push("a1", "4119", "e2");
    EXPECT_EQ(MainOf(mgr)->GetExamCount(), 2);
    // A viewer's client may not push.
    push("v1", "4119", "e3");
    EXPECT_EQ(MainOf(mgr)->GetExamCount(), 2);

    auto* que = new ViewerQue;
    // The room's own list holds one undone questionnaire. The badge follows this list and not the
    // number of pushes.
    room->SetViewerQuestionnaires({que});
    que->Release();
    LogCapture log;
    AnswerMsgBox(2);
    push("a1", "4113", "q1");
    // Two exam boxes and this one make three, which also shows that the viewer's push raised no
    // box.
    ASSERT_EQ(boxTexts.size(), 3u);
    EXPECT_EQ(boxTexts.back(), L"老师推送了一份问卷，立即去做问卷？");
    // The group may not exist at all while no questionnaire page has been opened, so a null group
    // is as good as one without q1.
    const WndGroup* none = Get<IWndManager>()->FindGroup(IWndManager::KeyOf<QueMainWnd>());
    EXPECT_TRUE(none == nullptr || none->Find("q1") == nullptr);
    // The badge keeps the count of undone questionnaires.
    EXPECT_EQ(BadgeText("que_count"), "1");
    AnswerMsgBox(1);
    push("a1", "4113", "q2");
    const WndGroup* pages = Get<IWndManager>()->FindGroup(IWndManager::KeyOf<QueMainWnd>());
    ASSERT_NE(pages, nullptr);
    EXPECT_NE(pages->Find("q2"), nullptr);
    EXPECT_EQ(pages->Find("q1"), nullptr);
}

TEST_F(LiveRoomMembersTest, HandUpRowsWithAFailedAvatarGetTheDefaultPicture) {
    ChatRoomDetail* room = EnterSeatRoom("u1", "1");
    ASSERT_NE(room, nullptr);
    room->viewerApplies.emplace_back("v1", "Viewer One", server.HttpUrl() + "/avatars/missing.png");
    // The 404 makes the download fail at once while the server itself can still be reached.
    server.Route("GET", "/avatars/missing.png", vktest::ServerReply::Status(404));
    mgr->MicLink().OpenGuestHandupWnd();
    auto* wnd = IWndManager::Find<GuestHandupWnd>(Get<IWndManager>());
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return wnd->Members().size() == 1; }));
    EXPECT_FALSE(wnd->Members()[0]->avatarUrl.empty());
    EXPECT_NE(wnd->Members()[0]->avatarUrl.find("avatar"), std::string::npos);
    wnd->Close();
    Turns();
}

// ---- Recommended products ----

Json::Value Product(int i, const std::string& price, int unit) {
    Json::Value p;
    p["id"] = "p" + std::to_string(i);
    p["name"] = "Product " + std::to_string(i);
    p["describe"] = "about";
    p["price"] = price;
    p["priceUnit"] = unit;
    p["productLink"] = "https://example.invalid/p";
    // Product 0 alone gets a picture that the server refuses. The path is relative, and the test
    // puts the server's address in front of it.
    p["productUrl"] = i == 0 ? "/pictures/missing.png" : "/pictures/p.png";
    return p;
}

TEST_F(LiveRoomMembersTest, ProductsShowAtMostTwentyOneWithTheirPricesAndPictures) {
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    // The body is not a real image. The test asks only whether a local path was stored, so nothing
    // here depends on decoding it.
    server.Route("GET", "/pictures/p.png", vktest::ServerReply::Bytes("PNG", "image/png"));
    server.Route("GET", "/pictures/missing.png", vktest::ServerReply::Status(404));
    Json::Value body;
    const struct {
        const char* price;
        int unit;
        const char* shown;
    } prices[] = {{"12", 0, "￥12"}, {"3.5", 1, "收益率3.5%"}, {"8", 2, "8米粒"}, {"8", 7, ""}, {"", 0, ""}};
    // Thirty products are more than the window's limit of 21, and i % 5 puts each price form once
    // among the first five.
    for (int i = 0; i < 30; ++i) {
        const auto& p = prices[i % 5];
        Json::Value item = Product(i, p.price, p.unit);
        item["productUrl"] = server.HttpUrl() + item["productUrl"].asString();
        body["list"].append(item);
    }
    server.Route("GET", kProductsPath, sessiontest::Reply("0", body));
    mgr->OnAir().ShowRecommendProducts();
    auto* wnd = IWndManager::Find<LiveRecommendProductsViewList>(Get<IWndManager>());
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return wnd->Products().size() == 21; }));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(wnd->Products()[i]->price, prices[i].shown) << i;
    // Pictures arrive after the rows, so product 1's is waited for. Product 0 must stay without a
    // local path because its download was refused.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !wnd->Products()[1]->localPath.empty(); }));
    EXPECT_TRUE(wnd->Products()[0]->localPath.empty());

    // A second open reuses the window and asks again; a failure toasts and shows the empty page.
    server.Route("GET", kProductsPath, sessiontest::Reply("1", Json::Value(Json::objectValue), "down"));
    mgr->OnAir().ShowRecommendProducts();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !PopupTip::Shown().empty(); }));
    EXPECT_EQ(IWndManager::Find<LiveRecommendProductsViewList>(Get<IWndManager>()), wnd);
    EXPECT_EQ(server.RequestsTo(kProductsPath).size(), 2u);
    EXPECT_EQ(Tips(), std::vector<std::wstring>{L"down"});

    // The count is answered also after a failure.
    Answer count;
    mgr->OnAir().QueryRecommendProducts("R1", Into(count));
    ASSERT_TRUE(WaitFor(count));
    EXPECT_EQ(count.code, 0);
    EXPECT_EQ(count.text, "");
    server.Route("GET", kProductsPath, sessiontest::Reply("0", body));
    Answer thirty;
    mgr->OnAir().QueryRecommendProducts("R1", Into(thirty));
    ASSERT_TRUE(WaitFor(thirty));
    // The count is that of the platform's whole list, 30, since the limit of 21 applies to the
    // window and not to this query.
    EXPECT_EQ(thirty.code, 30);
    wnd->Close();
    Turns();
}

}  // namespace
