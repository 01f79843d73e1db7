// The audio/video service's join-live operations: the round's role change and leaving join-live reach the SDK after
// the remote streams are closed, the round's answer comes back on the UI thread, the SDK's join-live answer asks the
// controller to look at its devices, and the viewer's play and the guest's start reach the adapter on the AV thread.
#include "src/Service/AV/AVServiceFixture.h"

namespace avtest {
namespace {

TEST_F(AVServiceTest, RequestUnJoinLiveWithoutRemoteStreamsAsksTheSdkAtOnceOnTheAvThread) {
    Started();
    Entered();
    av->RequestUnJoinLive();
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        sdk->WaitIdle();
        return !sdk->CallsOf("RequestUnJoinLive").empty();
    }));
    Settle();
    const auto calls = sdk->CallsOf("RequestUnJoinLive");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].thread, avThread);
    EXPECT_TRUE(sdk->CallsOf("StopPullStream").empty());
}

// Announces two remote streams of the room (a camera and a share) through the SDK's stream notice.
void AddTwoRemoteStreams(NS_VelkanliveSdk::ScriptedSdk* sdk) {
    using NS_VelkanliveSdk::ScriptedSdk;
    sdk->RaiseStreamUpdate(
        NS_VelkanliveSdk::ROOM_STREAM_ADDED, "r1",
        {ScriptedSdk::StreamRecord("guest", "s-cam", 1), ScriptedSdk::StreamRecord("anchor", "s-share", 8)});
}

// The position of the first call that begins with `prefix`, or -1.
int IndexOf(const std::vector<std::string>& calls, const std::string& prefix) {
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
}

TEST_F(AVServiceTest, RoundChangeAndUnJoinReachTheSdkOnlyAfterBothRemotePullsStopped) {
    Started();
    Entered();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "RequestUnJoinLive" : "ChangeRoleWhenRound");
        AddTwoRemoteStreams(sdk);
        Settle();
        ASSERT_EQ(av->RemoteStreams().size(), 2u);
        const size_t before = sdk->Calls().size();
        Result r;
        if (round == 0) {
            av->RequestUnJoinLive();
        } else {
            av->ChangeRoleWhenRound(Into(r));
            ASSERT_TRUE(Wait(r));
            EXPECT_EQ(r.code, 0);
            EXPECT_EQ(r.thread, uiThread);
        }
        Settle();
        const auto all = sdk->Calls();
        const std::vector<std::string> calls(all.begin() + static_cast<long>(before), all.end());
        const int sdkCall = IndexOf(calls, round == 0 ? "RequestUnJoinLive" : "ChangeRoleWhenRound(true)");
        const int stopCam = IndexOf(calls, "StopPullStream(s-cam)");
        const int stopShare = IndexOf(calls, "StopPullStream(s-share)");
        ASSERT_GE(sdkCall, 0);
        ASSERT_GE(stopCam, 0);
        ASSERT_GE(stopShare, 0);
        EXPECT_LT(stopCam, sdkCall);
        EXPECT_LT(stopShare, sdkCall);
        EXPECT_TRUE(av->RemoteStreams().empty());
    }
}

TEST_F(AVServiceTest, ChangeRoleWhenRoundPassesTrueAndAnswersTheSdksResultOnTheUiThread) {
    Started();
    Entered();
    sdk->ScriptAnswer("ChangeRoleWhenRound", {7, "round refused", true});
    Result r;
    av->ChangeRoleWhenRound(Into(r));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return sdk->HeldCount("ChangeRoleWhenRound") == 1; }));
    const auto calls = sdk->CallsOf("ChangeRoleWhenRound");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "ChangeRoleWhenRound(true)");
    EXPECT_EQ(calls[0].thread, avThread);
    Settle();
    EXPECT_EQ(r.calls, 0) << "the SDK has not answered yet";

    // The SDK answers on a thread of its own; the caller hears on the UI thread, once.
    sdk->RunOnSdkThread([&] { sdk->ReleaseHeld("ChangeRoleWhenRound", 7, "round refused"); });
    ASSERT_TRUE(Wait(r));
    Settle();
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.code, 7);
    EXPECT_EQ(r.text, "round refused");
    EXPECT_EQ(r.thread, uiThread);
}

TEST_F(AVServiceTest, ChangeRoleWhenRoundWithoutAdapterAnswersOnTheUiThread) {
    Started();
    av->SetSdkAdapter(nullptr);
    Result r;
    av->ChangeRoleWhenRound(Into(r));
    ASSERT_TRUE(Wait(r));
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.text, "sdk context not created");
    EXPECT_EQ(r.thread, uiThread);
    av->SetSdkAdapter(NS_VelkanliveSdk::GetAvSdkByVK());
}

TEST_F(AVServiceTest, JoinLiveRespondAsksForTheDevicesWithFalseWhateverItsCode) {
    Started();
    std::vector<bool> opens;
    std::vector<std::thread::id> threads;
    av->OnOpenDevices += [&](bool open) {
        opens.push_back(open);
        threads.push_back(std::this_thread::get_id());
    };
    const int codes[] = {0, 1, -1, 8000};
    for (int code : codes) sdk->RaiseJoinLiveRespond(code, "anchor");
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        sdk->WaitIdle();
        return opens.size() == 4;
    }));
    EXPECT_EQ(opens, (std::vector<bool>{false, false, false, false}));
    for (const auto& t : threads) EXPECT_EQ(t, uiThread);
}

TEST_F(AVServiceTest, ViewerPlayAndSlaveJoinLiveReachTheAdapterOnTheAvThread) {
    Started();
    Entered();
    av->RequestUnJoinLive();  // the adapter starts outside join-live
    Settle();
    const size_t before = sdk->CallRecords().size();
    av->OnViewerPlay("v1", true);
    Settle();
    // The first viewer stops the pushes and then saves the viewer; a second one is saved at once.
    ASSERT_EQ(sdk->CallsOf("SetJoinActionFlag").size(), 1u);
    EXPECT_EQ(sdk->CallsOf("SetJoinActionFlag")[0].thread, avThread);
    ASSERT_EQ(sdk->CallsOf("saveSlave").size(), 1u);
    EXPECT_EQ(sdk->CallsOf("saveSlave")[0].text, "saveSlave(v1,true)");
    av->OnViewerPlay("v2", true);
    av->StartSlaveJoinLive();
    Settle();
    const auto saves = sdk->CallsOf("saveSlave");
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[1].text, "saveSlave(v2,false)");
    EXPECT_EQ(saves[1].thread, avThread);
    const auto starts = sdk->CallsOf("StartSlaveJoinLive");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].thread, avThread);
    EXPECT_GT(sdk->CallRecords().size(), before);
    av->RequestUnJoinLive();
    Settle();
}

}  // namespace
}  // namespace avtest
