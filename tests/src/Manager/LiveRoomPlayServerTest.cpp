// The controller's own play over the real modules of the live-room fixture: opening and closing devices over the
// audio/video service and the scripted media library, the leave sequence over the chat-room, audio/video and
// voice-meeting services, stopping own play and ending a mic-link against the loopback platform server, and the
// group-discussion events. Boxes are answered through the modal script; time limits run on the manual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/GroupDiscuss/IGroupDiscuss.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "Service/Timer/ITimer.h"
#include "UI/ExamAnchorWnd.h"
#include "UI/ExamMainWnd.h"
#include "UI/ExamViewerWnd.h"
#include "UI/FullScreenViewerWnd.h"
#include "UI/GDNotePadListWnd.h"
#include "UI/GuestHandupWnd.h"
#include "UI/ImQueAnchorWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/RandCallWnd.h"
#include "src/LogCapture.h"
#include "src/Manager/LiveRoomManagerTestPeer.h"
#include "src/Manager/MainWndOf.h"
#include "src/UI/ModalScript.h"
#include "support/LiveRoomFixture.h"
#include "toolkit/TestDriver.h"
#include "win/WindowState.h"

namespace {

using NS_VelkanliveSdk::AV_DEVICE_CAMERA;
using NS_VelkanliveSdk::AV_DEVICE_MICROPHONE;
using NS_VelkanliveSdk::ScriptedSdk;
using Peer = LiveRoomManagerTestPeer;

// Calls the controller through its public entries or, for inner steps, through the test peer, and
// reads the effects from the scripted SDK's call list, the loopback server's requests, the log,
// the answered boxes and the peer's flags. Results arrive in an Answer, often from a later task,
// so a test calls, pumps until a condition holds, and may pump further to show that nothing more
// follows. Device tests first enter the media side with EnterAvRoom, seat and stop tests take
// their role from Room. Tests with boxes call WithWindows first and queue an AnswerBox step before
// the call that shows the box.
constexpr const char* kAnchorDownPath = "/learn/app/clientapi/live/rotatingplay/anchor/down.do";
constexpr const char* kViewerDownPath = "/learn/app/clientapi/live/viewer/down.do";
constexpr const char* kRaiseHandDownPath = "/learn/app/clientapi/live/raisehand/down.do";
constexpr const char* kFlowClosePath = "/learn/app/clientapi/live/webfile/flowClose.do";
constexpr const char* kStopLivePath = "/learn/app/clientapi/live/stopLive.do";
constexpr const char* kSpeakFinishPath = "/learn/app/clientapi/live/discuss/speak/singleFinish.do";
constexpr const char* kKeyCamera = "av.device.curCamera";

// What a completion received.
struct Answer {
    // Counted rather than flagged, so that a completion called twice is noticed, and one not
    // called at once can be told from one that was.
    int calls = 0;
    // A start value that no test expects, so a completion that did not run cannot pass for success
    // or for a known refusal.
    int code = -1000;
    std::string text;
};

// The callback holds a reference, not a copy: the Answer must live as long as the completion can
// still run. That is why the helpers with a local Answer wait for it before they return.
ILiveRoomManager::ResultCallback Into(Answer& answer) {
    return [&answer](int code, const std::string& text) {
        ++answer.calls;
        answer.code = code;
        answer.text = text;
    };
}

class LiveRoomPlayTest : public liveroomtest::LiveRoomFixture {
protected:
    void TearDown() override {
        // The script exists only in tests that called WithWindows. It is removed before the
        // fixture's teardown.
        if (script) uitest::ModalScript::Uninstall();
        LiveRoomFixture::TearDown();
    }

    // The layouts, the main window and the modal script (for flows that show boxes).
    void WithWindows() {
        ASSERT_NO_FATAL_FAILURE(LoadUi());
        // Before the main window: the controller's boxes take their loops from the script.
        script = uitest::ModalScript::Install();
        mgr->ShowMainWnd();
        ASSERT_NE(MainOf(mgr), nullptr);
    }
    // Answers the next box with `button` (1 OK, 2 cancel), keeping its text.
    void AnswerBox(int button) {
        // Queues a step that runs inside the box's own modal loop, when that box is the innermost
        // one. One step serves one box, so a flow with two boxes needs two calls, made in advance.
        // The texts pile up over the test unless it clears them.
        script->Then([this, button] {
            auto* box = dynamic_cast<MyMsgBox*>(toolkit::test::InnermostModal());
            ASSERT_NE(box, nullptr);
            boxTexts.push_back(box->GetContent());
            box->OnBtnClick(button);
        });
    }

    // Looks at the call count alone, so a refusal ends the wait too and the code is left for the
    // caller to check. Gives false if the pump gives up first.
    static bool WaitFor(const Answer& answer) {
        return trdtest::PumpUntil([&] { return answer.calls > 0; });
    }
    // A fixed number of pump rounds, for showing that something does not happen: there is no
    // condition to wait for in that case.
    void Turns(int n = 8) {
        for (int i = 0; i < n; ++i) trdtest::PumpOnce();
    }
    // Timers follow the manual clock, and what they trigger runs in tasks; the turns after the
    // advance let those tasks finish before the test looks.
    void AdvanceMs(int ms) {
        clock->Advance(ms);
        Turns(4);
    }

    // Two cameras and two microphones, and the media side of the room entered.
    void EnterAvRoom() {
        sdk->SetNumberedDevices(AV_DEVICE_CAMERA, "cam", 2);
        // The numbered ids are built from the prefix; one of them, "cam-1", is what the camera
        // setting is expected to hold after a camera has opened.
        sdk->SetNumberedDevices(AV_DEVICE_MICROPHONE, "mic", 2);
        Answer entered;
        // The service's completion takes its text by value, so a small lambda passes it on to the
        // usual callback type.
        Get<IAVService>()->EnterRoom("R1", "", true, "", "", "", "file",
                                     [&entered](int code, std::string text) { Into(entered)(code, text); });
        ASSERT_TRUE(WaitFor(entered));
        ASSERT_EQ(entered.code, 0) << entered.text;
    }
    // Waits for the answer without judging its code. Together with EnterAvRoom it gives a table
    // row a newly entered media room, without the devices the previous row opened.
    void ExitAvRoom() {
        Answer exited;
        Get<IAVService>()->ExitRoom([&exited](int code, std::string text) { Into(exited)(code, text); });
        ASSERT_TRUE(WaitFor(exited));
    }

    // The names of the SDK calls since `from` whose names are among `names`, in order.
    std::vector<std::string> SdkCallsSince(size_t from, const std::vector<std::string>& names) {
        // Calls may still be under way in the SDK; waiting for it to go idle first keeps the list
        // complete.
        sdk->WaitIdle();
        const std::vector<std::string> calls = sdk->Calls();
        std::vector<std::string> out;
        for (size_t i = from; i < calls.size(); ++i) {
            // The name is the text before the bracket, so "openMic(x)" gives "openMic"; an entry
            // without a bracket is taken whole.
            const std::string name = calls[i].substr(0, calls[i].find('('));
            for (const std::string& n : names) {
                // A name listed twice in `names` would add the same call twice, so callers list
                // each name once.
                if (name == n) out.push_back(name);
            }
        }
        return out;
    }
    // The bracket ends the name, so a longer name with the same beginning is not counted. The
    // count runs from the start of the test and does not wait for the SDK: callers compare it with
    // an earlier count and settle the SDK themselves where they expect no change.
    size_t SdkCount(const std::string& op) { return sdk->CallsOf(op + "(").size(); }

    ConfigStore* Settings() { return Get<IConfig>()->GlobalStore(); }
    // The room "R1" with the user in `identity`, `live` presenting, and the discussion status `discuss`.
    ChatRoomDetail* Room(const std::string& live, const std::string& identity, int discuss = Discuss_None) {
        ChatRoomDetail* room = EnterSeatRoom(live, identity);
        // The discussion status is written onto the record after entering. A failed entry gives
        // null, which the callers check.
        if (room) room->discussStatus = discuss;
        return room;
    }
    static void Seat(ChatRoomDetail* room, const std::string& userId, PlayType type) {
        // The display name is derived from the id, so "v1" becomes "Name v1"; the box that ends a
        // mic-link shows it.
        room->preparedViewers.emplace_back(userId, "Name " + userId, "", type);
    }
    // Asks by type key and creates nothing, so it can be used to check that a window is gone.
    template <class Wnd>
    bool Open() {
        return Get<IWndManager>()->FindWnd(IWndManager::KeyOf<Wnd>()) != nullptr;
    }

    std::shared_ptr<uitest::ModalScript> script;
    std::vector<std::wstring> boxTexts;
};

// ---- Opening and closing devices ----

TEST_F(LiveRoomPlayTest, OpenDevicesOpensCameraThenMicrophoneThenPushesAndNamesTheFailingStep) {
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    enum Fail { kNone, kCamera, kMic, kPush };
    const std::vector<std::string> ops = {"openCamera", "openMic", "GetMicVolume", "setMicVolume", "startPushStream"};
    const std::vector<std::string> all = ops;
    const std::vector<std::string> micOn = {"openMic", "GetMicVolume", "setMicVolume", "startPushStream"};
    // Rows with 0x40 open the microphone and push; 0x01 or 0x100 beside it puts the camera in
    // front. Without 0x40 no device is touched and the answer is 50 with a text. A failure ends
    // the sequence, and the code names the step, not the SDK's own error: the camera's -7 becomes
    // 21, the microphone's -7 becomes 84, a refused push becomes 50. The camera setting is
    // rewritten as soon as the camera is open, so it changes even when the microphone fails
    // afterwards.
    const struct {
        int flags;
        Fail fail;
        int code;
        std::vector<std::string> calls;
        bool cameraRewritten;
    } rows[] = {
        {0x41, kNone, 0, all, true},
        {0x40, kNone, 0, micOn, false},
        {0x141, kNone, 0, all, true},
        {0x140, kNone, 0, all, true},
        {0x41, kCamera, 21, {"openCamera"}, false},
        {0x140, kCamera, 21, {"openCamera"}, false},
        {0x41, kMic, 84, {"openCamera", "openMic"}, true},
        {0x40, kMic, 84, {"openMic"}, false},
        {0x41, kPush, 50, all, true},
        {0x01, kNone, 50, {}, false},
        {0x101, kNone, 50, {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "flags " << std::hex << row.flags << " fail " << row.fail);
        // Leaves and enters again so that no row finds devices left open by the one before, which
        // would change the calls it makes.
        ASSERT_NO_FATAL_FAILURE(ExitAvRoom());
        ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
        sdk->ScriptResult("openCamera", row.fail == kCamera ? -7 : 0);
        sdk->ScriptResult("openMic", row.fail == kMic ? -7 : 0);
        sdk->ScriptAnswer("startPushStream", ScriptedSdk::Answer{row.fail == kPush ? 8 : 0, "", false});
        // An id that matches no device, so a rewritten setting can be told from an untouched one.
        Settings()->SetString(kKeyCamera, "no-such-camera");
        // Taken after the row's preparation, so that the comparison covers this opening alone.
        const size_t from = sdk->Calls().size();
        Answer opened;
        Peer::OpenDevices(mgr, row.flags, Into(opened));
        if (row.flags & 0x40) {
            EXPECT_EQ(opened.calls, 0) << "the opens run in later tasks";
            EXPECT_TRUE(Peer::OpeningDevices(mgr));
        }
        ASSERT_TRUE(WaitFor(opened));
        // More turns after the answer, in case a second completion is still on its way.
        Turns();
        EXPECT_EQ(opened.calls, 1);
        EXPECT_EQ(opened.code, row.code);
        EXPECT_EQ(opened.text, row.flags & 0x40 ? "" : "not open device");
        EXPECT_FALSE(Peer::OpeningDevices(mgr));
        EXPECT_EQ(SdkCallsSince(from, ops), row.calls);
        EXPECT_EQ(Settings()->Find(kKeyCamera, ""), row.cameraRewritten ? "cam-1" : "no-such-camera");
    }
    sdk->ScriptResult("openCamera", 0);
    sdk->ScriptResult("openMic", 0);
    sdk->ScriptAnswer("startPushStream", ScriptedSdk::Answer{});
}

TEST_F(LiveRoomPlayTest, TheDeviceListCheckAsksTheMicrophoneFirstAndNamesTheMissingList) {
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    // With both lists empty the answer is -2, the microphone's, which shows that it is judged
    // first. The microphone is required in both modes; a missing camera counts for 1 but not for
    // 0x40, as the two rows with no camera and two microphones show: -1 against 0.
    const struct {
        int cameras;
        int mics;
        int what;
        int code;
    } rows[] = {
        {2, 2, 1, 0}, {0, 2, 1, -1}, {2, 0, 1, -2}, {0, 0, 1, -2}, {0, 2, 0x40, 0}, {2, 0, 0x40, -2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.cameras << " cameras, " << row.mics << " mics, what " << row.what);
        sdk->SetNumberedDevices(AV_DEVICE_CAMERA, "cam", row.cameras);
        sdk->SetNumberedDevices(AV_DEVICE_MICROPHONE, "mic", row.mics);
        Answer checked;
        Peer::CheckDevicesList(mgr, row.what, Into(checked));
        ASSERT_TRUE(WaitFor(checked));
        Turns();
        EXPECT_EQ(checked.calls, 1);
        EXPECT_EQ(checked.code, row.code);
        EXPECT_EQ(checked.text, "");
    }
}

TEST_F(LiveRoomPlayTest, CloseDevicesClosesWhatItsFlagsNameAndAnswersTheFirstFailure) {
    // Nothing to close: at once.
    Answer nothing;
    Peer::CloseDevices(mgr, 0x01, Into(nothing));
    // Checked without pumping: with nothing to close, the completion runs inside the call itself.
    EXPECT_EQ(nothing.calls, 1);
    EXPECT_EQ(nothing.code, 0);

    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    // The flow request carries the room's id, so a chat room is needed beside the media room.
    ASSERT_NE(Room("a1", "3"), nullptr);
    server.Route("POST", kFlowClosePath, sessiontest::Reply("0", Json::Value(Json::objectValue)));
    // A close reaches the SDK for an open microphone, so both rounds below open it first; the SDK
    // count then goes from 1 to 2 over the test.
    const auto openMic = [&] {
        Answer opened;
        Peer::OpenDevices(mgr, 0x40, Into(opened));
        ASSERT_TRUE(WaitFor(opened));
        ASSERT_EQ(opened.code, 0);
    };

    // 0x75: share, media, accompaniment and microphone; the web-file flow stays.
    ASSERT_NO_FATAL_FAILURE(openMic());
    mgr->Shares().SetMediaSharing(true);
    mgr->Shares().SetPushMedia(true);
    Answer all;
    Peer::CloseDevices(mgr, 0x75, Into(all));
    ASSERT_TRUE(WaitFor(all));
    // No media file was shared: the service refuses that close (-1), which is the answer; the others still ran.
    EXPECT_EQ(all.code, -1);
    EXPECT_EQ(SdkCount("closeMic"), 1u);
    EXPECT_FALSE(mgr->Shares().IsMediaSharing());
    EXPECT_FALSE(mgr->Shares().IsPushMedia());
    // The flow request would be sent from a later task, so a few turns pass before its absence is
    // checked.
    Turns();
    EXPECT_TRUE(server.RequestsTo(kFlowClosePath).empty());

    // 0x41: the microphone and the flow; a failing flow is the answer, the microphone still closes.
    ASSERT_NO_FATAL_FAILURE(openMic());
    // Replaces the successful route. The platform's code 7 comes through as the answer, while its
    // text "busy" does not.
    server.Route("POST", kFlowClosePath, sessiontest::Reply("7", Json::Value(Json::objectValue), "busy"));
    Answer mic;
    Peer::CloseDevices(mgr, 0x41, Into(mic));
    ASSERT_TRUE(WaitFor(mic));
    EXPECT_EQ(mic.code, 7);
    EXPECT_EQ(mic.text, "");
    EXPECT_EQ(SdkCount("closeMic"), 2u);
    ASSERT_EQ(server.RequestsTo(kFlowClosePath).size(), 1u);
    EXPECT_EQ(LastTo(kFlowClosePath).Query("roomId"), "R1");
}

TEST_F(LiveRoomPlayTest, TheOpenRequestChoosesDevicesByDiscussionModeAndWish) {
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    ChatRoomDetail* room = Room("a1", "3");
    ASSERT_NE(room, nullptr);
    // How the flags come about: a live mode of 1 or a running discussion gives 0040 whatever the
    // wish. Otherwise a wish for the camera gives 0041. Without the wish the speech stage gives
    // 0040, and outside a discussion the group status decides: 0 gives 0140, while 1 and -1 give
    // 0041. The strings are the four digits as they stand in the log line.
    const struct {
        int discuss;
        int liveMode;
        bool withCamera;
        int groupStatus;
        const char* flags;
    } rows[] = {
        {Discuss_None, 0, true, -1, "0041"},   {Discuss_None, 0, false, 0, "0140"},
        {Discuss_None, 0, false, 1, "0041"},   {Discuss_None, 0, false, -1, "0041"},
        {Discuss_None, 1, true, 1, "0040"},    {Discuss_Speech, 0, true, 1, "0041"},
        {Discuss_Speech, 0, false, 1, "0040"}, {Discuss_Speech, 1, true, 1, "0040"},
        {Discuss_Running, 0, true, 1, "0040"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "discuss " << row.discuss << " mode " << row.liveMode << " camera "
                                        << row.withCamera << " group " << row.groupStatus);
        ASSERT_NO_FATAL_FAILURE(ExitAvRoom());
        ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
        room->discussStatus = row.discuss;
        room->liveMode = row.liveMode;
        Peer::GroupStatus(mgr) = row.groupStatus;
        // Counted before the request, because the rows share one SDK and the check is for one more
        // mute, not for a total.
        const size_t mutes = SdkCount("SetMicMute");
        LogCapture log;
        // The request comes in as the service's event, the way the controller hears of it, so its
        // subscription is covered too.
        Get<IAVService>()->OnOpenDevices.Fire(row.withCamera);
        ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Contains("lianmai Viewer push stream ok."); })) << log.All();
        EXPECT_TRUE(log.Contains(std::string("type:") + row.flags + " group:" + std::to_string(row.discuss)))
            << log.All();
        // In the speech stage a guest starts muted.
        if (row.discuss == Discuss_Speech) {
            EXPECT_TRUE(trdtest::PumpUntil([&] { return SdkCount("SetMicMute") == mutes + 1; }));
        } else {
            Turns();
            // No mute is expected here, so there is nothing to wait for: the tasks and then the
            // SDK are settled before the count is compared.
            sdk->WaitIdle();
            EXPECT_EQ(SdkCount("SetMicMute"), mutes);
        }
    }
}

TEST_F(LiveRoomPlayTest, AFailedOpenRequestNamesTheDeviceLeavesTheRoomAndFreesTheController) {
    ASSERT_NO_FATAL_FAILURE(WithWindows());
    const struct {
        const char* op;
        const wchar_t* text;
    } rows[] = {
        {"openCamera", L"请检查您的摄像头是否正常,请稍后重试"},
        {"openMic", L"请检查您的麦克风是否正常,请稍后重试"},
        {"startPushStream", L"推流失败,网络不好，请切换网络或重试"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.op);
        ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
        ASSERT_NE(Room("a1", "3"), nullptr);
        // The push reports through an answer that comes later, the two device calls through a
        // direct result, so the failures are scripted in different ways.
        if (std::string(row.op) == "startPushStream") {
            sdk->ScriptAnswer(row.op, ScriptedSdk::Answer{8, "", false});
        } else {
            sdk->ScriptResult(row.op, -7);
        }
        // Set by hand, as if an operation were in progress; the failure has to clear it, or the
        // controller would go on refusing.
        Peer::Busy(mgr) = true;
        boxTexts.clear();
        AnswerBox(1);
        Get<IAVService>()->OnOpenDevices.Fire(true);
        // Two things must have happened: the box was answered and the room was left. Either alone
        // would end the wait too early.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return !boxTexts.empty() && chat->GetCurRoom() == nullptr; }));
        EXPECT_EQ(boxTexts, std::vector<std::wstring>{row.text});
        EXPECT_FALSE(Peer::Busy(mgr));
        // The room is gone before the leave sequence has finished. The next row enters again and
        // needs a leave of its own, which would be turned away while this one still runs.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return !Peer::Pausing(mgr); }));
        // All three are set back whichever one the row made fail, so the next row fails at its own
        // step alone.
        sdk->ScriptResult("openCamera", 0);
        sdk->ScriptResult("openMic", 0);
        sdk->ScriptAnswer("startPushStream", ScriptedSdk::Answer{});
    }
}

TEST_F(LiveRoomPlayTest, TheFailureBoxRunsItsFollowUpInALaterTaskAlsoWithoutText) {
    ASSERT_NO_FATAL_FAILURE(WithWindows());
    Answer silent;
    // With no text no box is shown, and no step is queued for one, yet the follow-up still has to
    // run, and not inside the call. Callers can rely on the same order in both cases.
    Peer::ShowFailureBox(mgr, L"", Into(silent));
    EXPECT_EQ(silent.calls, 0);
    ASSERT_TRUE(WaitFor(silent));
    EXPECT_EQ(silent.code, 0);
    EXPECT_TRUE(boxTexts.empty());

    AnswerBox(1);
    Answer shown;
    Peer::ShowFailureBox(mgr, L"打开设备失败", Into(shown));
    EXPECT_EQ(shown.calls, 0);
    ASSERT_TRUE(WaitFor(shown));
    EXPECT_EQ(boxTexts, std::vector<std::wstring>{L"打开设备失败"});
}

// ---- Leaving ----

TEST_F(LiveRoomPlayTest, LeavingWithoutARoomOnlyLogsOutOfTheVoiceMeetingAndReportsInALaterTask) {
    LogCapture log;
    const size_t from = sdk->Calls().size();
    Answer left;
    Peer::PauseLiveRoomInner(mgr, Into(left), Pause_Normal);
    EXPECT_EQ(left.calls, 0) << "reported through a posted task";
    EXPECT_FALSE(Peer::Pausing(mgr));
    ASSERT_TRUE(WaitFor(left));
    EXPECT_EQ(left.code, 0);
    EXPECT_EQ(left.text, "");
    EXPECT_TRUE(log.Contains("YLogout")) << log.All();
    // Without a room there is no media side to leave and no device to close, so none of these
    // calls may show up.
    EXPECT_EQ(SdkCallsSince(from, {"leaveRoom", "closeMic", "closeCamera"}), std::vector<std::string>{});
    EXPECT_TRUE(server.RequestsTo(kAnchorDownPath).empty());
}

TEST_F(LiveRoomPlayTest, LeavingStopsOwnPlayThenJoinsMediaAndVoiceBeforeTheChatRoomAndResetsTheRoomState) {
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    ASSERT_NE(Room("u1", "1"), nullptr);
    server.Route("POST", kAnchorDownPath, sessiontest::Reply("0", Json::Value(Json::objectValue)));
    // The media side's exit is held: the chat room is not left before it answers.
    sdk->ScriptAnswer("leaveRoom", ScriptedSdk::Answer{-3, "failed", true});
    ITimer* timer = Get<ITimer>();
    // From here on each value is moved off the one it is reset to, so that the reset can be seen:
    // the stream quality goes from 2 back to 0, the preview flags from false, true, true to true,
    // false, false, the timer id to 0.
    Peer::CpuTickTimer(mgr) = timer->SetRepeatTimer(1000, [](uint64_t) {});
    Peer::PullStreamQuality(mgr) = 2;
    Peer::SetPreviewFlags(mgr, false, true, true);
    Peer::RoomEntered(mgr) = true;
    Peer::CallNameRunning(mgr) = true;
    mgr->Shares().SetMediaSharing(true);
    mgr->Shares().SetPushMedia(true);

    // The probe returns without ever calling back, so the speed test cannot finish by itself and
    // is still running when the leave begins.
    Peer::SetPingProbe(mgr, [](int, char**, const PingCallback&) { return 0; });
    Peer::StartSpeedTest(mgr);
    ASSERT_TRUE(Peer::SpeedTestRunning(mgr));

    Answer left;
    Peer::PauseLiveRoomInner(mgr, Into(left), Pause_Normal);
    EXPECT_TRUE(Peer::Pausing(mgr));
    EXPECT_FALSE(Peer::SpeedTestRunning(mgr)) << "the running speed test stops";
    EXPECT_FALSE(Peer::Speed(mgr).testing);
    // The SDK has now received the leave and holds its answer, which stops the sequence at a known
    // point. A presenter-down request already present at this point proves the order of the two
    // steps.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return sdk->HeldCount("leaveRoom") == 1; }));
    EXPECT_EQ(server.RequestsTo(kAnchorDownPath).size(), 1u) << "the own play stopped first";
    Turns();
    EXPECT_NE(chat->GetCurRoom(), nullptr);
    EXPECT_EQ(left.calls, 0);

    // A second sequence meanwhile is turned away at once.
    Answer second;
    // Refused inside the call with code 1. The first sequence is not disturbed: its completion
    // still comes once, later on.
    Peer::PauseLiveRoomInner(mgr, Into(second), Pause_Normal);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.code, 1);

    // The media side answers with a failure, and still the chat room is left and the caller gets
    // 0: a failed step must not keep the user in the room.
    ASSERT_TRUE(sdk->ReleaseHeld("leaveRoom", -3, "failed"));
    ASSERT_TRUE(WaitFor(left));
    EXPECT_EQ(chat->GetCurRoom(), nullptr);
    EXPECT_EQ(left.code, 0) << "only the chat room's answer is reported";
    EXPECT_FALSE(Peer::Pausing(mgr));
    EXPECT_FALSE(Peer::Busy(mgr));
    EXPECT_FALSE(Peer::RoomEntered(mgr));
    EXPECT_FALSE(Peer::CallNameRunning(mgr));
    EXPECT_FALSE(mgr->Shares().IsMediaSharing());
    EXPECT_FALSE(mgr->Shares().IsPushMedia());
    EXPECT_EQ(Peer::CpuTickTimer(mgr), 0u);
    EXPECT_EQ(Peer::PullStreamQuality(mgr), 0);
    EXPECT_EQ(Peer::PreviewFlags(mgr), (std::vector<bool>{true, false, false}));
}

TEST_F(LiveRoomPlayTest, AStepThatNeverAnswersEndsTheLeaveAfterItsLimit) {
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    ASSERT_NE(Room("a1", "3"), nullptr);
    sdk->ScriptAnswer("leaveRoom", ScriptedSdk::Answer{0, "", true});
    LogCapture log;
    Answer left;
    Peer::PauseLiveRoomInner(mgr, Into(left), Pause_Normal);
    // Waits until the step is under way before moving the clock, so that the time counts against
    // this step's limit.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return sdk->HeldCount("leaveRoom") == 1; }));
    // 14999 ms and then 1 more make exactly the 15000 ms named in the log line: one step earlier
    // the room is still there, at the limit the leave goes on without the answer and reports 0.
    AdvanceMs(14999);
    EXPECT_EQ(left.calls, 0);
    EXPECT_NE(chat->GetCurRoom(), nullptr);
    AdvanceMs(1);
    ASSERT_TRUE(WaitFor(left));
    EXPECT_EQ(left.code, 0);
    EXPECT_EQ(chat->GetCurRoom(), nullptr);
    EXPECT_TRUE(log.Contains("leave step ExitRoom: no answer within 15000 ms")) << log.All();
    // The late answer changes nothing.
    ASSERT_TRUE(sdk->ReleaseHeld("leaveRoom", 0, ""));
    Turns();
    EXPECT_EQ(left.calls, 1);
}

TEST_F(LiveRoomPlayTest, TheLeaveControlAsksFirstAndACancelChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(WithWindows());
    ASSERT_NE(Room("a1", "3"), nullptr);
    AnswerBox(2);
    Answer declined;
    // A cancel drops the completion instead of answering it with a code, so a caller must not wait
    // for it. StopPlaySelf differs: there a cancel is answered with 2.
    mgr->Leave().PauseLiveRoom(Into(declined));
    Turns();
    EXPECT_EQ(boxTexts, std::vector<std::wstring>{L"确认离开直播间吗？"});
    EXPECT_EQ(declined.calls, 0);
    EXPECT_FALSE(Peer::Busy(mgr));
    EXPECT_FALSE(Peer::Pausing(mgr));
    EXPECT_NE(chat->GetCurRoom(), nullptr);

    // While busy the control does nothing at all (the script has no step for a box).
    Peer::Busy(mgr) = true;
    mgr->Leave().PauseLiveRoom(Into(declined));
    Peer::Busy(mgr) = false;

    AnswerBox(1);
    Answer left;
    mgr->Leave().PauseLiveRoom(Into(left));
    ASSERT_TRUE(WaitFor(left));
    EXPECT_EQ(left.code, 0);
    EXPECT_FALSE(Peer::Busy(mgr));
    EXPECT_EQ(chat->GetCurRoom(), nullptr);
    EXPECT_EQ(declined.calls, 0);
}

TEST_F(LiveRoomPlayTest, EndingALiveEndsTheRoomBesideTheLeaveAndRefusesWhileBusy) {
    ASSERT_NO_FATAL_FAILURE(WithWindows());
    Answer noRoom;
    mgr->Leave().EndLive(Into(noRoom));
    // Without a room the request is refused before a box is shown; no step is queued for one.
    EXPECT_EQ(noRoom.code, 1);

    ASSERT_NE(Room("a1", "1"), nullptr);
    Peer::Busy(mgr) = true;
    Answer busy;
    // While busy this entry answers with 1, unlike PauseLiveRoom, which stays silent in the same
    // state.
    mgr->Leave().EndLive(Into(busy));
    EXPECT_EQ(busy.calls, 1);
    EXPECT_EQ(busy.code, 1);
    EXPECT_TRUE(boxTexts.empty());
    Peer::Busy(mgr) = false;

    AnswerBox(2);
    Answer declined;
    mgr->Leave().EndLive(Into(declined));
    EXPECT_EQ(declined.calls, 0);
    EXPECT_EQ(boxTexts, std::vector<std::wstring>{L"结束直播将解散所有观众，确认结束并关闭本场直播吗？"});

    server.Route("POST", kStopLivePath, sessiontest::Reply("0", Json::Value(Json::objectValue)));
    AnswerBox(1);
    mgr->Shares().SetMediaSharing(true);
    Answer ended;
    mgr->Leave().EndLive(Into(ended));
    ASSERT_TRUE(WaitFor(ended));
    EXPECT_EQ(ended.code, 0);
    EXPECT_EQ(ended.text, "");
    EXPECT_FALSE(Peer::Busy(mgr));
    EXPECT_FALSE(mgr->Shares().IsMediaSharing());
    EXPECT_EQ(chat->GetCurRoom(), nullptr);
    // Awaited apart from the completion: the request that ends the room runs beside the leave and
    // may reach the platform after the leave has been reported.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !server.RequestsTo(kStopLivePath).empty(); }));
}

// ---- Stopping own play ----

TEST_F(LiveRoomPlayTest, ThePresenterGoesDownOnceAndAnAlreadyDownReplyCountsAsSuccess) {
    ChatRoomDetail* room = Room("u1", "1");
    ASSERT_NE(room, nullptr);
    Seat(room, "u1", Type_ViewerApply);  // also seated: handled as the presenter only
    // The platform says that the presenter is down already. As that is the state asked for, the
    // caller sees 0 with no text, not -8.
    server.Route("POST", kAnchorDownPath, sessiontest::Reply("-8", Json::Value(Json::objectValue), "down already"));
    Answer stopped;
    Answer second;
    Peer::StopPlaySelfInner(mgr, Into(stopped), Pause_Normal);
    // Made while the first stop still waits for the platform, and through the other entry: both
    // share one guard, so this one gets 1 at once and a single request goes out.
    mgr->Leave().AnchorStopPlayLocal(Into(second), Pause_Normal);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.code, 1);
    ASSERT_TRUE(WaitFor(stopped));
    EXPECT_EQ(stopped.code, 0);
    EXPECT_EQ(stopped.text, "");
    ASSERT_EQ(server.RequestsTo(kAnchorDownPath).size(), 1u);
    const vktest::RecordedRequest down = LastTo(kAnchorDownPath);
    EXPECT_EQ(down.Query("roomId"), "R1");
    EXPECT_EQ(down.Query("anchorId"), "u1");
    EXPECT_EQ(down.Query("operator"), "u1");
    EXPECT_TRUE(server.RequestsTo(kViewerDownPath).empty());

    // Without a room nothing is sent.
    LeaveParsedRoom();
    Answer noRoom;
    mgr->Leave().AnchorStopPlayLocal(Into(noRoom), Pause_Normal);
    EXPECT_EQ(noRoom.code, 1);
    Turns();
    EXPECT_EQ(server.RequestsTo(kAnchorDownPath).size(), 1u);
}

TEST_F(LiveRoomPlayTest, ASeatHolderGoesDownOnThePlatformAndClosesItsDevicesOnce) {
    LogCapture log;
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    ChatRoomDetail* room = Room("a1", "3");
    ASSERT_NE(room, nullptr);
    // The seat type decides the "source" sent when going down: an invited guest sends 1, as
    // checked below, one who applied sends 0.
    Seat(room, "u1", Type_ViewerInvited);
    room->viewerApplies.emplace_back("u1", "Me", "");  // a seat holder is not checked for a hand
    // Opens the microphone first, so that the stop has a device to close.
    Answer micOpen;
    Peer::OpenDevices(mgr, 0x40, Into(micOpen));
    ASSERT_TRUE(WaitFor(micOpen));
    ASSERT_EQ(micOpen.code, 0);
    server.Route("POST", kViewerDownPath, sessiontest::Reply("0", Json::Value(Json::objectValue)));
    server.Route("POST", kFlowClosePath, sessiontest::Reply("0", Json::Value(Json::objectValue)));
    Answer stopped;
    Peer::StopPlaySelfInner(mgr, Into(stopped), Pause_Normal);
    Answer second;
    // A direct second stop of the same seat while the first is in progress: it is refused with 1
    // and adds no request for the seat.
    Peer::ViewerStopPlayLocal(mgr, "R1", room->preparedViewers.back(), Into(second));
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.code, 1);
    ASSERT_TRUE(WaitFor(stopped));
    EXPECT_EQ(stopped.code, 0);
    ASSERT_EQ(server.RequestsTo(kViewerDownPath).size(), 1u);
    EXPECT_EQ(LastTo(kViewerDownPath).Query("userId"), "u1");
    EXPECT_EQ(LastTo(kViewerDownPath).Query("source"), "1") << "came on through roll call";
    // The room's own stop notice for the user's seat then closes the guest play once more, flow included.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Contains("stop play notify"); })) << log.All();
    // One flow request comes from the stop, one from the notice. Waiting for at least two and then
    // checking for exactly two after a drain also catches a third.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return server.RequestsTo(kFlowClosePath).size() >= 2u; })) << log.All();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(server.RequestsTo(kFlowClosePath).size(), 2u);
    EXPECT_TRUE(server.RequestsTo(kRaiseHandDownPath).empty());
    EXPECT_TRUE(server.RequestsTo(kAnchorDownPath).empty());
}

TEST_F(LiveRoomPlayTest, ARaisedHandIsWithdrawnWithoutWaitingAndASpeechIsFinished) {
    ChatRoomDetail* room = Room("a1", "3");
    ASSERT_NE(room, nullptr);
    room->viewerApplies.emplace_back("u1", "Me", "");
    Answer hand;
    // The withdrawal is sent but not waited for: the answer is there when the call returns, while
    // the request reaches the server later and has to be pumped for.
    Peer::StopPlaySelfInner(mgr, Into(hand), Pause_Normal);
    EXPECT_EQ(hand.calls, 1) << "answered at once";
    EXPECT_EQ(hand.code, 0);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !server.RequestsTo(kRaiseHandDownPath).empty(); }));
    const std::vector<Json::Value> sent = Sent("SendCustomMessage", 1);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back()["userAction"].asString(), "4111");

    // A speech of the user's that is only requested is left alone; a running one is finished on the platform.
    auto* requested = new ViewerSpeechInfo;
    requested->viewerId = "u1";
    requested->requestState = 1;
    auto* speaking = new ViewerSpeechInfo;
    speaking->viewerId = "u1";
    speaking->requestState = 0;
    room->viewerApplies.clear();
    room->SetViewerSpeeches({requested});
    Answer onlyRequested;
    Peer::StopPlaySelfInner(mgr, Into(onlyRequested), Pause_Normal);
    EXPECT_EQ(onlyRequested.code, 0);
    Turns();
    EXPECT_TRUE(server.RequestsTo(kSpeakFinishPath).empty());

    room->SetViewerSpeeches({requested, speaking});
    // The test's own references are dropped only now, because `requested` is used in both lists.
    // From here on the room's list has to keep them alive.
    requested->Release();
    speaking->Release();
    // The guard is set by hand to stand for a stop in progress. The refusal comes before any
    // request is sent.
    Peer::StopPlaySelfBusy(mgr) = true;
    Answer busy;
    Peer::StopPlaySelfInner(mgr, Into(busy), Pause_Normal);
    EXPECT_EQ(busy.code, 1);
    Peer::StopPlaySelfBusy(mgr) = false;

    server.Route("POST", kSpeakFinishPath, sessiontest::Reply("9", Json::Value(Json::objectValue), "no"));
    Answer failed;
    Peer::StopPlaySelfInner(mgr, Into(failed), Pause_Normal);
    // The guard is up while the platform is asked and must come down after a failure too, or no
    // later stop would get through.
    EXPECT_TRUE(Peer::StopPlaySelfBusy(mgr));
    ASSERT_TRUE(WaitFor(failed));
    EXPECT_NE(failed.code, 0);
    EXPECT_EQ(failed.text, "");
    EXPECT_FALSE(Peer::StopPlaySelfBusy(mgr));
    ASSERT_EQ(server.RequestsTo(kSpeakFinishPath).size(), 1u);
}

TEST_F(LiveRoomPlayTest, OnlyKickOutDisconnectionAndAnEndedReportCloseTheWindowsFirst) {
    ASSERT_NO_FATAL_FAILURE(WithWindows());
    // Walks the reason values 0 to 4. The viewer is gone after 1, 2 and 3 and still open after 0
    // and 4.
    for (int reason = 0; reason <= 4; ++reason) {
        SCOPED_TRACE(reason);
        ASSERT_NE(Room("a1", "3"), nullptr);
        ASSERT_NE(IWndManager::GetOrCreate<FullScreenViewerWnd>(Get<IWndManager>()), nullptr);
        Answer stopped;
        Peer::StopPlaySelfInner(mgr, Into(stopped), static_cast<PauseReason>(reason));
        // The user has no seat, raised hand or speech here and is not the presenter, so there is
        // nothing to stop and the answer comes at once.
        EXPECT_EQ(stopped.code, 0);
        EXPECT_EQ(Open<FullScreenViewerWnd>(), reason < 1 || reason > 3);
        // The window that stayed open is closed here, so that the next round checks one of its
        // own.
        if (Open<FullScreenViewerWnd>())
            Get<IWndManager>()->FindWnd(IWndManager::KeyOf<FullScreenViewerWnd>())->wnd->Close();
    }
    LeaveParsedRoom();
    Answer noRoom;
    Peer::StopPlaySelfInner(mgr, Into(noRoom), Pause_SignedInElsewhere);
    EXPECT_EQ(noRoom.code, 1);
}

TEST_F(LiveRoomPlayTest, StopPlaySelfAsksThePresenterOnlyWhenToldAndASeatHolderAlways) {
    ASSERT_NO_FATAL_FAILURE(WithWindows());
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    server.Route("POST", kAnchorDownPath, sessiontest::Reply("0", Json::Value(Json::objectValue)));
    server.Route("POST", kViewerDownPath, sessiontest::Reply("0", Json::Value(Json::objectValue)));
    server.Route("POST", kFlowClosePath, sessiontest::Reply("0", Json::Value(Json::objectValue)));
    Answer noRoom;
    mgr->Leave().StopPlaySelf(true, Into(noRoom));
    EXPECT_EQ(noRoom.code, 1);

    ASSERT_NE(Room("u1", "1"), nullptr);
    AnswerBox(2);
    Answer declined;
    mgr->Leave().StopPlaySelf(true, Into(declined));
    // A cancel is answered with 2, which sets it apart from the 1 for a missing room. Nothing was
    // sent to the platform.
    EXPECT_EQ(declined.code, 2);
    EXPECT_EQ(boxTexts, std::vector<std::wstring>{L"确认下麦并结束直播吗？"});
    EXPECT_TRUE(server.RequestsTo(kAnchorDownPath).empty());

    Answer unasked;
    // With false the presenter goes down without a question: the number of box texts stays at 1.
    mgr->Leave().StopPlaySelf(false, Into(unasked));
    ASSERT_TRUE(WaitFor(unasked));
    EXPECT_EQ(unasked.code, 0);
    EXPECT_EQ(boxTexts.size(), 1u);

    ChatRoomDetail* room = Room("a1", "3");
    Seat(room, "u1", Type_ViewerApply);
    AnswerBox(2);
    Answer guestDeclined;
    // The same false does not spare a seat holder the question; the argument matters to the
    // presenter alone.
    mgr->Leave().StopPlaySelf(false, Into(guestDeclined));
    EXPECT_EQ(guestDeclined.code, 2);
    ASSERT_EQ(boxTexts.size(), 2u);
    EXPECT_EQ(boxTexts[1], L"确认结束连麦吗？");
    Answer micOpen;
    Peer::OpenDevices(mgr, 0x40, Into(micOpen));
    ASSERT_TRUE(WaitFor(micOpen));
    ASSERT_EQ(micOpen.code, 0);
    AnswerBox(1);
    Answer guest;
    mgr->Leave().StopPlaySelf(false, Into(guest));
    ASSERT_TRUE(WaitFor(guest));
    EXPECT_EQ(guest.code, 0);
    // This guest applied for the seat, so the source is 0; an invited one sends 1.
    EXPECT_EQ(LastTo(kViewerDownPath).Query("source"), "0");
}

TEST_F(LiveRoomPlayTest, ClosingWindowsKeepsTheRoomsOwnUntilTheLeaveAndCancelsAWaitingConfirmation) {
    ASSERT_NO_FATAL_FAILURE(WithWindows());
    IWndManager* wnds = Get<IWndManager>();
    MainWnd* main = MainOf(mgr);
    const auto openAll = [&] {
        ASSERT_NE(IWndManager::GetOrCreate<GuestHandupWnd>(wnds), nullptr);
        ASSERT_NE(IWndManager::GetOrCreate<FullScreenViewerWnd>(wnds), nullptr);
        // Exam windows are kept in a group by exam id, so this one is found through the group
        // under "E1" and not by its type alone.
        ASSERT_NE(IWndManager::GetOrCreate<ExamMainWnd>(wnds, main->GetHwnd(), "E1"), nullptr);
    };
    ASSERT_NE(Room("a1", "3"), nullptr);
    ASSERT_NO_FATAL_FAILURE(openAll());
    // False stands for a stop of play, true for the leave. The viewer window survives the first
    // and goes with the second.
    Peer::CloseWindows(mgr, false);
    EXPECT_FALSE(Open<GuestHandupWnd>());
    EXPECT_TRUE(Open<FullScreenViewerWnd>());
    WndGroup* exams = wnds->FindGroup(IWndManager::KeyOf<ExamMainWnd>());
    ASSERT_NE(exams, nullptr);
    auto* exam = dynamic_cast<ExamMainWnd*>(exams->Find("E1"));
    ASSERT_NE(exam, nullptr);

    // On a stop of play a viewer keeps the question list and the notes stay while groups discuss; a host's go.
    ASSERT_NE(Room("a1", "3", Discuss_Running), nullptr);
    ASSERT_NE(IWndManager::GetOrCreate<ImQueAnchorWnd>(wnds, main->GetHwnd()), nullptr);
    ASSERT_NE(IWndManager::GetOrCreate<GDNotePadListWnd>(wnds, main->GetHwnd()), nullptr);
    Peer::CloseWindows(mgr, false);
    EXPECT_TRUE(Open<ImQueAnchorWnd>());
    EXPECT_TRUE(Open<GDNotePadListWnd>());
    ASSERT_NE(Room("a1", "1", Discuss_Speech), nullptr);
    Peer::CloseWindows(mgr, false);
    EXPECT_FALSE(Open<ImQueAnchorWnd>());
    EXPECT_FALSE(Open<GDNotePadListWnd>());

    // The leave: also the room's own windows and the exam lists, and the exam asked to hand its paper
    // in: one not being taken (no exam page here) closes; without a room record all the same.
    LeaveParsedRoom();
    ASSERT_NO_FATAL_FAILURE(openAll());
    ASSERT_NE(IWndManager::GetOrCreate<ExamViewerWnd>(wnds, main->GetHwnd()), nullptr);
    ASSERT_NE(IWndManager::GetOrCreate<ExamAnchorWnd>(wnds, main->GetHwnd()), nullptr);
    // A running timer is put in place, so that its id going back to 0 shows that the leave
    // cancelled it.
    Peer::LotteryTimer(mgr) = Get<ITimer>()->SetRepeatTimer(1000, [](uint64_t) {});
    Peer::CloseWindows(mgr, true);
    EXPECT_FALSE(Open<GuestHandupWnd>());
    EXPECT_FALSE(Open<FullScreenViewerWnd>());
    exams = wnds->FindGroup(IWndManager::KeyOf<ExamMainWnd>());
    // The group may disappear along with its last window, so a missing group counts as closed too.
    EXPECT_TRUE(exams == nullptr || exams->Find("E1") == nullptr);
    EXPECT_FALSE(Open<ExamViewerWnd>());
    EXPECT_FALSE(Open<ExamAnchorWnd>());
    EXPECT_EQ(Peer::LotteryTimer(mgr), 0u);

    // A flow waiting in the confirmation box sees a refusal.
    script->Then([this] { Peer::CloseWindows(mgr, false); });
    EXPECT_EQ(Peer::ConfirmBox(mgr)->DoModal(main->GetHwnd(), L"确认?", L"", 1), 2);
}

// ---- Mic-link ----

TEST_F(LiveRoomPlayTest, ThePresenterEndsASeatedGuestsLinkAfterAskingAndReportsAPlatformFailure) {
    ASSERT_NO_FATAL_FAILURE(WithWindows());
    ChatRoomDetail* room = Room("u1", "1");
    ASSERT_NE(room, nullptr);
    Answer unseated;
    mgr->MicLink().StopLinkMic("v1", Into(unseated));
    // Nobody sits under this id, so the request is refused before the box. A declined box gives
    // the same 1 further down; only the box text tells the two apart.
    EXPECT_EQ(unseated.code, 1);
    EXPECT_TRUE(boxTexts.empty());

    Seat(room, "v1", Type_ViewerInvited);
    AnswerBox(2);
    Answer declined;
    mgr->MicLink().StopLinkMic("v1", Into(declined));
    EXPECT_EQ(declined.code, 1);
    EXPECT_EQ(boxTexts, std::vector<std::wstring>{L"确认结束与Name v1的连麦吗？"});
    Turns();
    EXPECT_TRUE(server.RequestsTo(kViewerDownPath).empty());

    server.Route("POST", kViewerDownPath, sessiontest::Reply("0", Json::Value(Json::objectValue)));
    AnswerBox(1);
    Answer ended;
    mgr->MicLink().StopLinkMic("v1", Into(ended));
    ASSERT_TRUE(WaitFor(ended));
    EXPECT_EQ(ended.code, 0);
    EXPECT_EQ(LastTo(kViewerDownPath).Query("userId"), "v1");
    EXPECT_EQ(LastTo(kViewerDownPath).Query("source"), "1");

    // The platform's answer took the guest off the seat: seated again for the failing end.
    ChatRoomDetail* current = chat->GetCurRoom();
    ASSERT_NE(current, nullptr);
    if (current->preparedViewers.empty()) Seat(current, "v1", Type_ViewerInvited);
    server.Route("POST", kViewerDownPath, sessiontest::Reply("5", Json::Value(Json::objectValue), "bad"));
    // Two steps for one call: the first confirms the question, the second closes the box that
    // reports the failure. With the earlier decline and confirmation that makes four texts, the
    // last being the error.
    AnswerBox(1);
    AnswerBox(1);
    Answer failed;
    mgr->MicLink().StopLinkMic("v1", Into(failed));
    ASSERT_TRUE(WaitFor(failed));
    // The platform's code 5 is passed on, its text "bad" is not; the box shows a text of its own.
    EXPECT_EQ(failed.code, 5);
    EXPECT_EQ(failed.text, "");
    ASSERT_EQ(boxTexts.size(), 4u);
    EXPECT_EQ(boxTexts[3], L"服务器出错");
}

TEST_F(LiveRoomPlayTest, TheRandomCallWindowClosesOnceAfterItsDelayAlsoAfterASecondCall) {
    ASSERT_NO_FATAL_FAILURE(WithWindows());
    ASSERT_NE(IWndManager::GetOrCreate<RandCallWnd>(Get<IWndManager>()), nullptr);
    Peer::CloseRandCallWndLater(mgr, 15);
    AdvanceMs(10000);
    // The second call restarts the wait of 15 seconds. Called at 10000 ms, it moves the end from
    // 15000 to 25000: at 15000 and at 24999 the window is still open, one millisecond later it
    // closes. Were the first timer still alive, the window would go at 15000.
    Peer::CloseRandCallWndLater(mgr, 15);
    AdvanceMs(5000);
    EXPECT_TRUE(Open<RandCallWnd>()) << "the first wait was replaced";
    AdvanceMs(9999);
    EXPECT_TRUE(Open<RandCallWnd>());
    AdvanceMs(1);
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(Open<RandCallWnd>());
    EXPECT_EQ(Peer::LinkMicTimer(mgr), 0u);
}

TEST_F(LiveRoomPlayTest, FlashingIsRequestedAndStoppedOnTheDialogOwner) {
    ASSERT_NO_FATAL_FAILURE(WithWindows());
    const win::HWND owner = MainOf(mgr)->GetDialogOwner();
    ASSERT_NE(owner, nullptr);
    win::FLASHWINFO request;
    EXPECT_FALSE(win::testing::FlashRequest(owner, &request));
    Peer::FlashMainWnd(mgr);
    ASSERT_TRUE(win::testing::FlashRequest(owner, &request));
    // In the Windows API 14 is the taskbar button flag, 2, plus the flag for flashing until the
    // window comes to the foreground, 12. No count is given, and a timeout of 0 stands for the
    // default blink rate.
    EXPECT_EQ(request.dwFlags, 14u);
    EXPECT_EQ(request.uCount, 0u);
    EXPECT_EQ(request.dwTimeout, 0u);
    Peer::StopFlashMainWnd(mgr);
    // Reads the latest request for the window, which is now the stop and no longer the flashing.
    ASSERT_TRUE(win::testing::FlashRequest(owner, &request));
    EXPECT_EQ(request.dwFlags, static_cast<win::DWORD>(win::FLASHW_STOP));
}

// ---- Group discussion ----

TEST_F(LiveRoomPlayTest, StageOperationsAreBlockedOnlyWhileGroupsDiscuss) {
    ASSERT_NO_FATAL_FAILURE(WithWindows());
    // The list of shown tips is kept by the class and not by a window, so tips from before this
    // point are cleared first.
    PopupTip::ClearShown();
    EXPECT_FALSE(mgr->CheckGroupDiscussBlocking()) << "no room";
    for (int discuss : {Discuss_None, Discuss_Speech}) {
        ASSERT_NE(Room("u1", "1", discuss), nullptr);
        EXPECT_FALSE(mgr->CheckGroupDiscussBlocking()) << discuss;
    }
    EXPECT_TRUE(PopupTip::Shown().empty());
    ASSERT_NE(Room("u1", "1", Discuss_Running), nullptr);
    // The check shows the tip itself when it blocks, so a caller has only to return.
    EXPECT_TRUE(mgr->CheckGroupDiscussBlocking());
    ASSERT_EQ(PopupTip::Shown().size(), 1u);
    EXPECT_EQ(PopupTip::Shown()[0].text, L"正在进行分组讨论,请先结束后再试");
    EXPECT_EQ(PopupTip::Shown()[0].kind, 1);
    EXPECT_EQ(PopupTip::Shown()[0].durationMs, 1000);
}

TEST_F(LiveRoomPlayTest, SpeechEventsJoinTheSpeakerToThePresentersLiveAndTheEndClosesGuestDevices) {
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    IGroupDiscuss* discuss = Get<IGroupDiscuss>();
    ViewerSpeechInfo speaker;
    const struct {
        const char* live;
        const char* viewer;
        size_t starts;
        size_t saves;
    } rows[] = {
        {"u1", "v1", 0, 1},  // the presenter hands the speaker to the media side
        {"a1", "u1", 1, 0},  // the speaker joins the presenter's live
        {"a1", "v1", 0, 0},  // a third client
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.viewer);
        ASSERT_NE(Room(row.live, "1", Discuss_Speech), nullptr);
        speaker.viewerId = row.viewer;
        const size_t starts = SdkCount("StartSlaveJoinLive");
        const size_t saves = SdkCount("saveSlave");
        discuss->OnSpeechAllowed.Fire(&speaker);
        // Its result is not used: for a row that expects nothing the condition is true at once.
        // The checks after the extra turns and the idle SDK decide, and they also catch a call too
        // many.
        trdtest::PumpUntil([&] {
            return SdkCount("StartSlaveJoinLive") - starts == row.starts && SdkCount("saveSlave") - saves == row.saves;
        });
        Turns();
        sdk->WaitIdle();
        EXPECT_EQ(SdkCount("StartSlaveJoinLive") - starts, row.starts);
        EXPECT_EQ(SdkCount("saveSlave") - saves, row.saves);
    }

    // The end of the discussion: a guest closes its microphone, the presenter keeps its own.
    const auto openMic = [&] {
        Answer opened;
        Peer::OpenDevices(mgr, 0x40, Into(opened));
        ASSERT_TRUE(WaitFor(opened));
        ASSERT_EQ(opened.code, 0);
    };
    ASSERT_NE(Room("a1", "3", Discuss_Speech), nullptr);
    ASSERT_NO_FATAL_FAILURE(openMic());
    const size_t closes = SdkCount("closeMic");
    discuss->OnDiscussEnded.Fire();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return SdkCount("closeMic") == closes + 1; }));
    ASSERT_NE(Room("u1", "1", Discuss_Speech), nullptr);
    ASSERT_NO_FATAL_FAILURE(openMic());
    // Both events reach the presenter, the second with the presenter's own id, and neither may
    // close the microphone; one check after both covers them.
    discuss->OnDiscussEnded.Fire();
    discuss->OnSpeechFinished.Fire("u1");
    Turns();
    sdk->WaitIdle();
    EXPECT_EQ(SdkCount("closeMic"), closes + 1);
    // The speaker's own end of speech closes its devices.
    ASSERT_NE(Room("a1", "3", Discuss_Speech), nullptr);
    // No microphone is opened for this step: the one from the presenter's round is still open,
    // because the presenter kept it, and closing it brings the count to two above the start.
    discuss->OnSpeechFinished.Fire("u1");
    ASSERT_TRUE(trdtest::PumpUntil([&] { return SdkCount("closeMic") == closes + 2; }));
}

TEST_F(LiveRoomPlayTest, ClosingRemoteStreamsAlsoStopsThePresentersOwnPlay) {
    server.Route("POST", kAnchorDownPath, sessiontest::Reply("0", Json::Value(Json::objectValue)));
    ASSERT_NE(Room("a1", "3"), nullptr);
    Answer viewer;
    mgr->MicLink().CloseAllRemoteStream(Into(viewer));
    ASSERT_TRUE(WaitFor(viewer));
    EXPECT_EQ(viewer.code, 0);
    Turns();
    // The route would have accepted a request, so its absence shows that a viewer sends none.
    EXPECT_TRUE(server.RequestsTo(kAnchorDownPath).empty());

    ASSERT_NE(Room("u1", "1"), nullptr);
    Answer presenter;
    mgr->MicLink().CloseAllRemoteStream(Into(presenter));
    ASSERT_TRUE(WaitFor(presenter));
    EXPECT_EQ(presenter.code, 0);
    // Checked without further pumping: by the time the presenter's completion runs, the own play
    // has already been stopped on the platform.
    EXPECT_EQ(server.RequestsTo(kAnchorDownPath).size(), 1u);

    Answer pulls;
    mgr->MicLink().GetRoomPullStreams(Into(pulls));
    ASSERT_TRUE(WaitFor(pulls));
    // Asking for the pull streams after everything was closed still succeeds.
    EXPECT_EQ(pulls.code, 0);
}

}  // namespace
