// The audio/video service core: start and stop, room entry and exit with their refusals, the threads every SDK call
// and answer runs on, disconnect and hot-plug notices, device-test frames and the retry of blocked operations.
#include <atomic>
#include <thread>

#include "src/Service/AV/AVServiceFixture.h"

namespace avtest {
namespace {

using NS_VelkanliveSdk::ScriptedSdk;

TEST_F(AVServiceTest, StartBeforeLoginWaitsForTheLoginThenSucceedsOnce) {
    session->login = false;
    Result r;
    av->Start(Into(r));
    // Four steps of 50 pass without a word to the caller: failed attempts are kept back while
    // Start goes on retrying.
    for (int i = 0; i < 4; ++i) Advance(50);
    EXPECT_EQ(r.calls, 0);
    EXPECT_EQ(av->CurrentDeviceMgr(), nullptr);
    session->login = true;
    Advance(50);
    ASSERT_TRUE(Wait(r));
    // Time goes on after the success to show that no leftover retry answers a second time.
    Advance(200);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(CurrentName(), "AVFakeDeviceMgr");
    // A second Start finds the idle manager current and succeeds at once.
    EXPECT_EQ(Started().code, 0);
}

// Start's retries end at the setting's limit on the clock layer: the caller then hears the last failure, once.
TEST_F(AVServiceTest, StartGivesUpAtItsLimitWithTheLastFailureOnce) {
    FakeConfig::Create()->GlobalStore()->SetInt("av.startRetryLimitMs", 200);
    session->login = false;
    Result r;
    av->Start(Into(r));
    // Three steps reach 150, still inside the limit of 200. The four steps further down bring the
    // clock to 350, well past it, and only then is the failure handed over.
    for (int i = 0; i < 3; ++i) Advance(50);
    EXPECT_EQ(r.calls, 0);
    for (int i = 0; i < 4; ++i) Advance(50);
    ASSERT_TRUE(Wait(r));
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.text, "im sdk not login");
    // With the login now present, a retry still pending would succeed, and would show up as a
    // second answer or as a current manager.
    session->login = true;
    Advance(500);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(av->CurrentDeviceMgr(), nullptr) << "no retry is left running";
    // A later Start tries afresh.
    EXPECT_EQ(Started().code, 0);
    FakeConfig::Create()->GlobalStore()->SetString("av.startRetryLimitMs", "");
}

// The library's settings are the client's: every "vksdk." and "im." key of the global configuration goes to it on
// each change (an emptied key is forgotten there), and all of them again at Start; other keys stay in the client.
TEST_F(AVServiceTest, TheLibrarysSettingsGoToItOnEveryChangeAndAtStart) {
    ConfigStore* global = FakeConfig::Create()->GlobalStore();
    sdk->ClearCalls();
    global->SetString("vksdk.live.host.1", "127.0.0.1:9");
    // The value itself holds a comma, so the recorded text below looks like three arguments
    // although it is one key and one value.
    global->SetString("im.serverSenders", "administrator,ops");
    global->SetString("av.roleChangeTimeoutMs", "100");
    // Shares the letters of the library's prefix but not the dot after them, so it must stay in
    // the client; it is absent from the expected calls.
    global->SetString("vksdkx.other", "1");
    global->SetString("vksdk.live.scheme", "");
    auto settings = [&] {
        std::vector<std::string> calls;
        for (const auto& call : sdk->CallsOf("SetSdkSetting")) calls.push_back(call.text);
        return calls;
    };
    // Nothing is pumped or advanced before this check: each setting must have reached the SDK by
    // the time SetString returns.
    EXPECT_EQ((std::vector<std::string>{"SetSdkSetting(vksdk.live.host.1,127.0.0.1:9)",
                                        "SetSdkSetting(im.serverSenders,administrator,ops)",
                                        "SetSdkSetting(vksdk.live.scheme,<null>)"}),
              settings());
    sdk->ClearCalls();
    EXPECT_EQ(Started().code, 0);
    // The order differs from that of the changes above: the "im." key comes first although it was
    // set second. The emptied key is still sent, again as null.
    EXPECT_EQ((std::vector<std::string>{"SetSdkSetting(im.serverSenders,administrator,ops)",
                                        "SetSdkSetting(vksdk.live.host.1,127.0.0.1:9)",
                                        "SetSdkSetting(vksdk.live.scheme,<null>)"}),
              settings())
        << "every key again, in the store's order";
}

TEST_F(AVServiceTest, StopWithoutAdapterAnswersAndResetsTheStates) {
    Started();
    Entered();
    // The adapter disappears while a room is entered, so Stop cannot leave through the SDK and has
    // to reset the room and share states by itself.
    av->SetSdkAdapter(nullptr);
    Result r;
    av->Stop(Into(r));
    ASSERT_TRUE(Wait(r));
    // A missing adapter counts as stopped: the code is 0 and only the text tells this case from an
    // ordinary stop.
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text, "context instance not created");
    EXPECT_EQ(av->GetRoomState(), AV_ROOM_EXIT_OK);
    EXPECT_EQ(av->GetRoomId(), "");
    EXPECT_EQ(av->GetShareState(true), AV_SHARE_EXIT_OK);
    av->SetSdkAdapter(NS_VelkanliveSdk::GetAvSdkByVK());
}

TEST_F(AVServiceTest, RefusalsAndImmediateAnswers) {
    Started();
    Result empty;
    av->EnterRoom("", "", true, "", "", "", "f", Into(empty));
    EXPECT_EQ(empty.calls, 1) << "answered on the caller's thread, at once";
    EXPECT_EQ(empty.code, -1);
    EXPECT_EQ(empty.text, "roomid is empty");

    // Leaving while outside is a success that never reaches the SDK, so callers may exit without
    // checking the state first.
    Result outside = Exited();
    EXPECT_EQ(outside.code, 0);
    EXPECT_EQ(outside.text, "room is exit");
    EXPECT_EQ(sdk->CallsOf("leaveRoom").size(), 0u);
    EXPECT_EQ(av->GetRoomId(), "");

    ASSERT_EQ(Entered("r1").code, 0);
    // Entering the same room again succeeds without a second entryRoom, while another room's id is
    // refused and leaves r1 as it was. To change rooms a caller has to exit first.
    Result again = Entered("r1");
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(again.text, "current room is entered");
    EXPECT_EQ(sdk->CallsOf("entryRoom").size(), 1u);
    Result other = Entered("r2");
    EXPECT_EQ(other.code, -1);
    EXPECT_EQ(other.text, "different room entered");
    EXPECT_EQ(av->GetRoomState(), AV_ROOM_ENTER_OK);
    EXPECT_EQ(av->GetRoomId(), "r1");
    EXPECT_EQ(av->GetShareState(false), 0) << "the accompaniment state";

    Result reserved;
    av->ReservedB(Into(reserved));
    // The callback stays silent even after time has passed, so nothing should wait for an answer
    // from ReservedB.
    Advance(100);
    EXPECT_EQ(reserved.calls, 0);
}

TEST_F(AVServiceTest, SdkCallsRunOnTheAvThreadAndAnswersOnTheUiThread) {
    // Calls recorded before this point are left out of the thread check, which covers only what
    // Start, entry, exit and Stop cause.
    const size_t before = sdk->CallRecords().size();
    Result start = Started();
    Result enter = Entered();
    Result stop;
    Result exit = Exited();
    av->Stop(Into(stop));
    ASSERT_TRUE(Wait(stop));
    for (const Result* r : {&start, &enter, &exit, &stop}) EXPECT_EQ(r->thread, uiThread);
    const auto calls = sdk->CallRecords();
    // Without this the loop below could pass by having no calls to look at.
    ASSERT_GT(calls.size(), before);
    for (size_t i = before; i < calls.size(); ++i) EXPECT_EQ(calls[i].thread, avThread) << calls[i].text;
    EXPECT_EQ(sdk->CallsOf("entryRoom")[0].text, "entryRoom(r1,2,1,1,,,,,)");
    EXPECT_EQ(sdk->CallsOf("leaveRoom")[0].text, "leaveRoom(r1)");
}

TEST_F(AVServiceTest, EnteringMakesTheRoomManagerCurrentAndExitingTheIdleOne) {
    Started();
    ASSERT_EQ(Entered().code, 0);
    EXPECT_EQ(CurrentName(), "AVRoomDeviceMgr");
    EXPECT_TRUE(av->IsEnterAsAnchor());
    ASSERT_EQ(Exited().code, 0);
    EXPECT_EQ(CurrentName(), "AVFakeDeviceMgr");
    EXPECT_EQ(av->GetRoomState(), AV_ROOM_EXIT_OK);
}

TEST_F(AVServiceTest, AFailedEntryRestoresTheRoomState) {
    Started();
    sdk->ScriptAnswer("entryRoom", {8012, "enter live fail", false});
    Result r = Entered();
    // The SDK's code and text reach the caller unchanged, while the room state and the current
    // manager end up as they were before the attempt.
    EXPECT_EQ(r.code, 8012);
    EXPECT_EQ(r.text, "enter live fail");
    EXPECT_EQ(av->GetRoomState(), AV_ROOM_EXIT_OK);
    EXPECT_EQ(CurrentName(), "AVFakeDeviceMgr");
}

TEST_F(AVServiceTest, AnExitWhoseLeaveFailsStillEndsOutsideTheRoom) {
    Started();
    Entered();
    sdk->ScriptAnswer("leaveRoom", {8101, "leave live room fail", false});
    Result r = Exited();
    // The caller hears of the failed leave, yet the room state and id are cleared all the same: a
    // failure code from exit does not mean that the room is still entered.
    EXPECT_EQ(r.code, 8101);
    EXPECT_EQ(av->GetRoomState(), AV_ROOM_EXIT_OK);
    EXPECT_EQ(av->GetRoomId(), "");
}

TEST_F(AVServiceTest, OneDisconnectEventPerRoomAlsoWithTwoNoticesRacing) {
    Started();
    Entered();
    std::vector<std::string> events;
    av->OnRoomDisconnectEvent += [&](int code, std::string text) { events.push_back(std::to_string(code) + text); };
    auto notify = sdk->DisconnectCallback();
    ASSERT_TRUE(notify);
    // Both notices arrive before the UI thread has run anything, so the first one must claim the
    // room's single event for the second to be dropped.
    sdk->RunOnSdkThread([&] {
        notify(8209, "stream disconnected");
        notify(8209, "stream disconnected");
    });
    // Runs the tasks waiting for the UI thread without moving the clock forward.
    Advance(0);
    EXPECT_EQ(events, (std::vector<std::string>{"8209stream disconnected"}));
    Exited();
    // Uses the callback kept from the entry. The exit has reset the limit of one event per room,
    // so this notice raises the second event.
    sdk->RunOnSdkThread([&] { notify(1, "again"); });
    Advance(0);
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(AVServiceTest, AMicrophoneUnplugFiresOnMicChangeOnTheUiThreadASpeakerNothing) {
    std::vector<std::string> changes;
    std::thread::id thread;
    av->OnMicChange += [&](const AVDeviceInfo& d, AVDeviceState a, AVDeviceState b) {
        changes.push_back(d.id + ":" + std::to_string(a) + ">" + std::to_string(b));
        thread = std::this_thread::get_id();
    };
    int cameraChanges = 0;
    av->OnCameraChange += [&](const AVDeviceInfo&, AVDeviceState, AVDeviceState) { ++cameraChanges; };
    // Goes through the interface pointer before becoming void*, because a void* may only be cast
    // back to the pointer type it was made from.
    void* userData = static_cast<IAVService*>(av);
    sdk->RunOnSdkThread([&] {
        // Both notices go out in one batch; the exact comparison below then shows that the
        // speaker's added nothing to the microphone's single entry, "mic-1:1>0".
        AVService::OnDeviceChange("mic-1", NS_VelkanliveSdk::AV_DEVICE_MICROPHONE, false, userData);
        AVService::OnDeviceChange("spk-1", NS_VelkanliveSdk::AV_DEVICE_SPEAKER, false, userData);
    });
    Advance(0);
    EXPECT_EQ(changes, (std::vector<std::string>{"mic-1:1>0"}));
    EXPECT_EQ(thread, uiThread);
    EXPECT_EQ(cameraChanges, 0);
}

TEST_F(AVServiceTest, TwoTestFramesBeforeTheUiTaskShowOne) {
    session->info.userId = "me";
    std::vector<std::string> shown;
    av->OnVideoDataIncoming += [&](USR_FRAMEVIDEO* f) {
        shown.push_back(f->userId + ":" + std::to_string(f->frame->width) + ":" + std::to_string(f->frame->data[0]));
    };
    // The frames differ in fill and in width, so the text tells which one was shown: "me:4:2" is
    // width 4 with first byte 2, the second frame.
    uint8_t first[6] = {1, 1, 1, 1, 1, 1};
    uint8_t second[8] = {2, 2, 2, 2, 2, 2, 2, 2};
    // Whole I420 frames: 2 x 2 takes 6 bytes, 4 x 1 takes 8.
    NS_VelkanliveSdk::VideoFrame a{1, 2, 2, 1, 6, first};
    // With height 1 the chroma planes round up to one row: 4 luma bytes plus two planes of 2 bytes
    // make 8.
    NS_VelkanliveSdk::VideoFrame b{1, 4, 1, 1, 8, second};
    sdk->RunOnSdkThread([&] {
        AVService::DoDeviceTestLocalVideo(&a, nullptr, av);
        AVService::DoDeviceTestLocalVideo(&b, nullptr, av);
        // A null frame is ignored; it must not displace the frame still waiting for the UI task.
        AVService::DoDeviceTestLocalVideo(nullptr, nullptr, av);
    });
    Advance(0);
    EXPECT_EQ(shown, (std::vector<std::string>{"me:4:2"}));
}

TEST_F(AVServiceTest, ABlockedCloseRunsOnceItSettles) {
    int attempts = 0;
    bool settled = false;
    Result r;
    // The operation receives a fresh callback for each attempt. The code -9999 means "still
    // blocked" and is kept from the caller while the retries last.
    av->RetryWhileBlocking(
        [&](ResultCallback once) {
            ++attempts;
            once(settled ? 0 : -9999, settled ? "closed" : "mic operator is blocking");
        },
        Into(r));
    Advance(50);
    Advance(50);
    // One attempt is made at the call itself and one after each step of 50, which gives three.
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(r.calls, 0);
    settled = true;
    Advance(50);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text, "closed");
}

TEST_F(AVServiceTest, ACloseBlockedPastTheLimitAnswersTheBlockingCodeOnce) {
    FakeConfig::Create()->GlobalStore()->SetInt("av.blockingRetryLimitMs", 200);
    Result r;
    av->RetryWhileBlocking([&](ResultCallback once) { once(-9999, "camera operator is blocking"); }, Into(r));
    // After 150 of the allowed 200 the caller has heard nothing; the next four steps reach 350,
    // and the last blocking answer is then passed on as the result.
    for (int i = 0; i < 3; ++i) Advance(50);
    EXPECT_EQ(r.calls, 0);
    for (int i = 0; i < 4; ++i) Advance(50);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.code, -9999);
    EXPECT_EQ(r.text, "camera operator is blocking");
}

TEST_F(AVServiceTest, UnloadEndsStartsRetryCallingNobody) {
    session->login = false;
    Result r;
    av->Start(Into(r));
    av->UnLoad();
    // The login is granted only after the unload, so a retry that had survived would now succeed
    // and be noticed.
    session->login = true;
    Advance(100);
    EXPECT_EQ(r.calls, 0);
    av->Load();
}

TEST_F(AVServiceTest, WorkPostedFromAnotherThreadAfterUnloadRunsNowhere) {
    av->UnLoad();
    std::atomic<int> ran{0};
    // Starts as true so that the false checked below can only come from PostAvOnly, which reports
    // that the work was not taken.
    bool avOnlyTaken = true;
    // An SDK thread carrying an answer over after the unload: nothing may run on it in place of the AV or UI thread.
    std::thread sdkThread([&] {
        av->PostAv([&] { ++ran; });
        av->PostUi([&] { ++ran; });
        avOnlyTaken = av->PostAvOnly([&] { ++ran; });
    });
    // All three posts are finished before the check, and the join also makes the plain bool safe
    // to read here.
    sdkThread.join();
    Settle();
    EXPECT_EQ(ran.load(), 0);
    EXPECT_FALSE(avOnlyTaken);

    // Loading again restores posting, so the unload is not final for the same service object.
    av->Load();
    av->PostAv([&] { ++ran; });
    EXPECT_TRUE(trdtest::PumpUntil([&] { return ran.load() == 1; }));
}

}  // namespace
}  // namespace avtest
