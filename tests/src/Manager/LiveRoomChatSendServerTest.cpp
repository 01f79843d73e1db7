// Sending chat lines through the controller over the real chat-room, gift and IM services: the mute rules, the host's
// role suffix, paid questions with the recharge offer, and the edition's upload of announcements, read back from the
// scripted media library's sent messages and the loopback platform server's requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/Im/ChatSituation.h"
#include "Service/Im/ImMsg.h"
#include "Service/Im/MakeChatRoomTextMsg.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "UI/ChargeRiceWnd.h"
#include "UI/PopupTip.h"
#include "src/Manager/LiveRoomMicLinkSupport.h"

namespace {

// These paths serve twice: to script the server's replies and, except for the bankrupt check, to
// count the requests that arrived.
constexpr const char* kAskPath = "/learn/app/clientapi/live/gift/ask.do";
constexpr const char* kRechargePath = "/hrmsv3_qb_payment/h5/recharge/url";
constexpr const char* kBankUploadPath = "/learn/app/clientapi/live/bank/upload.do";
constexpr const char* kBankruptPath = "/learn/app/clientapi/live/bank/checkIsBankrupt.do";

// Send drives the controller; Lines and Tips read back what came of it. Both lists grow through a
// test (Tips until ClearShown), so the tests compare with an earlier count or clear first.
class LiveRoomChatSendTest : public liveroomtest::MicLinkFixture {
protected:
    // The base fixture comes first, because the server and session used below belong to it.
    // ASSERT_NO_FATAL_FAILURE is needed since a fatal assertion inside WithWindows only leaves
    // that helper. The shown tips are kept outside the fixture object, so they are cleared here
    // lest an earlier test's toast count in this one.
    void SetUp() override {
        MicLinkFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(WithWindows());
        PopupTip::ClearShown();
        // The user's display name, as the session reads it from the platform.
        Json::Value body;
        body["userName"] = "Teacher";
        server.Route("POST", "/learn/app/personDetail.do", sessiontest::Reply("0", body));
        sessiontest::Result person;
        // The reply comes asynchronously, so the name is checked only after the wait. The
        // role-suffix test relies on Own() being exactly this name.
        session->QueryPersonInfo(sessiontest::Into(person));
        ASSERT_TRUE(Wait(person));
        ASSERT_EQ(Own(), "Teacher");
    }
    // The room of the chat tests, neither it nor the user muted.
    ChatRoomDetail* ChatRoom(const std::string& liveAnchor, const std::string& identity) {
        // A failed entry is passed on as null, so callers must assert the result before they touch
        // the room.
        ChatRoomDetail* room = EnterSeatRoom(liveAnchor, identity);
        if (room) {
            room->globalMute = false;
            room->isMute = false;
        }
        return room;
    }
    std::string Own() { return Get<IUserSession>()->GetPersonInfo().userName; }
    // Hands a line of `situation` written as `senderName` to the controller.
    void Send(int situation, const std::string& senderName, const std::string& text = "hello") {
        // The sender id is fixed to "u1"; only the display name varies. A row is therefore "live"
        // when the room's live anchor is "u1" too.
        Im::ImMsg* msg = MakeChatRoomTextMsg(situation, "u1", senderName, "R1", text);
        mgr->Members().SendMsg(msg->GetConversation(), msg);
        // Gives up this function's own reference; msg must not be used after this. Work may still
        // be under way when Send returns, so a test that expects a line waits for it with
        // PumpUntil.
        msg->Release();
        Turns();
    }
    // The chat lines sent to the room: "NickName: Content".
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        for (const Json::Value& e : Sent("SendCustomMessage")) {
            // Custom messages also carry other actions, and those with MuteUserId are not chat
            // lines. Without both conditions the counts the tests compare would include them.
            if (e["userAction"].asString() == "7" && !e.isMember("MuteUserId")) {
                out.push_back(e["NickName"].asString() + ": " + e["Content"].asString());
            }
        }
        return out;
    }
    std::vector<std::wstring> Tips() {
        std::vector<std::wstring> out;
        for (const auto& r : PopupTip::Shown()) out.push_back(r.text);
        return out;
    }
};

// The rows differ by who writes and who is live. A presenter with the room muted is refused while
// "a1" is live, but passes once "u1" is, even though muted personally as well; an assistant passes
// with both mutes set and "a1" live.
TEST_F(LiveRoomChatSendTest, TheMuteRulesRefuseWithTheirBoxAndLetTheLivePresenterAndAssistantsWrite) {
    ChatRoomDetail* room = ChatRoom("a1", "3");
    ASSERT_NE(room, nullptr);
    const struct {
        const char* name;
        int identity;
        bool selfMuted;
        bool roomMuted;
        const char* live;
        const wchar_t* box;  // null: sent
    } cases[] = {
        {"muted viewer", Member_Viewer, true, false, "a1", L"您已被禁言"},
        {"viewer in a muted room", Member_Viewer, false, true, "a1", L"直播室已被禁言"},
        {"viewer", Member_Viewer, false, false, "a1", nullptr},
        {"presenter not live, muted room", Member_Anchor, false, true, "a1", L"直播室已被禁言"},
        {"presenter, nobody live, muted room", Member_Anchor, false, true, "", L"直播室已被禁言"},
        {"live presenter, muted room", Member_Anchor, true, true, "u1", nullptr},
        {"assistant, muted room", Member_RoomAdmin, true, true, "a1", nullptr},
    };
    // One room object is changed in place for every row, so each row sets all four fields; one
    // left out would carry over from the row before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        room->identity = c.identity;
        room->isMute = c.selfMuted;
        room->globalMute = c.roomMuted;
        room->liveAnchor.userId = c.live;
        boxTexts.clear();
        // The answer is queued before Send because the box comes up during that call. Rows that
        // expect no box queue none.
        if (c.box) AnswerMsgBox(1);
        // Earlier rows have already sent lines, so success means exactly one more than this count
        // and refusal means the same count.
        const size_t sent = Lines().size();
        Send(Im::kSituationViewer, "Alias");
        if (c.box) {
            EXPECT_EQ(boxTexts, std::vector<std::wstring>{c.box});
            EXPECT_EQ(Lines().size(), sent);
        } else {
            ASSERT_TRUE(trdtest::PumpUntil([&] { return Lines().size() == sent + 1; }));
            EXPECT_EQ(Lines().back(), "Alias: hello");
        }
    }
}

// Each staff role is tried with its own display name and with another one. With "Teacher" the live
// presenter's line reads "Teacher（主播）: hello", while "Alias" stays "Alias: hello". A viewer gets
// no suffix even under the display name.
TEST_F(LiveRoomChatSendTest, TheHostsRoleSuffixComesOnlyWhenTheSenderNameIsTheDisplayName) {
    ChatRoomDetail* room = ChatRoom("u1", "1");
    ASSERT_NE(room, nullptr);
    const std::string own = Own();
    ASSERT_FALSE(own.empty());
    const struct {
        int identity;
        const char* live;
        std::string sender;
        std::string shown;
    } cases[] = {
        {Member_Anchor, "u1", own, own + "（主播）"},
        {Member_Anchor, "u1", "Alias", "Alias"},
        {Member_RoomAdmin, "a1", own, own + "（助教）"},
        {Member_RoomAdmin, "a1", "Alias", "Alias"},
        {Member_Viewer, "a1", own, own},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identity);
        room->identity = c.identity;
        room->liveAnchor.userId = c.live;
        const size_t sent = Lines().size();
        Send(Im::kSituationViewer, c.sender);
        ASSERT_TRUE(trdtest::PumpUntil([&] { return Lines().size() == sent + 1; }));
        EXPECT_EQ(Lines().back(), c.shown + ": hello");
    }
}

// The steps build on each other: only the first question is sent, so Lines() staying at 1 to the
// end shows that no later step sent or resent one. A scripted route stays in force until it is
// replaced.
TEST_F(LiveRoomChatSendTest, APaidQuestionGoesOutOnceAcceptedOffersARechargeWhenShortAndElseShowsWhy) {
    ChatRoomDetail* room = ChatRoom("a1", "3");
    ASSERT_NE(room, nullptr);
    // Accepted: the gift service is asked once and the question goes out once.
    server.Route("POST", kAskPath, sessiontest::Reply(0, Json::Value(Json::objectValue)));
    Send(Im::kSituationQuestion, "Asker", "why?");
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Lines().size() == 1; }));
    EXPECT_EQ(Lines()[0], "Asker: why?");
    ASSERT_EQ(Requests(kAskPath), 1u);
    const vktest::RecordedRequest ask = LastTo(kAskPath);
    // Takes a parameter from the query and falls back to the form, so the test does not depend on
    // which of them carries it.
    auto param = [&ask](const char* key) { return ask.Query(key).empty() ? ask.Form(key) : ask.Query(key); };
    EXPECT_EQ(param("roomId"), "R1");
    EXPECT_EQ(param("userName"), "Asker");
    EXPECT_EQ(param("content"), "why?");
    EXPECT_EQ(param("dataSource"), "1");

    // Balance too low, recharge declined: nothing sent, nothing asked, nothing opened.
    server.Route("POST", kAskPath, sessiontest::Reply(20002, Json::Value(Json::objectValue), "short"));
    boxTexts.clear();
    AnswerMsgBox(2);
    Send(Im::kSituationQuestion, "Asker", "again?");
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !boxTexts.empty(); }));
    // Runs what the declined box may have set off, so that the zero counts below mean something.
    Turns();
    EXPECT_EQ(boxTexts, std::vector<std::wstring>{L"余额不足，是否充值米粒？"});
    EXPECT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Requests(kRechargePath), 0u);
    // No group at all and a group without this window both count as not opened.
    const WndGroup* charges = Get<IWndManager>()->FindGroup(IWndManager::KeyOf<ChargeRiceWnd>());
    EXPECT_TRUE(charges == nullptr || charges->Find("H5ChargeCenter") == nullptr);

    // Accepted: the recharge page opens with the platform's address.
    server.Route("POST", kRechargePath, sessiontest::Reply("0", Json::Value("https://pay.example/recharge?order=1")));
    // The ask route still answers 20002, so the same question leads to the box again, this time
    // accepted.
    AnswerMsgBox(1);
    Send(Im::kSituationQuestion, "Asker", "again?");
    // The page can open only after the recharge address has come back from the server, hence the
    // wait. The group may not exist yet, so it is checked before Find.
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        const WndGroup* group = Get<IWndManager>()->FindGroup(IWndManager::KeyOf<ChargeRiceWnd>());
        return group && group->Find("H5ChargeCenter");
    }));
    auto* charge = dynamic_cast<ChargeRiceWnd*>(
        Get<IWndManager>()->FindGroup(IWndManager::KeyOf<ChargeRiceWnd>())->Find("H5ChargeCenter"));
    ASSERT_NE(charge, nullptr);
    EXPECT_EQ(charge->PayUrl(), "https://pay.example/recharge?order=1");
    // Opening the recharge page does not send the question that was short of balance.
    EXPECT_EQ(Lines().size(), 1u);
    // Closes the page so the next attempt starts without an open charge window.
    charge->Close();
    Turns();

    // The recharge address cannot be had: a toast.
    server.Route("POST", kRechargePath, sessiontest::Reply("5", Json::Value(), "down"));
    AnswerMsgBox(1);
    Send(Im::kSituationQuestion, "Asker", "again?");
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !Tips().empty(); }));
    EXPECT_EQ(Tips(), std::vector<std::wstring>{L"网络异常，请稍后重试"});

    // Another refusal: its text as a toast, nothing sent.
    PopupTip::ClearShown();
    server.Route("POST", kAskPath, sessiontest::Reply(31, Json::Value(Json::objectValue), "no questions now"));
    // Code 31 is not the short-balance code 20002, so no box answer is queued; the reply's own
    // text becomes the toast.
    Send(Im::kSituationQuestion, "Asker", "third?");
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !Tips().empty(); }));
    EXPECT_EQ(Tips(), std::vector<std::wstring>{L"no questions now"});
    EXPECT_EQ(Lines().size(), 1u);
}

// The same announcement is sent before and after the session learns of the edition, so the upload
// count goes from 0 to 1 while the chat line goes out both times.
TEST_F(LiveRoomChatSendTest, AnAnnouncementIsUploadedOnlyInTheBankruptEditionAndSentEither) {
    ChatRoomDetail* room = ChatRoom("u1", "1");
    ASSERT_NE(room, nullptr);
    server.Route("POST", kBankUploadPath, sessiontest::Reply("0", Json::Value(Json::objectValue)));
    Send(Im::kSituationAnchorNotice, "Alias", "notice one");
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Lines().size() == 1; }));
    EXPECT_EQ(Requests(kBankUploadPath), 0u);

    // Both methods are routed, so the check is answered whichever one it uses.
    server.Route("GET", kBankruptPath, sessiontest::Reply("0", sessiontest::Member("isBankrupt", "1")));
    server.Route("POST", kBankruptPath, sessiontest::Reply("0", sessiontest::Member("isBankrupt", "1")));
    int checked = 0;
    // The callback only counts that an answer came; the result is read from the session
    // afterwards. The counter is a local captured by reference, so the test waits for the call
    // before going on.
    Get<IUserSession>()->CheckIsBankrupt([&checked](int, std::string, bool) { ++checked; });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return checked > 0; }));
    ASSERT_TRUE(Get<IUserSession>()->IsBankrupt());
    Send(Im::kSituationAnchorNotice, "Alias", "notice two");
    // The chat line and the upload go to different places and may finish in either order, so the
    // wait covers both.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Lines().size() == 2 && Requests(kBankUploadPath) == 1; }));
    const vktest::RecordedRequest upload = LastTo(kBankUploadPath);
    EXPECT_EQ(upload.Form("info").empty() ? upload.Query("info") : upload.Form("info"), "notice two");
    // Other lines are not uploaded.
    Send(Im::kSituationViewer, "Alias", "plain");
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Lines().size() == 3; }));
    EXPECT_EQ(Requests(kBankUploadPath), 1u);
}

}  // namespace
