// The Zego adapter's set-up and rooms against the Zego cloud: starting and stopping the SDK, its log folder, login,
// entering and leaving rooms and the streams a login announces.
#include <gtest/gtest.h>

#include "libonair/LogCapture.h"
#include "libonair/liveMerge/ZegoAdapterFixture.h"
#include "support/TempDir.h"
#include "zego/LiveRoom.h"

namespace onair_test {
namespace {

// Drives the live adapter against a hub that records each SDK call and can hold back, release or
// script its answers. A test usually starts the SDK, clears or arms the hub, calls the adapter,
// then compares the recorded calls, the completion entries and the room events. Some answers come
// within the call and are read at once; others arrive on another thread, so the test first waits
// for the completion count, drains the hub or joins the peer's workers. Completion entries read as
// the name, the code and any message, and event entries as a stream id, a blank and the code.
struct KeyCase {
    std::string key;
    bool started;      // InitSDK was called
    std::string sign;  // the sign bytes handed over, as hex
    std::string length;
};

// Blanks around an item are ignored, the prefix may be 0x or 0X, and one or two hex digits make a
// byte. One bad item refuses the whole key.
TEST_F(ZegoAdapterTest, AppKeyItemsBecomeTheSignBytes) {
    std::string thirtyThree;
    std::string thirtyTwoHex;
    for (int i = 0; i < 33; ++i) {
        // Builds 0x00,0x01 up to 0x20. "%x" gives one digit below 16, so a zero is put in front: 9
        // becomes 0x09, 32 becomes 0x20.
        thirtyThree += (i == 0 ? "" : ",") + std::string("0x") + (i < 16 ? "0" : "") + [&] {
            char text[4];
            std::snprintf(text, sizeof(text), "%x", i);
            return std::string(text);
        }();
        // The expected hex stops at item 31, because only the first 32 bytes are handed over and
        // the 33rd item is dropped without failing the start.
        if (i < 32) {
            char text[4];
            std::snprintf(text, sizeof(text), "%02x", i);
            thirtyTwoHex += text;
        }
    }
    // The refused keys have, in turn, an item that is no hex, one with three digits, nothing after
    // the last comma, and items without the prefix.
    const KeyCase cases[] = {
        {"0x01,0xab,0x7F", true, "01ab7f", "3"},
        {"", true, "", "0"},
        {thirtyThree, true, thirtyTwoHex, "32"},
        {" 0x1 , 0XfE ", true, "01fe", "2"},
        {"0x01,zz", false, "", ""},
        {"0x01,0x123", false, "", ""},
        {"0x01,", false, "", ""},
        {"01,02", false, "", ""},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.key);
        // The hub is emptied and the adapter replaced for each key, so the recorded calls belong
        // to this case alone.
        Hub().Reset();
        adapter = std::make_unique<VKLiveMergeInter::CVKLiveAPI_Zego>();
        const int code = Start(Record(c.key));
        const auto calls = Hub().CallsOf("InitSDK");
        if (!c.started) {
            EXPECT_EQ(code, -1);
            EXPECT_TRUE(calls.empty());
            // The key is checked before anything reaches the SDK: a bad one leaves not even the
            // set-up calls that precede InitSDK.
            EXPECT_TRUE(Hub().Calls().empty());
            continue;
        }
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args, (std::vector<std::string>{"1234", c.sign, c.length}));
        adapter->uninit(nullptr);
    }
}

TEST_F(ZegoAdapterTest, InitCallsFollowTheStartOrder) {
    ASSERT_EQ(Start(), 0);
    // The whole list is compared, so an added, missing or moved call fails. Callbacks, render
    // type, factories and screen capture are set before InitSDK; EnableAGC, SetRoomConfig and
    // SetMediaSideCallback follow it.
    const std::vector<std::string> expected = {
        "SetBusinessType",
        "SetUser",
        "SetUseTestEnv",
        "SetLivePublisherCallback",
        "SetLivePlayerCallback",
        "SetRoomCallback",
        "SetDeviceStateCallback",
        "SetLiveEventCallback",
        "SetAudioDeviceMode",
        "SetConfig",
        "SetVideoRenderType",
        "SetVideoRenderCallback",
        "SetVideoCaptureFactory",
        "SetVideoFilterFactory",
        "zego_external_audio_device_set_audio_src_for_auxiliary_publish_channel",
        "zego_screencapture_reg_capture_error_notify",
        "zego_screencapture_reg_window_moved_notify",
        "zego_screencapture_reg_frame_notify",
        "zego_screencapture_init",
        "InitSDK",
        "EnableAGC",
        "SetRoomConfig",
        "SetMediaSideCallback",
    };
    EXPECT_EQ(CallNames(), expected);
    EXPECT_EQ(Hub().CallsOf("SetUser")[0].args, (std::vector<std::string>{"u1", "u1"}));
    EXPECT_EQ(Hub().CallsOf("SetConfig")[0].args[0], "video_capture_device_id=device_path");
    EXPECT_EQ(Hub().CallsOf("SetVideoRenderType")[0].args[0], "5");
    // The adapter is the main channel's camera frame filter factory.
    EXPECT_EQ(
        Hub().CallsOf("SetVideoFilterFactory")[0].args,
        (std::vector<std::string>{
            std::to_string(reinterpret_cast<uintptr_t>(static_cast<AVE::VideoFilterFactory*>(adapter.get()))), "0"}));
    EXPECT_EQ(Hub().CallsOf("EnableAGC")[0].args[0], "false");
    EXPECT_TRUE(peer->Initialised());
}

TEST_F(ZegoAdapterTest, CloudAnswerCompletesInitOnceAndReInitIsRefused) {
    ASSERT_EQ(Start(), 0);
    // A repeated initialised notice finds no completion.
    adapter->OnInitSDK(0);
    // Drops the calls of the first start, so that the check below sees only what the second init
    // causes.
    Hub().ClearCalls();
    adapter->init(Record(), completions.Make("reinit"));
    // Start hands back its code as a return value and leaves no entry here, so the refused init is
    // the only one.
    EXPECT_EQ(completions.Entries(), std::vector<std::string>{"reinit -1"});
    EXPECT_TRUE(Hub().Calls().empty());
}

TEST_F(ZegoAdapterTest, ARefusedStartAnswersTheCompletionWithItsCode) {
    // The cloud now accepts a different app id from the record's 1234, so the start is refused.
    Hub().Client().SetAcceptedApp(99, {0x01});
    EXPECT_NE(Start(), 0);
    EXPECT_FALSE(peer->Initialised());
}

TEST_F(ZegoAdapterTest, AReplacedOrStrandedInitCompletionIsAnsweredWithMinusOne) {
    // With the answer held back, the first completion is still waiting when uninit runs, and
    // uninit has to answer it.
    Hub().Hold("InitSDK");
    adapter->init(Record(), completions.Make("first"));
    adapter->uninit(nullptr);
    EXPECT_EQ(completions.Entries(), std::vector<std::string>{"first -1"});
    adapter->init(Record(), completions.Make("second"));
    // The third replaces the waiting second; the SDK refuses its start, since the second one's is under way.
    adapter->init(Record(), completions.Make("third"));
    EXPECT_EQ(completions.Entries(), (std::vector<std::string>{"first -1", "second -1", "third -1"}));
}

TEST_F(ZegoAdapterTest, TheLogShowsTheAppKeyMasked) {
    // Must exist before the start, whose log lines it is to catch.
    LogCapture log;
    ASSERT_EQ(Start(Record("0x5a,0x6b,0x7c")), 0);
    // The first key item stays readable and the rest is replaced by asterisks.
    EXPECT_TRUE(log.Contains("appKey:0x5a***"));
    EXPECT_FALSE(log.Contains("0x6b"));
}

TEST_F(ZegoAdapterTest, LoginRestartsAStoppedSdkWithTheKeptRecord) {
    // Never started: nothing to restart with.
    adapter->login(completions.Make("none"));
    EXPECT_EQ(completions.Entries(), std::vector<std::string>{"none -1"});

    // These sign bytes differ from the record's 01 02 03, so the start fails, yet the record is
    // kept for login to use.
    Hub().Client().SetAcceptedApp(1234, {0x09});
    EXPECT_NE(Start(), 0);
    Hub().ClearCalls();
    adapter->login(completions.Make("refused"));
    ASSERT_TRUE(completions.WaitFor(2));
    EXPECT_EQ(completions.Entries()[1], "refused -1");
    // A restart tears the SDK down before it initialises it again, even though the earlier start
    // had failed.
    const auto names = CallNames();
    const auto uninit = std::find(names.begin(), names.end(), "UnInitSDK");
    const auto init = std::find(names.begin(), names.end(), "InitSDK");
    EXPECT_TRUE(uninit != names.end() && init != names.end() && uninit < init);

    // With the matching sign bytes the same kept record now starts, without another init from the
    // caller.
    Hub().Client().SetAcceptedApp(1234, {0x01, 0x02, 0x03});
    adapter->login(completions.Make("started"));
    ASSERT_TRUE(completions.WaitFor(3));
    EXPECT_EQ(completions.Entries()[2], "started 0");
    adapter->login(completions.Make("again"));
    // Read without waiting: once the SDK runs, login answers within the call.
    EXPECT_EQ(completions.Entries()[3], "again 0");
}

TEST_F(ZegoAdapterTest, LogPathGetsOneZegoLogFolder) {
    vktest::TempDir dir("zegolog");
    // A path with and without its closing slash must give the same folder, with no doubled slash.
    for (const std::string& path : {dir.Path(), dir.Path() + "/"}) {
        Hub().ClearCalls();
        adapter->SetLogPath(path.c_str());
        const std::string folder = dir.Path() + "/zegoLog/";
        ASSERT_EQ(CallCount("SetLogDirAndSize"), 1u);
        EXPECT_EQ(Hub().CallsOf("SetLogDirAndSize")[0].args[0], folder);
        EXPECT_EQ(Hub().CallsOf("SetLogDirAndSize")[0].args[1], "104857600");
        EXPECT_EQ(Hub().CallsOf("zego_screencapture_set_log_level")[0].args, (std::vector<std::string>{"4", folder}));
    }
}

TEST_F(ZegoAdapterTest, EnterRoomBeforeTheSdkStartsAnswersMinusOne) {
    adapter->EnterRoom(Room(), completions.Make("enter"));
    EXPECT_EQ(completions.Entries(), std::vector<std::string>{"enter -1"});
    EXPECT_EQ(Events("onEnterRoom"), std::vector<std::string>{" -1"});
    EXPECT_EQ(CallCount("LoginRoom"), 0u);
}

TEST_F(ZegoAdapterTest, TwoEnterRoomsDuringOneLoginAreAnsweredInOrderByItsResult) {
    ASSERT_EQ(Start(), 0);
    // Keeps the first login under way, so that the second EnterRoom meets room state 1.
    Hub().Hold("LoginRoom");
    adapter->EnterRoom(Room(), completions.Make("a"));
    adapter->EnterRoom(Room(), completions.Make("b"));
    // The second request joins the waiting login instead of sending another.
    EXPECT_EQ(CallCount("LoginRoom"), 1u);
    EXPECT_EQ(peer->RoomState(), 1);
    Hub().Release("LoginRoom");
    ASSERT_TRUE(completions.WaitFor(2));
    // The completions may be in before the event thread is done; draining it makes the event count
    // below final.
    ASSERT_TRUE(Hub().Drain());
    EXPECT_EQ(completions.Entries(), (std::vector<std::string>{"a 0 enter room", "b 0 enter room"}));
    // One login result gives one room event, though it answers two completions.
    EXPECT_EQ(Events("onEnterRoom"), std::vector<std::string>{" 0"});
    EXPECT_EQ(peer->RoomState(), 2);
    EXPECT_EQ(Hub().Client().Room(), "room1");

    adapter->EnterRoom(Room(), completions.Make("c"));
    // Already in the room (state 2), the request is answered at once with 0 and a further event,
    // without a new LoginRoom.
    EXPECT_EQ(completions.Entries().back(), "c 0 reEnter");
    EXPECT_EQ(Events("onEnterRoom"), (std::vector<std::string>{" 0", " 0"}));
    EXPECT_EQ(CallCount("LoginRoom"), 1u);
}

TEST_F(ZegoAdapterTest, ARefusedLoginRemovesItsCompletion) {
    ASSERT_EQ(Start(), 0);
    // The call itself fails here, so no result will follow and the completion must be answered and
    // removed on the spot.
    Hub().ScriptReturn("LoginRoom", 1);
    adapter->EnterRoom(Room(), completions.Make("refused"));
    EXPECT_EQ(completions.Entries(), std::vector<std::string>{"refused -1"});
    EXPECT_EQ(Events("onEnterRoom"), std::vector<std::string>{" -1"});
    EXPECT_EQ(peer->RoomState(), 0);
    // The next login's result answers only its own completion.
    adapter->EnterRoom(Room(), completions.Make("next"));
    ASSERT_TRUE(completions.WaitFor(2));
    EXPECT_EQ(completions.Entries(), (std::vector<std::string>{"refused -1", "next 0 enter room"}));
}

TEST_F(ZegoAdapterTest, ALoginFailureResetsTheRoomState) {
    ASSERT_EQ(Start(), 0);
    // Unlike a refused call, this login is accepted and its result then brings code 5, which
    // reaches the completion unchanged.
    Hub().ScriptCompletion("LoginRoom", 5);
    adapter->EnterRoom(Room(), completions.Make("enter"));
    ASSERT_TRUE(completions.WaitFor(1));
    EXPECT_EQ(completions.Entries(), std::vector<std::string>{"enter 5 enter room"});
    EXPECT_EQ(peer->RoomState(), 0);
}

TEST_F(ZegoAdapterTest, UninitAnswersPendingRoomLogins) {
    ASSERT_EQ(Start(), 0);
    Hub().Hold("LoginRoom");
    adapter->EnterRoom(Room(), completions.Make("a"));
    adapter->EnterRoom(Room(), completions.Make("b"));
    adapter->uninit(completions.Make("uninit"));
    // Waiting logins are answered in the order they were made, and before uninit's own completion.
    EXPECT_EQ(completions.Entries(), (std::vector<std::string>{"a -1 enter room", "b -1 enter room", "uninit 0"}));
    EXPECT_EQ(Events("onEnterRoom"), std::vector<std::string>{" -1"});
    EXPECT_EQ(peer->RoomState(), 0);
    EXPECT_FALSE(peer->Initialised());
}

TEST_F(ZegoAdapterTest, LeaveRoomRules) {
    adapter->LeaveRoom();
    EXPECT_EQ(Events("onExitRoom"), std::vector<std::string>{" -1"});
    StartInRoom();
    Hub().ScriptReturn("LogoutRoom", 1);
    adapter->LeaveRoom();
    EXPECT_EQ(Events("onExitRoom"), std::vector<std::string>{" -1"});
    // The refused logout left the adapter in the room, so a second try can still succeed.
    adapter->LeaveRoom();
    EXPECT_EQ(Events("onExitRoom"), (std::vector<std::string>{" -1", " 0"}));
    EXPECT_EQ(peer->RoomState(), 0);
    adapter->LeaveRoom();
    EXPECT_EQ(Events("onExitRoom").back(), " -1");
}

TEST_F(ZegoAdapterTest, ALoginWithTwoStreamsAnnouncesBothAndPlaysTheOneAskedFor) {
    // The other peer publishes before the adapter enters, so both streams come with the login
    // result.
    auto other = Hub().AddPeer();
    ASSERT_EQ(other->Login("u2", "User Two", "room1"), 0);
    ASSERT_EQ(other->Publish("s1"), 0);
    ASSERT_EQ(other->Publish("s2"), 0);
    ASSERT_EQ(Start(), 0);
    // Asks for s2 before it is announced; the login has to find this record and play it.
    peer->AddPlayRecord("s2", 8, false, false);
    adapter->EnterRoom(Room(), completions.Make("enter"));
    ASSERT_TRUE(completions.WaitFor(1));
    // The login result's handler starts the worker; the worker's play answers on the event thread.
    ASSERT_TRUE(Hub().Drain());
    peer->JoinWorkers();
    ASSERT_TRUE(Hub().Drain());
    std::vector<std::string> records;
    for (const auto& r : peer->PlayRecords()) {
        // Gives the id, the announced and playing flags as two digits, and the kind: "s2 11 8" is
        // announced, playing, kind 8.
        records.push_back(r.streamId + " " + std::to_string(r.announced) + std::to_string(r.playing) + " " +
                          std::to_string(r.requestedKind));
    }
    // Sorted so that the comparison does not depend on the order of the records.
    std::sort(records.begin(), records.end());
    EXPECT_EQ(records, (std::vector<std::string>{"s1 10 4", "s2 11 8"}));
    ASSERT_EQ(CallCount("StartPlayingStream"), 1u);
    EXPECT_EQ(Hub().CallsOf("StartPlayingStream")[0].args[0], "s2");
    EXPECT_EQ(Hub().CallsOf("EnableVideoRender")[0].args, (std::vector<std::string>{"true", "s2"}));
    EXPECT_EQ(Events("onPlayState"), std::vector<std::string>{"s2 0"});

    // Announced again (an added-stream update): logged, not played twice.
    LogCapture log;
    ZEGO::AV::ZegoStreamInfo again;
    std::snprintf(again.streamId, sizeof(again.streamId), "s2");
    adapter->OnStreamUpdated(ZEGO::AV::kStreamAdded, &again, 1, "room1");
    // A second play would be made by a worker, so the count means something only after the join.
    peer->JoinWorkers();
    EXPECT_EQ(CallCount("StartPlayingStream"), 1u);
    EXPECT_TRUE(log.Contains("zego sdk play is playing err"));

    // A stream added later is filed as announced.
    ASSERT_EQ(other->Publish("s3"), 0);
    // Drain first, so that the added-stream notice has arrived; then join the workers it may have
    // started.
    ASSERT_TRUE(Hub().Drain());
    peer->JoinWorkers();
    EXPECT_EQ(peer->PlayRecords().size(), 3u);
}

}  // namespace
}  // namespace onair_test
