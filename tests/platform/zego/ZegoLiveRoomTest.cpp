// The Zego stand-in's start, rooms, stream announcements, kicks, injected room events, scripted answers and its own
// log file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ZegoFixture.h"
#include "support/TempDir.h"
#include "zego/ZegoCodes.h"

namespace {

using zego_test::ZegoFixture;
using ZegoLiveRoomTest = ZegoFixture;

// InitSDK returns true in every case; a wrong app id or sign shows only later, in the code of the
// OnInitSDK answer and in Initialised() staying false.
TEST_F(ZegoLiveRoomTest, InitAnswersWithTheAcceptedAppIdAndSign) {
    const struct {
        const char* name;
        unsigned int appId;
        std::vector<unsigned char> sign;
        int want;
    } cases[] = {
        {"accepted", 77, {0x0a, 0x0b}, 0},
        {"another app id", 78, {0x0a, 0x0b}, zego::kErrInitFailed},
        {"another sign", 77, {0x0a, 0x0c}, zego::kErrInitFailed},
        {"a shorter sign", 77, {0x0a}, zego::kErrInitFailed},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh hub and an empty log, with the callbacks registered after
        // the reset as in SetUp. Without the clear, WaitForLine would be satisfied by the previous
        // case's OnInitSDK line.
        SCOPED_TRACE(c.name);
        Hub().Reset();
        log.Clear();
        log.RegisterAll();
        Hub().Client().SetAcceptedApp(77, {0x0a, 0x0b});
        ASSERT_TRUE(ZEGO::LIVEROOM::SetUser("u1", "User 1"));
        // The case table is const, so the sign is copied to have a writable buffer to pass.
        std::vector<unsigned char> sign = c.sign;
        ASSERT_TRUE(ZEGO::LIVEROOM::InitSDK(c.appId, sign.data(), static_cast<int>(sign.size())));
        ASSERT_TRUE(log.WaitForLine("OnInitSDK"));
        EXPECT_EQ(log.LinesOf("OnInitSDK"), std::vector<std::string>{"OnInitSDK " + std::to_string(c.want)});
        EXPECT_EQ(Hub().Client().Initialised(), c.want == 0);
    }
    EXPECT_TRUE(NoCallbackOnThisThread());
}

// InitSDK is refused before SetUser has given a user and again while the SDK is already started.
// UnInitSDK likewise succeeds once and is then refused.
TEST_F(ZegoLiveRoomTest, InitIsTakenOnlyWithAUserAndOnce) {
    unsigned char sign[] = {1};
    EXPECT_FALSE(ZEGO::LIVEROOM::InitSDK(1, sign, 1));
    EXPECT_FALSE(ZEGO::LIVEROOM::SetUser("", "x"));
    Start();
    EXPECT_FALSE(ZEGO::LIVEROOM::InitSDK(1, sign, 1));
    EXPECT_TRUE(ZEGO::LIVEROOM::UnInitSDK());
    EXPECT_FALSE(ZEGO::LIVEROOM::UnInitSDK());
    // Draining first lets a wrongly sent second answer reach the log, so the count of one shows
    // that refused calls get no answer.
    ASSERT_TRUE(Hub().Drain());
    EXPECT_EQ(log.LinesOf("OnInitSDK").size(), 1u);
    // Refused calls are recorded too: index 0 is the call without a user, 1 the one made by Start,
    // 2 the repeated one. The sign is recorded as hex, so the bytes 01 02 03 read "010203".
    const auto calls = Hub().CallsOf("InitSDK");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].args, (std::vector<std::string>{"1234", "010203", "3"}));
}

// The peers publish before the client logs in, so their streams arrive in the login's own answer.
// The stream s-c, published in room2, must not appear there.
TEST_F(ZegoLiveRoomTest, LoginListsTheStreamsOthersPublishInTheRoom) {
    auto peer = Hub().AddPeer();
    ASSERT_EQ(peer->Login("p1", "Peer 1", "room1"), 0);
    ASSERT_EQ(peer->Publish("s-a", "extra"), 0);
    ASSERT_EQ(peer->Publish("s-b"), 0);
    auto elsewhere = Hub().AddPeer();
    ASSERT_EQ(elsewhere->Login("p2", "Peer 2", "room2"), 0);
    ASSERT_EQ(elsewhere->Publish("s-c"), 0);
    EXPECT_FALSE(ZEGO::LIVEROOM::LoginRoom("room1", 1, ""));  // not started
    StartInRoom("room1");
    EXPECT_EQ(log.LinesOf("OnLoginRoom"), std::vector<std::string>{"OnLoginRoom 0 room1 [s-a@p1,s-b@p1]"});
    // The member list does not follow login order: p1 logged in first, yet anchor comes before it.
    EXPECT_EQ(Hub().RoomMembers("room1"), (std::vector<std::string>{"anchor", "p1"}));
    EXPECT_TRUE(NoCallbackOnThisThread());
}

// Type 2001 announces a stream that started and 2002 one that ended. The client's log carries the
// room and publisher, while the peer keeps only type and stream id.
TEST_F(ZegoLiveRoomTest, StreamsThatStartAndStopAreAnnouncedToTheOtherMembers) {
    StartInRoom("room1");
    auto peer = Hub().AddPeer();
    ASSERT_EQ(peer->Login("p1", "Peer 1", "room1"), 0);
    ASSERT_EQ(peer->Publish("s-a"), 0);
    ASSERT_TRUE(log.WaitForLine("OnStreamUpdated 2001 room1 [s-a@p1]"));
    ASSERT_EQ(peer->Unpublish("s-a"), 0);
    ASSERT_TRUE(log.WaitForLine("OnStreamUpdated 2002 room1 [s-a@p1]"));
    // The client's own stream reaches the peer, not the client.
    ASSERT_TRUE(ZEGO::LIVEROOM::StartPublishing("", "mine", 0, ""));
    ASSERT_TRUE(log.WaitForLine("OnPublishStateUpdate 0 mine"));
    ASSERT_TRUE(peer->WaitUntil([&] { return peer->StreamUpdates().size() == 1; }));
    EXPECT_EQ(peer->StreamUpdates(), std::vector<std::string>{"2001 mine"});
    // The stream is still being published here; leaving the room is what ends it, and the peer
    // sees that as 2002.
    ASSERT_TRUE(ZEGO::LIVEROOM::LogoutRoom());
    ASSERT_TRUE(log.WaitForLine("OnLogoutRoom 0 room1"));
    ASSERT_TRUE(peer->WaitUntil([&] { return peer->StreamUpdates().size() == 2; }));
    EXPECT_EQ(peer->StreamUpdates()[1], "2002 mine");
    // Still only the two updates about s-a, so the client was never told of its own stream
    // starting or ending.
    EXPECT_EQ(log.LinesOf("OnStreamUpdated").size(), 2u);
    EXPECT_TRUE(NoCallbackOnThisThread());
}

TEST_F(ZegoLiveRoomTest, ScriptedRefusalFailureAndSilenceBehaveAsScripted) {
    Start();
    // Refused: false, no effect, no answer.
    Hub().ScriptReturn("LoginRoom", 1);
    EXPECT_FALSE(ZEGO::LIVEROOM::LoginRoom("room1", 1, ""));
    // Failed: the code in the answer, no effect.
    Hub().ScriptCompletion("LoginRoom", 1234567);
    // The scripted refusal applied to one call only, so this login is taken. The scripted
    // completion is used up the same way, which lets the held login below succeed.
    EXPECT_TRUE(ZEGO::LIVEROOM::LoginRoom("room1", 1, ""));
    ASSERT_TRUE(log.WaitForLine("OnLoginRoom 1234567 room1 []"));
    EXPECT_TRUE(Hub().Client().Room().empty());
    // Silent: the login happens, its answer waits until released.
    Hub().Hold("LoginRoom");
    EXPECT_TRUE(ZEGO::LIVEROOM::LoginRoom("room1", 1, ""));
    ASSERT_TRUE(Hub().Drain());
    // The one line is the earlier 1234567 failure. The held answer is counted by HeldCount
    // instead, though the client is already in the room.
    EXPECT_EQ(log.LinesOf("OnLoginRoom").size(), 1u);
    EXPECT_EQ(Hub().HeldCount(), 1u);
    EXPECT_EQ(Hub().Client().Room(), "room1");
    Hub().Release("LoginRoom");
    ASSERT_TRUE(log.WaitForLine("OnLoginRoom 0 room1"));
    // Never answered: a held answer dropped by the reset.
    Hub().Hold("StartPublishing");
    EXPECT_TRUE(ZEGO::LIVEROOM::StartPublishing("", "s1", 0, ""));
    ASSERT_TRUE(Hub().Drain());
    EXPECT_TRUE(log.LinesOf("OnPublishStateUpdate").empty());
    // The call itself is recorded even though its answer never comes. The answer is still held
    // when the test ends, and TearDown resets the hub.
    EXPECT_EQ(Hub().CallNames().back(), "StartPublishing");
}

// Each event gets its own code, 11 to 15, so a mixed-up callback would show. The kick-out after
// the disconnect still names room9, and the AVKit event carries no room.
TEST_F(ZegoLiveRoomTest, InjectedRoomEventsReachTheMemberWithItsRoom) {
    StartInRoom("room9");
    Hub().Client().InjectTempBroken(11);
    Hub().Client().InjectReconnect(12);
    Hub().Client().InjectDisconnect(13);
    Hub().Client().InjectKickOut(14);
    Hub().Client().InjectAVKitEvent(15);
    ASSERT_TRUE(Hub().Drain());
    const std::vector<std::string> want{"OnTempBroken 11 room9", "OnReconnect 12 room9", "OnDisconnect 13 room9",
                                        "OnKickOut 14 room9", "OnAVKitEvent 15"};
    // Starting and logging in have already written lines, so only the tail of the log is compared.
    // The drain above makes sure all five events are in it.
    const auto lines = log.Lines();
    ASSERT_GE(lines.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - want.size(), lines.end()), want);
    EXPECT_TRUE(NoCallbackOnThisThread());
}

// The newer login wins: the client loses its room and its published stream, and is told the reason
// through OnKickOut.
TEST_F(ZegoLiveRoomTest, ALoginWithTheSameUserIdElsewhereKicksTheClientOut) {
    StartInRoom("room1", "u1");
    ASSERT_TRUE(ZEGO::LIVEROOM::StartPublishing("", "mine", 0, ""));
    ASSERT_TRUE(log.WaitForLine("OnPublishStateUpdate 0 mine"));
    auto peer = Hub().AddPeer();
    ASSERT_EQ(peer->Login("u1", "Same", "room1"), 0);
    ASSERT_TRUE(log.WaitForLine("OnKickOut " + std::to_string(zego::kKickReasonSameUser) + " room1"));
    ASSERT_TRUE(Hub().Drain());
    EXPECT_TRUE(Hub().Client().Room().empty());
    EXPECT_TRUE(Hub().StreamsIn("room1").empty());
    // The single u1 left is the peer; the client's membership under the same id is gone.
    EXPECT_EQ(Hub().RoomMembers("room1"), std::vector<std::string>{"u1"});
}

// The log folder is set before Start so that SetUser and InitSDK are both written to it. Masking
// keeps the first two bytes of the sign: 01 02 03 becomes "0102***".
TEST_F(ZegoLiveRoomTest, TheLayerWritesItsOwnLogWithTheSignMasked) {
    vktest::TempDir dir("zego-log");
    ASSERT_TRUE(ZEGO::LIVEROOM::SetLogDirAndSize(dir.Path().c_str(), 100 * 1024, nullptr));
    Start();
    const std::string text = dir.Read("zegoliveroom.log");
    EXPECT_NE(text.find("SetUser(anchor, anchor)"), std::string::npos) << text;
    EXPECT_NE(text.find("InitSDK(1234, 0102***, 3)"), std::string::npos) << text;
    // Searches the whole text, so the full sign may not turn up in any other line either.
    EXPECT_EQ(text.find("010203"), std::string::npos);
}

TEST_F(ZegoLiveRoomTest, TheLogSubFolderStaysInsideTheLogFolder) {
    vktest::TempDir dir("zego-log");
    ASSERT_TRUE(ZEGO::LIVEROOM::SetLogDirAndSize(dir.Path().c_str(), 100 * 1024, "sdk"));
    Start();
    EXPECT_NE(dir.Read("sdk/zegoliveroom.log").find("InitSDK("), std::string::npos);
    // The last path enters a and then climbs two levels, ending beside the log folder. It is
    // refused like the others, so looking only at how the path begins would not be enough.
    for (const char* escape : {"..", "../out", "a/../../out"}) {
        SCOPED_TRACE(escape);
        EXPECT_FALSE(ZEGO::LIVEROOM::SetLogDirAndSize(dir.Path().c_str(), 100 * 1024, escape));
    }
}

// The setup calls are made before Start, and the plain C audio function lands in the same ordered
// record as the ZEGO:: ones.
TEST_F(ZegoLiveRoomTest, SetupCallsAreRecordedWithTheirArguments) {
    ZEGO::LIVEROOM::SetBusinessType(0);
    ZEGO::LIVEROOM::SetUseTestEnv(false);
    ZEGO::LIVEROOM::SetAudioDeviceMode(1);
    EXPECT_TRUE(ZEGO::LIVEROOM::SetConfig("video_capture_device_id=device_path"));
    ZEGO::EXTERNAL_RENDER::SetVideoRenderType(5);
    zego_external_audio_device_set_audio_src_for_auxiliary_publish_channel(2);
    Start();
    EXPECT_TRUE(ZEGO::LIVEROOM::EnableAGC(false));
    EXPECT_TRUE(ZEGO::LIVEROOM::SetRoomConfig(true, true));
    const std::vector<std::string> names = Hub().CallNames();
    const std::vector<std::string> want{
        "SetBusinessType",    "SetUseTestEnv",
        "SetAudioDeviceMode", "SetConfig",
        "SetVideoRenderType", "zego_external_audio_device_set_audio_src_for_auxiliary_publish_channel"};
    ASSERT_GE(names.size(), want.size());
    // The offset of 7 skips the calls recorded before the test's body, while SetUp registered the
    // callbacks. It has to change if RegisterAll makes more or fewer recorded calls.
    EXPECT_EQ(std::vector<std::string>(names.begin() + 7, names.begin() + 7 + want.size()), want);
    EXPECT_EQ(Hub().Client().Config(), "video_capture_device_id=device_path");
    EXPECT_EQ(Hub().Client().AuxAudioSource(), 2);
    EXPECT_EQ(Hub().CallsOf("SetRoomConfig")[0].args, (std::vector<std::string>{"true", "true"}));
}

}  // namespace
