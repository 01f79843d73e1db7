// The chat-room service as a module: made once by the registry, loaded with its handlers (custom elements, the
// request "4100", the login), unloaded with no timer left ticking, and emptied of the windows' events by the
// application's quit.
#include <gtest/gtest.h>

#include "Service/App/IApp.h"
#include "Service/ChatRoom/LiveRoomStatus.h"
#include "Service/Im/MsgSendInfo.h"
#include "Service/Timer/ITimer.h"
#include "src/LogCapture.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"

namespace chatroomtest {
namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ChatRoomFrameTest : public ChatRoomServerTest {};

// ExistsRow only asks, while Get makes the service when there is none. That is why the first check
// can still expect false after the fixture's set-up.
TEST_F(ChatRoomFrameTest, RegistryMakesTheServiceOnceAndAgainAfterRelease) {
    EXPECT_FALSE(ChatRoomService::ExistsRow());
    IChatRoom* first = Get<IChatRoom>();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(ChatRoomService::ExistsRow());
    EXPECT_EQ(Get<IChatRoom>(), first);
    // From here on the first pointer is stale and must not be used; the next Get is checked only
    // for being non-null, not for a different address.
    ChatRoomService::Create()->Release();
    EXPECT_FALSE(ChatRoomService::ExistsRow());
    EXPECT_NE(Get<IChatRoom>(), nullptr);
    EXPECT_TRUE(ChatRoomService::ExistsRow());
}

TEST_F(ChatRoomFrameTest, LoadRegistersTheCustomElementCommandAndLoginHandlers) {
    // Opened before the start, because the lines checked below are written during the login.
    LogCapture log;
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    // The login ran the service's login steps.
    EXPECT_TRUE(log.Contains("[proto]")) << log.All();
    EXPECT_TRUE(log.Contains("GetAllRoom")) << log.All();
    // "4100" already has its handler.
    EXPECT_FALSE(im->RegCmdHandler("4100", [](std::string, const Json::Value&, Im::CmdRespContext*) {}));
    // Custom elements reach the service's handler, which consumes none yet.
    Im::MsgSendInfo to("R1");
    Json::Value message(Json::objectValue);
    message["userAction"] = "4104";
    message["RoomId"] = "R1";
    // The log is checked straight after this call with no pump between, so the service must be
    // offered the message within the send itself.
    im->SendTxCustomMsg(to, message, nullptr);
    EXPECT_TRUE(log.Contains("chatRoom handle :4104")) << log.All();
}

// Unloaded, the service is no handler of the IM service any more: a custom element never reaches it.
TEST_F(ChatRoomFrameTest, UnloadedItIsOfferedNoCustomElement) {
    LogCapture log;
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    chat->UnLoad();
    Im::MsgSendInfo to("R1");
    Json::Value message(Json::objectValue);
    message["userAction"] = "4104";
    message["RoomId"] = "R1";
    im->SendTxCustomMsg(to, message, nullptr);
    // Gives a delivery on a later turn its chance, so that the missing log line means the handler
    // was not called rather than not called yet.
    Settle();
    EXPECT_FALSE(log.Contains("chatRoom handle :4104")) << log.All();
}

// Puts a real repeating timer behind each id the test peer lists, so the test does not depend on
// which of them a room would have started. A timer id added to the service is covered once the
// peer lists it.
TEST_F(ChatRoomFrameTest, UnloadLeavesNoTimerOfTheServiceTicking) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    ITimer* timer = Get<ITimer>();
    int ticks = 0;
    // Counted after the login, so timers of the other modules cancel out in the comparisons.
    const size_t before = TimerCount();
    for (uint64_t* id : ChatRoomServiceTestPeer::Timers(chat)) {
        *id = timer->SetRepeatTimer(1000, [&ticks](uint64_t) { ++ticks; });
    }
    ASSERT_EQ(TimerCount(), before + ChatRoomServiceTestPeer::Timers(chat).size());
    chat->UnLoad();
    EXPECT_EQ(TimerCount(), before);
    // An id of 0 means "no timer"; a stale id left here would look like a running one.
    for (uint64_t* id : ChatRoomServiceTestPeer::Timers(chat)) EXPECT_EQ(*id, 0u);
    // Five intervals of 1000 ms: a timer that survived the unload would have raised the tick
    // count.
    Advance(5000);
    for (int i = 0; i < 20; ++i) trdtest::PumpOnce();
    EXPECT_EQ(ticks, 0);
}

// Two groups of events are told apart: the first three lose their handlers on quit, the other
// three keep them.
TEST_F(ChatRoomFrameTest, QuitEmptiesTheWindowsEventsOnly) {
    ASSERT_NO_FATAL_FAILURE(Start());
    chat = ChatRoomService::Create();
    int calls = 0;
    chat->OnGroupReport += [&](std::string) { ++calls; };
    chat->OnRaiseHandSwitchNotify += [&](std::string, PlayType, bool) { ++calls; };
    chat->OnDiscussStatusChanged += [&](DiscussStatus) { ++calls; };
    // Firing the event by hand runs the quit handlers without ending the test program.
    Get<IApp>()->QuitEvent.Fire();
    chat->OnGroupReport.Fire("g");
    chat->OnRaiseHandSwitchNotify.Fire("R1", Type_ViewerApply, true);
    chat->OnDiscussStatusChanged.Fire(Discuss_Running);
    EXPECT_EQ(calls, 0);

    int kept = 0;
    chat->OnQuestionnaireRedPacketNotify +=
        [&](int, std::string, std::string, std::string, std::string, int) { ++kept; };
    chat->OnAnchorPlayStarted += [&] { ++kept; };
    chat->OnSecretAuthorizeNotify += [&](std::string, AuthorizeStat) { ++kept; };
    // A second quit, because the handlers of this group were subscribed after the first one and
    // have to live through one themselves.
    Get<IApp>()->QuitEvent.Fire();
    chat->OnQuestionnaireRedPacketNotify.Fire(0, "", "R1", "u1", "q1", 100);
    chat->OnAnchorPlayStarted.Fire();
    chat->OnSecretAuthorizeNotify.Fire("u2", Authorize_Granted);
    EXPECT_EQ(kept, 3);
}

TEST_F(ChatRoomFrameTest, RoomStatusReportRunsOneHourlyTimerUntilTheRoomIsLeft) {
    ASSERT_NO_FATAL_FAILURE(Start());
    LogCapture log;
    const size_t before = TimerCount();
    {
        LiveRoomStatus status;
        int deleted = 0;
        status.RoomDeleted += [&](std::string) { ++deleted; };
        status.EnterRoom();
        // Entering twice must not start a second timer, since only one id is kept to stop it by.
        status.EnterRoom();
        EXPECT_EQ(TimerCount(), before + 1);
        EXPECT_NE(status.TimerId(), 0u);
        Advance(LiveRoomStatus::kReportIntervalMs);
        status.LeaveRoom();
        EXPECT_EQ(status.TimerId(), 0u);
        EXPECT_EQ(status.RoomId(), "");
        EXPECT_EQ(TimerCount(), before);
        // Entered again and not left, so that the end of the scope has a running timer to clean
        // up.
        status.EnterRoom();
        EXPECT_EQ(TimerCount(), before + 1);
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(TimerCount(), before);  // destroyed with its timer
    // The repeated entry is logged too, hence three. The single leave shows that the destructor
    // stops the timer without going through LeaveRoom's log line.
    EXPECT_EQ(log.Count("LiveRoomStatus::EnterRoom"), 3u);
    EXPECT_EQ(log.Count("LiveRoomStatus::LeaveRoom"), 1u);
}

}  // namespace
}  // namespace chatroomtest
