// The member card, the room and member mutes and following through the controller over the real chat-room and IM
// services: requests on the loopback platform server (held at a gate where a test needs one in flight), the mute
// messages the scripted media library records as sent, the card's buttons and avatar, boxes through the modal
// script.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "UI/PersonInfoWnd.h"
#include "src/LogCapture.h"
#include "src/Manager/LiveRoomMicLinkSupport.h"
#include "support/ReplyGate.h"
#include "support/SourcePaths.h"
#include "toolkit/TestDriver.h"

namespace {

using liveroomtest::Answer;
using liveroomtest::Into;

constexpr const char* kPersonPath = "/learn/app/personDetail.do";
constexpr const char* kRoomMutePath = "/learn/app/clientapi/live/liveRoomMute.do";
constexpr const char* kRoomUnmutePath = "/learn/app/clientapi/live/liveRoomUnmute.do";
constexpr const char* kForbidPath = "/learn/app/clientapi/live/liveForbidSendMsg.do";
constexpr const char* kFollowPath = "/learn/app/clientapi/live/liveFollow.do";

// Each test enters a room with EnterSeatRoom, routes the platform's replies and then drives
// mgr->Members() or a button on the card. Results are read from three places: the answer the
// caller gets, the requests the server counted, and the messages or card state left behind.
class LiveRoomMemberActionsTest : public liveroomtest::MicLinkFixture {
protected:
    void SetUp() override {
        MicLinkFixture::SetUp();
        // A fatal assertion inside WithWindows returns only from WithWindows. This wrapper also
        // ends SetUp, so a test does not go on without its windows.
        ASSERT_NO_FATAL_FAILURE(WithWindows());
    }
    // The platform's card of a member with the avatar at `avatar`.
    void RoutePerson(const std::string& avatar, bool following = false) {
        Json::Value body;
        body["userName"] = "Member";
        body["userImg"] = avatar;
        body["orgName"] = "Org";
        // The follow flag is sent as the strings "1" and "0", not as a JSON boolean.
        body["isFollow"] = following ? "1" : "0";
        Route(kPersonPath, "0", body);
    }
    // Avatars point at the loopback server, so a test can hold, refuse or count the downloads.
    std::string AvatarUrl(const std::string& name) { return server.HttpUrl() + "/avatars/" + name; }
    // The bytes come from a real PNG in the source tree, because one test waits for the picture to
    // be shown. If the file cannot be opened, the body is simply empty and no error is raised
    // here.
    vktest::ServerReply Picture() {
        std::ifstream in(vktest::SourceRoot() + "/resources/soui/image/avatar_female_30x30.png", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return vktest::ServerReply::Bytes(bytes, "image/png");
    }
    // The card is looked up afresh on each call and is null while none is open, so waits test it
    // for null before using it.
    PersonInfoWnd* Card() { return IWndManager::Find<PersonInfoWnd>(Get<IWndManager>()); }
    bool Shows(const char* name) {
        toolkit::SWindow* w = toolkit::test::Find(Card(), name);
        return w && w->IsVisible();
    }
    // A control that cannot be found counts as disabled. A false result therefore proves both that
    // the button exists and that it can be used.
    bool Disabled(const char* name) {
        toolkit::SWindow* w = toolkit::test::Find(Card(), name);
        return !w || w->IsDisabled();
    }
    // The mute messages sent to the room: "NickName|actionParam|MuteUserId|Content".
    std::vector<std::string> MuteMessages() {
        std::vector<std::string> out;
        // A message counts when its userAction is "7" and it has a MuteUserId. For a room mute
        // that field holds the switch, as in "主播|13|1|已开启全体禁言" with "1" for on and "0" for off.
        // For a member mute it holds the member's id, as in "助教|9|m1|...".
        for (const Json::Value& e : Sent("SendCustomMessage")) {
            if (e["userAction"].asString() != "7" || !e.isMember("MuteUserId")) continue;
            out.push_back(e["NickName"].asString() + "|" + e["actionParam"].asString() + "|" +
                          e["MuteUserId"].asString() + "|" + e["Content"].asString());
        }
        return out;
    }
};

TEST_F(LiveRoomMemberActionsTest, ASecondRoomMuteWhileOneIsOutIsDroppedAndALaterOneIsAccepted) {
    ASSERT_NE(EnterSeatRoom("u1", "1"), nullptr);
    vktest::ReplyGate gate;
    server.RouteHandler("POST", kRoomMutePath, gate.Hold(sessiontest::Reply("0", Json::Value(Json::objectValue))));
    Answer first;
    Answer second;
    mgr->Members().MuteRoom("R1", true, Into(first));
    // Waiting until the server holds the request proves the first mute is really in flight when
    // the second call is made.
    ASSERT_TRUE(gate.WaitForHeld(1));
    mgr->Members().MuteRoom("R1", true, Into(second));
    gate.Open();
    ASSERT_TRUE(WaitFor(first));
    EXPECT_EQ(first.code, 0);
    EXPECT_EQ(Requests(kRoomMutePath), 1u);
    // The dropped call gets no answer at all, not even an error, so a caller must not wait for its
    // callback.
    EXPECT_EQ(second.calls, 0);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return MuteMessages().size() == 1; }));
    EXPECT_EQ(MuteMessages()[0], "主播|13|1|已开启全体禁言");

    // Answered: the next request goes out.
    Route(kRoomUnmutePath, "0");
    Answer third;
    mgr->Members().MuteRoom("R1", false, Into(third));
    ASSERT_TRUE(WaitFor(third));
    EXPECT_EQ(third.code, 0);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return MuteMessages().size() == 2; }));
    EXPECT_EQ(MuteMessages()[1], "主播|13|0|已解除全体禁言");
    // A refusal answers the caller and tells the room nothing.
    Route(kRoomMutePath, "7", Json::Value(Json::objectValue), "no");
    Answer refused;
    mgr->Members().MuteRoom("R1", true, Into(refused));
    ASSERT_TRUE(WaitFor(refused));
    EXPECT_EQ(refused.code, 7);
    // A missing message cannot be waited for. The pending work is run first, so that a message
    // sent by mistake would already be in the count.
    Turns();
    EXPECT_EQ(MuteMessages().size(), 2u);
}

TEST_F(LiveRoomMemberActionsTest, MemberMutesTellTheRoomOrShowWhyNot) {
    ASSERT_NE(EnterSeatRoom("a1", "4"), nullptr);
    // Calling MuteUser with false sends no request and gives no answer; the cases below all mute.
    Answer unmute;
    mgr->Members().MuteUser("R1", "m1", "Ann", false, Into(unmute));
    Turns();
    EXPECT_EQ(Requests(kForbidPath), 0u);
    EXPECT_EQ(unmute.calls, 0);

    // With an empty platform message the box text depends on the code: -32 gives 无权禁言此人 and 9
    // gives 禁言失败. A message from the platform replaces either text. Success shows no box.
    const struct {
        const char* code;
        const char* message;
        const wchar_t* box;  // null: none
    } cases[] = {
        {"0", "ok", nullptr},   {"-32", "", L"无权禁言此人"}, {"-32", "not yours", L"not yours"},
        {"9", "", L"禁言失败"}, {"9", "later", L"later"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + c.message);
        Route(kForbidPath, c.code, Json::Value(Json::objectValue), c.message);
        boxTexts.clear();
        // The answer to the box is queued before the call that raises it, and only for the rows
        // that expect one.
        if (c.box) AnswerMsgBox(1);
        // Sent messages add up over the rows, so each row compares with its own starting count: 0
        // for the first row, then 1 for the four refusals.
        const size_t muted = MuteMessages().size();
        Answer done;
        mgr->Members().MuteUser("R1", "m1", "Ann", true, Into(done));
        ASSERT_TRUE(WaitFor(done));
        EXPECT_EQ(done.code, std::stoi(c.code));
        // The user id is accepted from the form or from the query string, so the test does not fix
        // how the request carries it.
        EXPECT_EQ(LastTo(kForbidPath).Form("userId").empty() ? LastTo(kForbidPath).Query("userId")
                                                             : LastTo(kForbidPath).Form("userId"),
                  "m1");
        if (c.box) {
            EXPECT_EQ(boxTexts, std::vector<std::wstring>{c.box});
            EXPECT_EQ(MuteMessages().size(), muted);
        } else {
            // The message to the room may come after the caller's answer, so it is waited for and
            // not checked at once.
            ASSERT_TRUE(trdtest::PumpUntil([&] { return MuteMessages().size() == muted + 1; }));
            EXPECT_EQ(MuteMessages().back(), "助教|9|m1|Ann已被禁止发言，请注意聊天礼仪");
        }
    }
}

TEST_F(LiveRoomMemberActionsTest, TheCardEnablesMutingOnlyForTheLivePresenterAndAssistants) {
    ChatRoomDetail* room = EnterSeatRoom("u1", "1");
    ASSERT_NE(room, nullptr);
    RoutePerson("");
    // The entered user is u1. A presenter may mute while u1 is the live anchor, but not while a1
    // is. An assistant may mute although a1 is live, and a viewer may not.
    const struct {
        int identity;
        const char* live;
        bool muteEnabled;
    } cases[] = {
        {Member_Anchor, "u1", true},
        {Member_Anchor, "a1", false},
        {Member_RoomAdmin, "a1", true},
        {Member_Viewer, "a1", false},
    };
    int shown = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identity);
        room->identity = c.identity;
        room->liveAnchor.userId = c.live;
        // A new id for each row, m1 to m4, makes the wait below prove that the card was filled
        // again and does not still show the previous row.
        const std::string member = "m" + std::to_string(++shown);
        mgr->Members().ShowPersonInfo("R1", member, true);
        ASSERT_TRUE(trdtest::PumpUntil([&] { return Card() && Card()->GetUserId() == member; }));
        EXPECT_EQ(Card()->GetFirstId(), "R1");
        EXPECT_TRUE(Card()->IsMuted());
        EXPECT_EQ(Disabled("btn_mute_off"), !c.muteEnabled);
        // This button stays enabled in every row, which shows that the role blocks muting alone
        // and not the whole card.
        EXPECT_FALSE(Disabled("btn_monitor_on"));
    }

    // A successful mute from the card shows it muted and stops its mute buttons.
    room->identity = Member_RoomAdmin;
    mgr->Members().ShowPersonInfo("R1", "m9", false);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Card() && Card()->GetUserId() == "m9"; }));
    EXPECT_FALSE(Card()->IsMuted());
    Route(kForbidPath, "0");
    toolkit::test::Click(toolkit::test::Find(Card(), "btn_mute_on"));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Card()->IsMuted(); }));
    EXPECT_TRUE(Disabled("btn_mute_off"));
}

TEST_F(LiveRoomMemberActionsTest, ACardReopenedForAnotherMemberKeepsItsOwnAvatar) {
    ASSERT_NE(EnterSeatRoom("u1", "1"), nullptr);
    vktest::ReplyGate gate;
    // The first picture is held back while the second one fails with 404. The second card then has
    // no picture of its own, so a visible user_avatar could only be the first member's.
    server.RouteHandler("GET", "/avatars/first.png", gate.Hold(Picture()));
    server.Route("GET", "/avatars/second.png", vktest::ServerReply::Status(404));
    RoutePerson(AvatarUrl("first.png"));
    LogCapture log;
    mgr->Members().ShowPersonInfo("R1", "m1", false);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Card() != nullptr; }));
    ASSERT_TRUE(gate.WaitForHeld(1)) << log.All();
    // Both cards ask the same person path, so the reply must be changed before the second card is
    // opened.
    RoutePerson(AvatarUrl("second.png"));
    mgr->Members().ShowPersonInfo("R1", "m2", false);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !server.RequestsTo("/avatars/second.png").empty(); }));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Card() && Card()->GetUserId() == "m2"; }));
    gate.Open();
    Turns();
    // The first member's picture arrived for a card that shows the second one: the default stays.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !server.RequestsTo("/avatars/first.png").empty(); }));
    // These extra turns give the late picture time to do harm, since there is no event to wait for
    // when it is ignored.
    for (int i = 0; i < 20; ++i) trdtest::PumpOnce();
    Turns();
    EXPECT_TRUE(Shows("member_avatar_default"));
    EXPECT_FALSE(Shows("user_avatar"));

    // The card's own member's picture shows.
    server.Route("GET", "/avatars/third.png", Picture());
    RoutePerson(AvatarUrl("third.png"));
    mgr->Members().ShowPersonInfo("R1", "m3", false);
    // This also shows that the picture's bytes can be displayed, so the hidden avatar above was
    // not just an unreadable image.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Card()->GetUserId() == "m3" && Shows("user_avatar"); }));
}

TEST_F(LiveRoomMemberActionsTest, FollowingUpdatesTheCardOnceThePlatformAgrees) {
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    RoutePerson("", false);
    mgr->Members().ShowPersonInfo("R1", "m1", false);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Card() != nullptr; }));
    EXPECT_FALSE(Card()->IsFollowing());
    vktest::ReplyGate gate;
    server.RouteHandler("POST", kFollowPath, gate.Hold(sessiontest::Reply("0", Json::Value(Json::objectValue))));
    Answer first;
    Answer second;
    mgr->Members().FollowUser("R1", "m1", true, Into(first));
    ASSERT_TRUE(gate.WaitForHeld(1));
    mgr->Members().FollowUser("R1", "m1", true, Into(second));
    // The card does not change ahead of the reply: while the request is held it still shows the
    // member as not followed.
    EXPECT_FALSE(Card()->IsFollowing());
    gate.Open();
    ASSERT_TRUE(WaitFor(first));
    // The card is already updated when the caller's answer has arrived, so no further wait is
    // needed.
    EXPECT_TRUE(Card()->IsFollowing());
    EXPECT_EQ(second.calls, 0);
    EXPECT_EQ(Requests(kFollowPath), 1u);
    // A refusal changes nothing on the card.
    Route(kFollowPath, "5");
    Answer refused;
    mgr->Members().FollowUser("R1", "m1", false, Into(refused));
    ASSERT_TRUE(WaitFor(refused));
    // The first request left the card at following, and the refused unfollow must leave it there.
    EXPECT_TRUE(Card()->IsFollowing());
}

}  // namespace
