// The on-stage requests of a room's anchors over the live-room fixture: the request badge by role, the rows of the
// two request windows, the hand-over agreed in the live anchor's window (confirmation, approve, the prepare check the
// applicant's client answers with its 4100, the up call), its time-out and refusals, the assistant's direct up and
// down calls, and the other side of an agreement: the applicant's count-down box and the waiting marks at the
// assistant. Boxes go through the modal script; time runs on the manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/MemAskData.h"
#include "UI/AnchorAskWnd.h"
#include "UI/AssistantWnd.h"
#include "UI/PopupTip.h"
#include "src/LogCapture.h"
#include "src/Manager/LiveRoomManagerTestPeer.h"
#include "src/Manager/LiveRoomMicLinkSupport.h"
#include "src/Manager/MainWndOf.h"
#include "support/ReplyGate.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"
#include "win/Clock.h"

namespace {

using Peer = LiveRoomManagerTestPeer;

constexpr const char* kApprovePath = "/learn/app/clientapi/live/rotatingplay/anchor/approve.do";
constexpr const char* kPreparingPath = "/learn/app/clientapi/live/rotatingplay/anchor/preparingList.do";
constexpr const char* kUpPath = "/learn/app/clientapi/live/rotatingplay/anchor/up.do";
constexpr const char* kAssistantUpPath = "/learn/app/clientapi/live/rotatingplay/assistant/up.do";
constexpr const char* kDownPath = "/learn/app/clientapi/live/rotatingplay/anchor/down.do";
constexpr const char* kAnchorsPath = "/learn/app/clientapi/live/rotatingplay/anchors.do";
constexpr const char* kMicConfigPath = "/learn/app/clientapi/live/rotatingplay/microphone/configuration.do";

// A request's parameter, from its form or its query.
std::string Param(const vktest::RecordedRequest& request, const std::string& key) {
    const std::string form = request.Form(key);
    return form.empty() ? request.Query(key) : form;
}

class LiveRoomStageTest : public liveroomtest::MicLinkFixture {
protected:
    void SetUp() override {
        MicLinkFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(WithWindows());
        Json::Value none(Json::objectValue);
        Json::Value noneGoingUp;
        noneGoingUp["data"] = Json::Value(Json::arrayValue);
        Route(kPreparingPath, "0", noneGoingUp);
        Route(kApprovePath, "0");
        Route(kUpPath, "0");
        Route(kAssistantUpPath, "0");
        Route(kDownPath, "0");
        Json::Value live;
        live["anchorId"] = "u1";
        live["onlineTime"] = 0;
        Route(kAnchorsPath, "0", live);
        PopupTip::ClearShown();
    }

    // EnterSeatRoom without a group discussion, "u1" in the room.
    ChatRoomDetail* Room(const std::string& live, const std::string& identity) {
        ChatRoomDetail* room = EnterSeatRoom(live, identity);
        if (!room) return nullptr;
        room->discussStatus = Discuss_None;
        for (PreparePlayUser& anchor : room->anchors) {
            if (anchor.userId == "u1") anchor.status = 2;
        }
        return room;
    }
    // Queues a click on the button `name` of the innermost modal box.
    void ClickInModal(const char* name) {
        script->Then([name] {
            toolkit::SHostDialog* box = toolkit::test::InnermostModal();
            ASSERT_NE(box, nullptr);
            toolkit::SWindow* button = toolkit::test::Find(box, name);
            ASSERT_NE(button, nullptr) << name;
            toolkit::test::Click(button);
        });
    }
    // The control `name` of row `row` of the list `list`.
    static toolkit::SWindow* RowCtl(toolkit::SHostWnd* w, const char* list, int row, const char* name) {
        auto* view = dynamic_cast<toolkit::SListView*>(toolkit::test::Find(w, list));
        toolkit::SItemPanel* panel = view ? view->GetItemPanel(row) : nullptr;
        return panel ? panel->FindChildByName(name) : nullptr;
    }
    // Anchor "a1" (named `name`) asks the room to go on stage.
    void Apply(const std::string& from = "a1", const std::string& name = "Anchor One") {
        Json::Value p(Json::objectValue);
        p["sender"] = from;
        p["senderName"] = name;
        p["senderAvatar"] = "";
        p["applyType"] = "anchorApply";
        Command(from, "4101", p);
    }
    std::string Badge() {
        toolkit::SWindow* badge = toolkit::test::Find(MainOf(mgr), "anchor_apply_count");
        if (!badge || !badge->IsVisible()) return "0";
        return toolkit::test::TextUtf8(badge);
    }
    static std::string RowText(toolkit::SHostWnd* wnd, const char* name) {
        return toolkit::test::TextUtf8(toolkit::test::Find(wnd, name));
    }
    std::vector<std::wstring> Tips() {
        std::vector<std::wstring> out;
        for (const auto& r : PopupTip::Shown()) out.push_back(r.text);
        return out;
    }
    // The live anchor's window, opened as the room's live anchor "u1" with the request of "a1" listed.
    AnchorAskWnd* OpenAnchorWindow() {
        mgr->OnAir().ShowApplyWnd();
        Turns();
        AnchorAskWnd* wnd = Peer::AnchorAsk(mgr);
        EXPECT_NE(wnd, nullptr);
        if (wnd) EXPECT_TRUE(trdtest::PumpUntil([&] { return wnd->AskCount() == 1; }));
        return wnd;
    }
};

TEST_F(LiveRoomStageTest, TheRequestBadgeShowsOnlyToTheLiveAnchorAndTheAssistant) {
    struct Case {
        const char* name;
        const char* live;
        const char* identity;
        const char* badge;
    } cases[] = {
        {"viewer", "a1", "3", "0"},
        {"anchor not live", "a1", "1", "0"},
        {"live anchor", "u1", "1", "1"},
        {"assistant", "a1", "4", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Room(c.live, c.identity), nullptr);
        Apply();
        EXPECT_EQ(Badge(), c.badge);
    }
}

TEST_F(LiveRoomStageTest, AWaitingRequestStaysWaitingAndTheNewestOfOverlappingRefreshesIsShown) {
    ChatRoomDetail* room = Room("u1", "1");
    ASSERT_NE(room, nullptr);
    Apply();
    AnchorAskWnd* wnd = OpenAnchorWindow();
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(RowText(wnd, "ask_numb"), "1");
    EXPECT_EQ(wnd->AskRows()[0]->state, 0);

    // A deadline set on the request shows its waiting page after a refresh.
    room->anchorApplies.front().confirmDeadline = win::NowMs() + 10000;
    Peer::RefreshAskLists(mgr);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !wnd->AskRows().empty() && wnd->AskRows()[0]->state == 1; }));
    EXPECT_EQ(RowText(wnd, "confirm_time"), "10");

    // The first refresh waits on a slow avatar; the second, with the list grown, finishes first and stays.
    vktest::ReplyGate gate;
    server.RouteHandler("GET", "/avatars/slow.png", gate.Hold(vktest::ServerReply::Bytes("PNG", "image/png")));
    room->anchorApplies.front().userPhoto = server.HttpUrl() + "/avatars/slow.png";
    Peer::RefreshAskLists(mgr);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return gate.Held() == 1; }));
    room->anchorApplies.front().userPhoto.clear();
    room->anchorApplies.emplace_back("a2", "Anchor Two", "");
    Peer::RefreshAskLists(mgr);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return wnd->AskCount() == 2; }));
    LogCapture log;
    gate.Open();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Contains("the rows of an older refresh are dropped"); }));
    Turns();
    EXPECT_EQ(wnd->AskCount(), 2u);
    wnd->Close();
    Turns();
    EXPECT_EQ(Peer::AnchorAsk(mgr), nullptr);
}

TEST_F(LiveRoomStageTest, AnAgreedRequestIsApprovedCheckedAndPutOnTheMicrophone) {
    ASSERT_NE(Room("u1", "1"), nullptr);
    Apply();
    AnchorAskWnd* wnd = OpenAnchorWindow();
    ASSERT_NE(wnd, nullptr);
    vktest::ReplyGate gate;
    server.RouteHandler("POST", kApprovePath, gate.Hold(sessiontest::Reply("0", Json::Value(Json::objectValue))));
    AnswerMsgBox(1);
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd, "btn_agree")));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return gate.Held() == 1; }));
    Turns();
    ASSERT_EQ(boxTexts.size(), 1u);
    EXPECT_EQ(boxTexts[0], L"同意【Anchor...】上麦直播，您将下麦");
    EXPECT_TRUE(wnd->IsOperating());
    EXPECT_EQ(Peer::BusyText(mgr), L"正在处理【Anchor...】的上麦申请，请稍后");
    // A second agreement while the first runs only shows what runs.
    PopupTip::ClearShown();
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd, "btn_agree")));
    Turns();
    EXPECT_EQ(Tips(), std::vector<std::wstring>{L"正在处理【Anchor...】的上麦申请，请稍后"});
    EXPECT_EQ(gate.Held(), 1u);
    gate.Open();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return wnd->AskRows()[0]->state == 1; }));
    EXPECT_EQ(Param(LastTo(kApprovePath), "anchorId"), "a1");
    EXPECT_EQ(Param(LastTo(kApprovePath), "type"), "1");
    EXPECT_EQ(Requests(kApprovePath), 1u);
    EXPECT_EQ(RowText(wnd, "confirm_time"), "15");
    // The prepare check goes to the applicant.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return CountSent("SendCustomMessage", "4105") == 1; }));
    const Json::Value check = LastParam("SendCustomMessage", "4105");
    ASSERT_TRUE(check.isObject());
    EXPECT_EQ(check["userId"].asString(), "a1");

    // The applicant's client confirms: the up call goes out and the row shows "对方已确认".
    Ready("a1", check["context"].asString(), "anchorApply", "1");
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Requests(kUpPath) == 1; }));
    EXPECT_EQ(Param(LastTo(kUpPath), "anchorId"), "a1");
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !wnd->IsOperating(); }));
    EXPECT_EQ(wnd->AskRows()[0]->state, 3);
    // The count-down's end keeps the confirmed row's page.
    Seconds(16);
    EXPECT_EQ(wnd->AskRows()[0]->state, 3);
    EXPECT_EQ(wnd->AskRows()[0]->switchCtrl->GetCurSel(), 3);
}

TEST_F(LiveRoomStageTest, APrepareCheckEndsByCodeAndOnlyATimeOutDropsTheRequest) {
    ChatRoomDetail* room = Room("u1", "1");
    ASSERT_NE(room, nullptr);
    Apply();
    AnchorAskWnd* wnd = OpenAnchorWindow();
    ASSERT_NE(wnd, nullptr);
    AnswerMsgBox(1);
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd, "btn_agree")));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return CountSent("SendCustomMessage", "4105") == 1; }));
    EXPECT_NE(room->anchorApplies.front().confirmDeadline, 0u);
    PopupTip::ClearShown();
    Seconds(15);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return room->anchorApplies.empty(); }));
    EXPECT_EQ(Tips(), std::vector<std::wstring>{L"上麦处理超时，对方可能暂时不在"});
    EXPECT_EQ(Requests(kUpPath), 0u);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return wnd->AskCount() == 0; }));
    EXPECT_FALSE(wnd->IsOperating());
}

TEST_F(LiveRoomStageTest, RefusalsAndPlatformFailuresReachTheWindowAsFailures) {
    ASSERT_NE(Room("u1", "1"), nullptr);
    Apply();
    AnchorAskWnd* wnd = OpenAnchorWindow();
    ASSERT_NE(wnd, nullptr);

    // A group discussion running: its own toast, nothing asked.
    ChatRoomDetail* room = chat->GetCurRoom();
    room->discussStatus = Discuss_Running;
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd, "btn_agree")));
    Turns();
    EXPECT_FALSE(wnd->IsOperating());
    EXPECT_EQ(Tips().size(), 1u);
    EXPECT_TRUE(server.RequestsTo(kPreparingPath).empty());
    room->discussStatus = Discuss_None;
    PopupTip::ClearShown();

    // An anchor being put on the microphone: nothing is approved.
    Json::Value goingUp;
    Json::Value someone;
    someone["anchorId"] = "a9";
    goingUp["data"].append(someone);
    Route(kPreparingPath, "0", goingUp);
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd, "btn_agree")));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !wnd->IsOperating(); }));
    EXPECT_EQ(Tips(), std::vector<std::wstring>{L"有主播正在上麦中，禁止操作"});
    EXPECT_EQ(Requests(kApprovePath), 0u);

    // The approval refused by the platform: toast, and the row stays to decide.
    Json::Value none;
    none["data"] = Json::Value(Json::arrayValue);
    Route(kPreparingPath, "0", none);
    Route(kApprovePath, "1001", Json::Value(Json::objectValue), "refused");
    PopupTip::ClearShown();
    AnswerMsgBox(1);
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd, "btn_agree")));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Requests(kApprovePath) == 1 && !wnd->IsOperating(); }));
    EXPECT_EQ(Tips(), std::vector<std::wstring>{L"调用后台接口失败"});
    EXPECT_EQ(wnd->AskRows()[0]->state, 0);
    EXPECT_EQ(CountSent("SendCustomMessage", "4105"), 0u);

    // A refused confirmation changes nothing.
    AnswerMsgBox(2);
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd, "btn_agree")));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !wnd->IsOperating(); }));
    EXPECT_EQ(Requests(kApprovePath), 1u);
}

TEST_F(LiveRoomStageTest, TheAssistantPutsAnchorsUpAndTakesTheLiveOneDown) {
    ChatRoomDetail* room = Room("a1", "4");
    ASSERT_NE(room, nullptr);
    room->anchorApplyOpen = true;
    for (PreparePlayUser& anchor : room->anchors) {
        if (anchor.userId == "u1") anchor.userName = "u1";
    }
    Json::Value live;
    live["anchorId"] = "a1";
    live["onlineTime"] = 0;
    Route(kAnchorsPath, "0", live);
    mgr->OnAir().ShowApplyWnd();
    AssistantWnd* wnd = Peer::Assistant(mgr);
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return wnd->AnchorRows().size() == 2 && wnd->IsPermitChecked(); }));
    EXPECT_EQ(wnd->AnchorRows()[0]->userId, "a1");
    EXPECT_EQ(wnd->AnchorRows()[0]->state, 0);
    EXPECT_EQ(wnd->AnchorRows()[1]->state, 1);

    // Up: one-name or two-name confirmation, then the assistant's up call for the row.
    AnswerMsgBox(1);
    ASSERT_TRUE(toolkit::test::Click(RowCtl(wnd, "anchor_list", 1, "btn_onlive")));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Requests(kAssistantUpPath) == 1 && !wnd->IsOperating(); }));
    EXPECT_EQ(boxTexts.back(), L"确定抱【u1】上麦直播，并将【Anchor...】下麦吗？");
    EXPECT_EQ(Param(LastTo(kAssistantUpPath), "anchorId"), "u1");
    EXPECT_EQ(Param(LastTo(kAssistantUpPath), "assistantId"), "u1");
    EXPECT_EQ(wnd->AnchorRows()[0]->userId, "u1");

    // Down fails on the platform: the failure is shown and answered, not taken as done.
    Route(kDownPath, "1002", Json::Value(Json::objectValue), "not now");
    PopupTip::ClearShown();
    AnswerMsgBox(1);
    ASSERT_TRUE(toolkit::test::Click(RowCtl(wnd, "anchor_list", 0, "btn_nonlive")));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Requests(kDownPath) == 1 && !wnd->IsOperating(); }));
    EXPECT_EQ(boxTexts.back(), L"确定将【u1】下麦结束直播吗？");
    // The live anchor of the room goes down, whichever row was clicked.
    EXPECT_EQ(Param(LastTo(kDownPath), "anchorId"), "a1");
    EXPECT_EQ(Tips(), std::vector<std::wstring>{L"not now"});
    EXPECT_EQ(wnd->AnchorRows()[0]->state, 0);

    // A refused permit switch puts the box back.
    dynamic_cast<toolkit::STabCtrl*>(toolkit::test::Find(wnd, "ask_switch"))->SetCurSel(1);
    Route(kMicConfigPath, "1003", Json::Value(Json::objectValue), "");
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd, "btn_permit")));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Requests(kMicConfigPath) == 1; }));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return wnd->IsPermitChecked(); }));
    EXPECT_EQ(Param(LastTo(kMicConfigPath), "status"), "0");
}

TEST_F(LiveRoomStageTest, TheApplicantAnswersTheCountDownBox) {
    struct Case {
        const char* name;
        int answer;  // 0 ok, 2 cancel, 5 time-out
        size_t requests;
    } cases[] = {{"ok", 0, 1}, {"cancel", 2, 0}, {"time-out", 5, 0}};
    ChatRoomDetail* room = Room("a1", "1");
    ASSERT_NE(room, nullptr);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer::ApplyPending(mgr) = true;
        const size_t sent = Sent("SendC2CCustomMessage").size();
        boxTexts.clear();
        if (c.answer == 0) ClickInModal("btn_ok");
        if (c.answer == 2) ClickInModal("btn_close");
        if (c.answer == 5) AnswerMsgBox(1, 20);
        const std::string context = "c" + std::to_string(++n);
        Command("a1", "4105", Check("u1", context, "anchorApply"));
        if (c.answer == 0) {
            const std::vector<Json::Value> req = Sent("SendC2CCustomMessage", sent + 1);
            Json::Value p;
            Im::ParseJsonText(req.back()["actionParam"].asString(), p);
            EXPECT_EQ(p["context"].asString(), context);
            EXPECT_EQ(p["connectType"].asString(), "1");
            EXPECT_EQ(SentTo().back(), "a1");
            AnswerReady("a1", 0);
            ASSERT_TRUE(trdtest::PumpUntil([&] { return CountSent("SendCustomMessage", "4106") == 1; }));
        } else {
            Turns();
            EXPECT_EQ(Sent("SendC2CCustomMessage").size(), sent);
        }
        if (c.answer == 5) EXPECT_EQ(boxTexts, std::vector<std::wstring>{L"刚您被邀请上麦直播，您超时未处理"});
        EXPECT_FALSE(Peer::ApplyPending(mgr));
    }
    // The user's own notice changes nothing.
    Peer::ApplyPending(mgr) = true;
    Command("u1", "4105", Check("u1", "own", "anchorApply"));
    EXPECT_TRUE(Peer::ApplyPending(mgr));
}

TEST_F(LiveRoomStageTest, TheAssistantMarksAnAgreedRequestAndDropsItAfterFifteenSeconds) {
    ChatRoomDetail* room = Room("a1", "4");
    ASSERT_NE(room, nullptr);
    Apply("a2", "Anchor Two");
    ASSERT_EQ(room->anchorApplies.size(), 1u);
    // A viewer's client may not send the notice.
    Command("v1", "4105", Check("a2", "x", "anchorApply"));
    EXPECT_EQ(room->anchorApplies.front().confirmDeadline, 0u);
    Command("a1", "4105", Check("a2", "c1", "anchorApply"));
    EXPECT_EQ(room->anchorApplies.front().confirmDeadline, win::NowMs() + 15000);
    Seconds(14);
    EXPECT_EQ(room->anchorApplies.size(), 1u);
    Seconds(1);
    EXPECT_TRUE(room->anchorApplies.empty());

    // An expiry after the room was left changes nothing.
    Apply("a2", "Anchor Two");
    Command("a1", "4105", Check("a2", "c2", "anchorApply"));
    LeaveParsedRoom();
    Seconds(15);
    EXPECT_EQ(chat->GetCurRoom(), nullptr);
}

TEST_F(LiveRoomStageTest, TheLiveAnchorMarksAnAssistantsAgreementWithAShortName) {
    ChatRoomDetail* room = Room("u1", "1");
    ASSERT_NE(room, nullptr);
    Apply("a1", "一二三四五六七");
    Command("s1", "4105", Check("a1", "c1", "anchorApply"));
    EXPECT_NE(room->anchorApplies.front().confirmDeadline, 0u);
    EXPECT_EQ(Peer::BusyText(mgr), L"正在处理【一二三四五六...】的上麦申请，请稍后");
    EXPECT_NE(Peer::InviteTimer(mgr), 0u);
    Seconds(15);
    EXPECT_TRUE(room->anchorApplies.empty());
}

}  // namespace
