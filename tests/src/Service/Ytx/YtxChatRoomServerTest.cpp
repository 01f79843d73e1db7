// The group-chat adapter's chat rooms, messages, speaker and microphone, and its life cycle against the voice-meeting
// layer and its peers.
#include "src/Service/Ytx/YtxFixture.h"

namespace ytxtest {
namespace {

// Exercises the adapter against an in-process hub that records each SDK call with its arguments
// and can inject reports, script return values or hold a call back. Peers act as the other room
// members, and the fixture copies the adapter's events into chats and members. Reports arrive on
// the layer's own thread and are queued for the UI thread, so a test must use Await or Pump before
// reading them. The echo of a sent message is the exception, as it is raised inside the send call.
TEST_F(YtxTest, EnteringAndLeavingAChatRoomComplete) {
    YLoggedIn();
    Result entered;
    ytx->EnterLiveChatRoom("Alice W", "r1", Into(entered));
    ASSERT_TRUE(Await(entered));
    EXPECT_EQ(entered.code, 0);
    EXPECT_EQ(entered.text, "");
    const auto enter = hub().CallsOf("ytx_EnterChatroom");
    ASSERT_EQ(enter.size(), 1u);
    // The display name is not passed on.
    EXPECT_EQ(std::vector<std::string>(enter[0].args.begin() + 1, enter[0].args.end()),
              (std::vector<std::string>{"r1", "", "", "", "2"}));
    // The service knows the user by the login name "E1u1", enterprise id plus user id, not by the
    // plain "u1".
    EXPECT_EQ(hub().ChatRoomMembers("r1"), std::vector<std::string>{kLoginName});

    Result left;
    ytx->ExitLiveChatRoom("r1", Into(left));
    ASSERT_TRUE(Await(left));
    EXPECT_EQ(left.code, 0);
    EXPECT_TRUE(hub().ChatRoomMembers("r1").empty());

    // Leaving again: the service's reason.
    Result again;
    ytx->ExitLiveChatRoom("r1", Into(again));
    ASSERT_TRUE(Await(again));
    EXPECT_EQ(again.code, ytx::kErrNotMember);
}

TEST_F(YtxTest, MessagesOfOtherMembersReachTheEventOnTheUiThread) {
    YLoggedIn();
    auto a = Peer("a");
    ASSERT_EQ(a->EnterChatRoom("r1"), ytx::kReasonOk);
    Entered("r1");
    ASSERT_EQ(a->SendChatRoomMessage("r1", "hello", "UserData={ROLE=2,NAME=a}", "after"), ytx::kReasonOk);
    Pump();
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].sender, "a");
    EXPECT_EQ(chats[0].extra, "after");
    EXPECT_EQ(chats[0].content, "hello");
    EXPECT_EQ(chats[0].roomId, "r1");
    EXPECT_EQ(chats[0].userData, "UserData={ROLE=2,NAME=a}");
    // The report starts on the layer's callback thread, so this holds only if the adapter hands it
    // over before raising the event.
    EXPECT_EQ(chats[0].thread, uiThread);
}

TEST_F(YtxTest, MessagesWithoutContentRaiseNothingAndTheUsersOwnAccountIsHisUserId) {
    YLoggedIn();
    // The empty message is injected first; the single event expected below must therefore come
    // from the second one.
    hub().InjectChatRoomMessage("", "UserData={ROLE=1}", "r1", "a");
    hub().InjectChatRoomMessage("mine", "UserData={ROLE=1}", "r1", kLoginName);
    Pump();
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].content, "mine");
    // The service's account "E1u1" is turned back into the user id "u1", so listeners can
    // recognise the user's own messages.
    EXPECT_EQ(chats[0].sender, kUserId);
}

TEST_F(YtxTest, ASentMessageIsEchoedBeforeTheSendReturns) {
    YLoggedIn();
    auto a = Peer("a");
    ASSERT_EQ(a->EnterChatRoom("r1"), ytx::kReasonOk);
    Entered("r1");

    ytx->SendChatRoomMessage("r1", "hi all", "UserData={ROLE=1,NAME=u}");
    // Checked without pumping, which proves that the echo was raised before the send returned.
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].sender, kUserId);
    EXPECT_EQ(chats[0].extra, "");
    EXPECT_EQ(chats[0].content, "hi all");
    EXPECT_EQ(chats[0].roomId, "r1");
    EXPECT_EQ(chats[0].userData, "UserData={ROLE=1,NAME=u}");
    // The first argument is compared with itself, so only the six after it are pinned down.
    EXPECT_EQ(hub().CallsOf("ytx_SendChatRoomMessage")[0].args,
              (std::vector<std::string>{hub().CallsOf("ytx_SendChatRoomMessage")[0].args[0], "1", "hi all", "r1",
                                        "UserData={ROLE=1,NAME=u}", "0", ""}));
    Pump();
    auto got = a->Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].account, kLoginName);
    EXPECT_EQ(got[0].content, "hi all");

    // A send the service refuses is echoed all the same, and no one hears of the failure.
    ytx->SendChatRoomMessage("not-entered", "lost", "");
    Pump();
    // One echo for each send: the successful message did not come back a second time through the
    // service.
    ASSERT_EQ(chats.size(), 2u);
    EXPECT_EQ(chats[1].content, "lost");
}

TEST_F(YtxTest, SpeakerVolumeIsCappedAndMuteFollowsTheSdksAnswer) {
    YLoggedIn();
    ytx->SetSpeakerVolume(80);
    EXPECT_EQ(hub().CallsOf("SetSpeakerVolume")[0].args, std::vector<std::string>{"80"});
    EXPECT_EQ(ytx->GetSpeakerVolume(), 80u);
    // Sets a level above the range directly in the hub; 300 must be read back as 255.
    hub().SetSpeakerVolumeRaw(300);
    EXPECT_EQ(ytx->GetSpeakerVolume(), 255u);

    EXPECT_FALSE(ytx->GetMuteStatus());
    EXPECT_TRUE(ytx->SetMute(true));
    EXPECT_TRUE(ytx->GetMuteStatus());
    // Makes the next SetMute call fail. The adapter must then keep reporting muted, and the
    // unscripted call after it succeeds again.
    hub().ScriptReturn("SetMute", 1);
    EXPECT_FALSE(ytx->SetMute(false));
    EXPECT_TRUE(ytx->GetMuteStatus());
    EXPECT_TRUE(ytx->SetMute(false));
    EXPECT_FALSE(ytx->GetMuteStatus());
    EXPECT_EQ(hub().CallsOf("SetMute").back().args, std::vector<std::string>{"0"});
}

TEST_F(YtxTest, TheQuitEventEmptiesBothEvents) {
    LoggedIn();
    ASSERT_FALSE(ytx->OnChatRoomMessage.empty());
    ASSERT_FALSE(ytx->OnMeetingMemberChanged.empty());
    Get<IApp>()->QuitEvent();
    EXPECT_TRUE(ytx->OnChatRoomMessage.empty());
    EXPECT_TRUE(ytx->OnMeetingMemberChanged.empty());
}

TEST_F(YtxTest, ATaskQueuedBeforeUnloadDoesNothingAfterIt) {
    YLoggedIn();
    // Holds the join's completion back, so that it is still pending when the other two reports are
    // injected.
    hub().Hold("JoinMeeting");
    Result joined;
    ytx->JoinVoiceMeeting("m1", Into(joined));
    // The reports run on the layer's thread and queue their tasks for the UI thread, which does not run them yet.
    hub().InjectChatRoomMessage("late", "", "r1", "a");
    hub().InjectMeetingMessage(kEcMeetingMemberJoined, "a", "m1");
    hub().Release("JoinMeeting");
    // Lets the layer's thread finish queuing while the UI thread stays unpumped, so the tasks are
    // still waiting when the module unloads.
    ASSERT_TRUE(hub().Drain());
    IModule* module = YtxImpl::ModuleRow();
    module->UnLoad();
    module->Release();
    // Runs the queued tasks after the module was unloaded and released. They must notice this and
    // touch neither the join's callback nor the events.
    Pump();
    EXPECT_EQ(joined.calls, 0);
    EXPECT_TRUE(chats.empty());
    EXPECT_TRUE(members.empty());
    EXPECT_FALSE(hub().CallbackThreadRunning());
}

}  // namespace
}  // namespace ytxtest
