// The SDK adapter's stream records and the join-live CDN switch: stop everything when a viewer joins, reopen and
// re-push once when the join is complete.
#include "ref/vk_sdk/AdapterFixture.h"

namespace vktest {
namespace {

using namespace NS_VelkanliveSdk;

// The tests share this starting state and this disconnect counter. Each one drives the adapter
// through OnViewerPlay and OnCompleteJoinLive and then reads the scripted SDK's call log, draining
// with WaitIdle first wherever a push or stop has to be answered.
class CdnSwitchTest : public AdapterTest {
protected:
    // Microphone m1 and camera c1 open and pushed together.
    std::string OpenAndPushCameraStream() {
        EXPECT_EQ(adapter.openMic("m1"), 0);
        // The 7 has to survive in the camera's record, because the reopen test expects
        // openCamera(c1,7) without passing it again.
        EXPECT_EQ(adapter.openCamera("c1", 7), 0);
        char key[256] = {};
        adapter.startPushStream("m1;c1", 5, key, nullptr);
        // Waiting here lets the push be answered before a test starts a switch, so the stop that
        // follows already has a stream id, push-1, to name.
        sdk.WaitIdle();
        return key;
    }
    std::string disconnectText;
    int disconnects = 0;
    void WatchDisconnect() {
        // Call this before the switch under test, or an earlier report goes uncounted. A null text
        // becomes an empty string because std::string must not be built from a null pointer.
        adapter.SetDisConnectCallBack([this](int, const char* text) {
            ++disconnects;
            disconnectText = text ? text : "";
        });
    }
};

// The record's key is the handle in decimal without a prefix: 0x1A2B is 4096 + 2560 + 32 + 11 =
// 6699.
TEST_F(CdnSwitchTest, AWindowShareIsRecordedUnderTheHandlesDecimalText) {
    ASSERT_EQ(adapter.openWindowShare(0x1A2B, 15), 0);
    const auto records = adapter.StreamRecords();
    ASSERT_EQ(records.count("6699"), 1u);
    EXPECT_EQ(records.at("6699").type, StreamType_ScreenWnd);
    EXPECT_EQ(records.at("6699").fps, 15);
}

TEST_F(CdnSwitchTest, ARefusedOpenLeavesTheRecordsAsTheyWere) {
    sdk.ScriptResult("openScreenShare", 9102);
    EXPECT_EQ(adapter.openScreenShare("s1", 0, 0, 10, 10, 5), 9102);
    EXPECT_TRUE(adapter.StreamRecords().empty());
}

// Only the viewer that starts the switch is saved with true. Later ones are saved with false and
// cause no second stop.
TEST_F(CdnSwitchTest, ViewerPlayTwiceStopsAllThenSavesTrueThenOnlyFalse) {
    OpenAndPushCameraStream();
    adapter.OnViewerPlay("v1");
    sdk.WaitIdle();
    EXPECT_EQ(CountOf("SetJoinActionFlag"), 1u);
    EXPECT_EQ(CallsOf("stopPushStream"), (std::vector<std::string>{"stopPushStream(push-1)"}));
    EXPECT_EQ(CallsOf("closeMic"), (std::vector<std::string>{"closeMic(m1)"}));
    EXPECT_EQ(CallsOf("closeCamera"), (std::vector<std::string>{"closeCamera(c1)"}));
    EXPECT_EQ(CallsOf("saveSlave"), (std::vector<std::string>{"saveSlave(v1,true)"}));
    // Stop-all leaves the records alone.
    EXPECT_EQ(adapter.StreamRecords().count("m1"), 1u);

    // There is no WaitIdle after this call, so v2's save has to be made inside OnViewerPlay
    // itself.
    adapter.OnViewerPlay("v2");
    EXPECT_EQ(CallsOf("saveSlave"), (std::vector<std::string>{"saveSlave(v1,true)", "saveSlave(v2,false)"}));
    EXPECT_EQ(CountOf("SetJoinActionFlag"), 1u);
}

// With no push to stop there is no answer to wait for, so the save is expected before OnViewerPlay
// returns, still with true.
TEST_F(CdnSwitchTest, WithNothingOpenStopAllCompletesAtOnceThenSaves) {
    adapter.OnViewerPlay("v1");
    EXPECT_EQ(CountOf("stopPushStream"), 0u);
    EXPECT_EQ(CallsOf("saveSlave"), (std::vector<std::string>{"saveSlave(v1,true)"}));
}

TEST_F(CdnSwitchTest, CompleteJoinLiveTwiceReopensOnceAndANonZeroResultChangesNothing) {
    OpenAndPushCameraStream();
    adapter.OnViewerPlay("v1");
    sdk.WaitIdle();
    // The setup's own openMic is already in the log, so the reopen is measured against this count:
    // 1 before, 2 after.
    const size_t before = CountOf("openMic");
    adapter.OnCompleteJoinLive(5);
    EXPECT_EQ(CountOf("openMic"), before);
    adapter.OnCompleteJoinLive(0);
    // The second success finds the reopen already claimed; without that guard the microphone would
    // be opened twice.
    adapter.OnCompleteJoinLive(0);
    sdk.WaitIdle();
    EXPECT_EQ(CountOf("openMic"), before + 1);
    EXPECT_EQ(CallsOf("openCamera").back(), "openCamera(c1,7)");
    EXPECT_EQ(CallsOf("startPushStream").back(), "startPushStream(m1;c1,5)");
    // The re-pushed stream stops under its new id though the caller names the old one.
    adapter.stopPushStream("push-1", nullptr);
    EXPECT_EQ(CallsOf("stopPushStream").back(), "stopPushStream(push-2)");
}

TEST_F(CdnSwitchTest, AFailingMicrophoneStillLetsTheSharesReopenThenReportsFailure) {
    WatchDisconnect();
    OpenAndPushCameraStream();
    // The share is opened but never pushed, yet it must be reopened too. Its five numbers all
    // differ, so swapped arguments would show in the log.
    ASSERT_EQ(adapter.openScreenShare("s1", 1, 2, 3, 4, 12), 0);
    adapter.OnViewerPlay("v1");
    sdk.WaitIdle();
    // Scripted only after the setup, which itself needs openMic to return 0.
    sdk.ScriptResult("openMic", 9102);
    adapter.OnCompleteJoinLive(0);
    sdk.WaitIdle();
    EXPECT_EQ(CallsOf("openScreenShare").back(), "openScreenShare(s1,1,2,3,4,12)");
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(disconnectText, "switch CDN open device fail");
    EXPECT_EQ(CountOf("startPushStream"), 1u);  // nothing re-pushed
}

TEST_F(CdnSwitchTest, TheMediaPositionSavedByStopAllComesBack) {
    ASSERT_EQ(adapter.ShareMediaFile("/m/a.mp4", true, nullptr, nullptr), 0);
    char key[256] = {};
    adapter.startPushStream("/m/a.mp4", 8, key, nullptr);
    sdk.WaitIdle();
    // The position is read while stop-all closes the file, so it must be scripted before
    // OnViewerPlay. The same 42 is expected back after the reopen.
    sdk.ScriptResult("GetMediaFilePosition", 42);
    adapter.OnViewerPlay("v1");
    sdk.WaitIdle();
    EXPECT_EQ(CallsOf("CloseMediaFile"), (std::vector<std::string>{"CloseMediaFile(/m/a.mp4)"}));
    adapter.OnCompleteJoinLive(0);
    sdk.WaitIdle();
    EXPECT_EQ(CallsOf("SetMediaFilePosition"), (std::vector<std::string>{"SetMediaFilePosition(/m/a.mp4,42)"}));
}

TEST_F(CdnSwitchTest, AFirst8209FailsTheSequenceALaterOneIsIgnored) {
    WatchDisconnect();
    OpenAndPushCameraStream();
    ASSERT_EQ(adapter.openWindow(0x10, 1, 10), 0);
    adapter.OnViewerPlay("v1");
    sdk.WaitIdle();
    // The reopened camera stream answers 0, then breaks; the window push then answers 8209 first.
    adapter.OnCompleteJoinLive(0);
    sdk.WaitIdle();
    EXPECT_EQ(disconnects, 0);
    ASSERT_EQ(CountOf("startPushStream"), 3u);
    EXPECT_TRUE(sdk.BreakPush("push-2"));
    sdk.WaitIdle();
    EXPECT_EQ(disconnects, 0);

    // A new switch whose first push answers 8209.
    adapter.RequestUnJoinLive();
    // RequestUnJoinLive has ended the first switch, so v2 counts as a first viewer again and
    // triggers a fresh stop-all.
    adapter.OnViewerPlay("v2");
    sdk.WaitIdle();
    // Scripted after the stop-all has settled, so that the next push, the first of the reopen,
    // takes this answer. The push count then goes from 3 to 4 and no further.
    sdk.ScriptAnswer("startPushStream", {8209, "stream disconnected", false});
    adapter.OnCompleteJoinLive(0);
    sdk.WaitIdle();
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(disconnectText, "switch CDN open device fail");
    EXPECT_EQ(CountOf("startPushStream"), 4u);  // the sequence ended at its first push
}

TEST_F(CdnSwitchTest, ClosingTheLastShareClearsTheFlagSoTheNextViewerStartsANewSwitch) {
    ASSERT_EQ(adapter.openScreenShare("s1", 0, 0, 10, 10, 5), 0);
    adapter.OnViewerPlay("v1");
    // This removes the only record while the switch is still pending. No join result or
    // RequestUnJoinLive follows, so the close alone must make v2 a first viewer.
    adapter.closeScreenShare("s1");
    adapter.OnViewerPlay("v2");
    EXPECT_EQ(CallsOf("saveSlave"), (std::vector<std::string>{"saveSlave(v1,true)", "saveSlave(v2,true)"}));
    EXPECT_EQ(CountOf("SetJoinActionFlag"), 2u);
}

TEST_F(CdnSwitchTest, AFailedPushClearsTheStreamIdOfItsRecords) {
    sdk.ScriptAnswer("startPushStream", {8211, "not open device.", false});
    ASSERT_EQ(adapter.openMic("m1"), 0);
    char key[256] = {};
    int code = 0;
    adapter.startPushStream("m1", 2, key, [&](int c, const char*) { code = c; });
    sdk.WaitIdle();
    EXPECT_EQ(code, 8211);
    // The record itself stays, since the microphone is still open; at() would throw if it had been
    // removed with the failed push.
    EXPECT_EQ(adapter.StreamRecords().at("m1").streamId, "");
}

}  // namespace
}  // namespace vktest
