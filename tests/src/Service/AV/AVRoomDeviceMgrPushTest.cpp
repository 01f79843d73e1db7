// The room device manager's pushes: the camera stream's source texts, starts without a source, the stream id buffer,
// stops, the second push's media stop, pausing and resuming the camera stream, and a break of a running camera push
// travelling from the SDK through the manager to the service's event.
#include "src/Service/AV/AVRoomDeviceMgrFixture.h"

namespace avtest {
namespace {

// The same code means two things below: a failed start when it is the first answer, and a
// disconnect when it comes after a successful start.
constexpr int kBroken = NS_VelkanliveSdk::SdkCode::kStreamDisconnected;

TEST_F(RoomMgrTest, TheCameraStreamCarriesTheOpenCameraAndMicrophone) {
    struct Row {
        bool camera;
        bool mic;
        const char* pushed;
    };
    // The order of the rows matters: the camera is never closed between them, so the row without a
    // camera has to come first.
    for (const Row& row : {Row{false, true, "startPushStream(;mic-1,6)"}, Row{true, false, "startPushStream(cam-1,5)"},
                           Row{true, true, "startPushStream(cam-1;mic-1,11)"}}) {
        SCOPED_TRACE(row.pushed);
        // The microphone opened by the first row would otherwise still be in the second row's
        // pushed text, which names the camera alone.
        Call([&](ResultCallback done) { mgr->CloseMic(std::move(done)); });
        // Clearing the records makes index 0 this row's own push and lets each row expect the
        // stream id "push-1" again.
        ResetSdk();
        // The service hands ids over with a NUL at their end; the pushed text is cut there.
        if (row.camera) {
            // The length 6 takes in the NUL after the five letters; built from the literal alone,
            // the string would end before it.
            ASSERT_EQ(OpenCamera(std::string("cam-1", 6)).code, 0);
        }
        if (row.mic) {
            ASSERT_EQ(OpenMic(std::string("mic-1", 6)).code, 0);
        }
        Result r = Call([&](ResultCallback done) { mgr->StartPushCameraStream(std::move(done)); });
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.thread, avThread) << "the SDK's answer hops to the AV thread";
        EXPECT_EQ(sdk->CallsOf("startPushStream")[0].text, row.pushed);
        EXPECT_TRUE(OnAvRead<bool>([&] { return mgr->CameraPushStarted(); }));
        EXPECT_EQ(OnAvRead<std::string>([&] { return mgr->CameraStreamKeyId(); }), "push-1");
    }
}

// Each start is refused with -1 and a text of its own, and the refusal comes before anything is
// asked of the SDK.
TEST_F(RoomMgrTest, EveryStartWithoutItsSourceAnswersItsOwnRefusal) {
    struct Row {
        void (AVRoomDeviceMgr::*start)(ResultCallback);
        const char* text;
    };
    for (const Row& row : {Row{&AVRoomDeviceMgr::StartPushCameraStream, "not select device(Camera/Mic)"},
                           Row{&AVRoomDeviceMgr::StartPushScreenStream, "NOT select screen share"},
                           Row{&AVRoomDeviceMgr::StartPushWindowStream, "not select window share"},
                           Row{&AVRoomDeviceMgr::StartPushMediaStream, "mediafile is not open"}}) {
        Result r = Call([&](ResultCallback done) { (mgr->*row.start)(std::move(done)); });
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(r.code, -1);
        EXPECT_EQ(r.text, row.text);
    }
    EXPECT_TRUE(sdk->CallsOf("startPushStream").empty());
}

TEST_F(RoomMgrTest, AStreamIdFillingTheWholeBufferIsReadNoFurther) {
    ASSERT_EQ(OpenCamera("cam-1").code, 0);
    // An id of 1024 characters fills the buffer and leaves no terminating NUL to stop at, so
    // reading it back must be bounded by the buffer's size. The stop must then hand the SDK the
    // same full id.
    const std::string longest(1024, 'k');
    sdk->ScriptStreamKey(longest);
    ASSERT_EQ(Call([&](ResultCallback done) { mgr->StartPushCameraStream(std::move(done)); }).code, 0);
    EXPECT_EQ(OnAvRead<std::string>([&] { return mgr->CameraStreamKeyId(); }), longest);
    Result stop = Call([&](ResultCallback done) { mgr->StopPushCameraStream(std::move(done)); });
    EXPECT_EQ(stop.code, 0);
    EXPECT_EQ(stop.text, "stop push camera stream");
    EXPECT_EQ(sdk->CallsOf("stopPushStream")[0].text, "stopPushStream(" + longest + ")");
}

TEST_F(RoomMgrTest, CameraStopsAfterCloseAndWithoutAStreamId) {
    ASSERT_EQ(OpenCamera("cam-1").code, 0);
    ASSERT_EQ(CameraPushStarted().code, 0);
    ASSERT_EQ(Call([&](ResultCallback done) { mgr->CloseCamera(std::move(done)); }).code, 0);
    // Counted after the close, so the SDK calls made by closing the camera are left out. The stop
    // that follows finds no push, answers 0 and makes no call.
    const size_t from = sdk->Calls().size();
    Result stop = Call([&](ResultCallback done) { mgr->StopPushCameraStream(std::move(done)); });
    EXPECT_EQ(stop.code, 0);
    EXPECT_EQ(stop.text, "camera stream is not push");
    EXPECT_TRUE(CallsSince(from).empty());

    // A failed stop keeps the push started.
    ASSERT_EQ(OpenCamera("cam-1").code, 0);
    ASSERT_EQ(CameraPushStarted().code, 0);
    sdk->ScriptAnswer("stopPushStream", {9030, "not pushing", false});
    Result failed = Call([&](ResultCallback done) { mgr->StopPushCameraStream(std::move(done)); });
    EXPECT_EQ(failed.code, 9030);
    EXPECT_EQ(failed.text, "stop push camera stream");
    EXPECT_TRUE(OnAvRead<bool>([&] { return mgr->CameraPushStarted(); }));
}

TEST_F(RoomMgrTest, AFailedMediaStopStillClearsTheSecondPush) {
    // The media source is set directly, so the push can start without a file being opened first.
    OnAv([&] { mgr->SetShareSourcesForTesting("", "", "/media/clip.mp4"); });
    Result start;
    av->StartPushMediaStream(Into(start));
    ASSERT_TRUE(Wait(start));
    ASSERT_EQ(start.code, 0);
    EXPECT_EQ(sdk->CallsOf("startPushStream")[0].text, "startPushStream(/media/clip.mp4,15)");
    ASSERT_EQ(av->GetSharePushState(), 1);
    ASSERT_TRUE(OnAvRead<bool>([&] { return mgr->SecondPushStarted(); }));

    sdk->ScriptAnswer("stopPushStream", {9030, "not pushing", false});
    // The stop goes to the manager itself, yet the service's share state must fall to 0 as well.
    // Unlike a failed camera stop, which keeps its push started, a failed media stop clears the
    // push although the SDK's 9030 is still reported.
    Result stop = Call([&](ResultCallback done) { mgr->StopPushMediaStream(std::move(done)); });
    EXPECT_EQ(stop.code, 9030);
    EXPECT_EQ(stop.text, "stop push media stream");
    EXPECT_FALSE(OnAvRead<bool>([&] { return mgr->SecondPushStarted(); }));
    EXPECT_EQ(av->GetSharePushState(), 0);
    EXPECT_EQ(sdk->CallsOf("stopPushStream")[0].text, "stopPushStream(push-1)");
}

TEST_F(RoomMgrTest, SecondPushStopsNeedTheirSourceAndStreamId) {
    struct Row {
        void (AVRoomDeviceMgr::*stop)(ResultCallback);
        int code;
        const char* text;
    };
    // Nothing started: the screen stop finds no push; window and media find no source.
    for (const Row& row : {Row{&AVRoomDeviceMgr::StopPushScreenStream, 0, "screen stream is not push"},
                           Row{&AVRoomDeviceMgr::StopPushWindowStream, -1, "push window stream windowId is empty"},
                           Row{&AVRoomDeviceMgr::StopPushMediaStream, -1, "push media stream filename is empty"}}) {
        Result r = Call([&](ResultCallback done) { (mgr->*row.stop)(std::move(done)); });
        EXPECT_EQ(r.code, row.code) << row.text;
        EXPECT_EQ(r.text, row.text);
    }
    // With the state forced to 1 the screen stop gets past its "not push" answer and reaches the
    // check for the missing screen id.
    OnAv([&] { av->SetSecondPushState(1); });
    Result screen = Call([&](ResultCallback done) { mgr->StopPushScreenStream(std::move(done)); });
    EXPECT_EQ(screen.code, -1);
    EXPECT_EQ(screen.text, "push screen stream screenId is empty");
    EXPECT_TRUE(sdk->CallsOf("stopPushStream").empty());
    // Takes the forced state back, so that no second push seems to be running when the fixture is
    // torn down.
    OnAv([&] { av->SetSecondPushState(0); });
}

TEST_F(RoomMgrTest, HandleCameraStreamPausesOrResumesPartOfTheCameraPush) {
    Result idle = Call([&](ResultCallback done) { mgr->HandleCameraStream(1, true, std::move(done)); });
    EXPECT_EQ(idle.code, -1);
    EXPECT_EQ(idle.text, "camera stream is not push");

    // The service counts the push as running, yet the manager has no stream id.
    OnAv([&] { av->SetCameraPushState(AVCAMERA_PUSH_START); });
    // The refusal now has its own code, 8213, which tells a missing stream id from the -1 of a
    // push that is not running.
    Result noId = Call([&](ResultCallback done) { mgr->HandleCameraStream(1, true, std::move(done)); });
    EXPECT_EQ(noId.code, 8213);
    EXPECT_EQ(noId.text, "push camera stream m_cameraStreamKeyId is empty");
    OnAv([&] { av->SetCameraPushState(AVCAMERA_PUSH_STOP); });

    ASSERT_EQ(OpenCamera("cam-1").code, 0);
    ASSERT_EQ(CameraPushStarted().code, 0);
    const size_t from = sdk->Calls().size();
    // Only the resume is scripted to fail, so the pause's 0 and the resume's 9030 show that the
    // SDK's result is passed on under the same text.
    sdk->ScriptResult("resumePushStream", 9030);
    Result pause = Call([&](ResultCallback done) { mgr->HandleCameraStream(1, true, std::move(done)); });
    Result resume = Call([&](ResultCallback done) { mgr->HandleCameraStream(5, false, std::move(done)); });
    EXPECT_EQ(pause.code, 0);
    EXPECT_EQ(pause.text, "handle finished.");
    EXPECT_EQ(resume.code, 9030);
    EXPECT_EQ(resume.text, "handle finished.");
    // The part numbers 1 and 5 reach the SDK unchanged, together with the id of the running push.
    EXPECT_EQ(CallsSince(from),
              (std::vector<std::string>{"pausePushStream(push-1,1)", "SetBizType(0)", "resumePushStream(push-1,5)"}));
}

TEST_F(RoomMgrTest, ABreakOfTheRunningCameraPushReachesTheServiceAsADisconnect) {
    ASSERT_EQ(OpenCamera("cam-1").code, 0);
    ASSERT_EQ(OpenMic("mic-1").code, 0);
    Result start = CameraPushStarted();
    ASSERT_EQ(start.code, 0);
    // An answer through the service arrives on the UI thread, while the manager's own completions
    // run on the AV thread.
    EXPECT_EQ(start.thread, uiThread);
    ASSERT_EQ(av->GetCameraPushState(), AVCAMERA_PUSH_START);
    ASSERT_TRUE(sdk->BreakPush("push-1"));
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        sdk->WaitIdle();
        return !events.empty();
    }));
    EXPECT_EQ(events, std::vector<std::string>{"disconnect:" + std::to_string(kBroken) + ":" +
                                               NS_VelkanliveSdk::SdkCode::kTextStreamDisconnected});
    // A break is reported through the event alone: the push still counts as started and the
    // start's completion is not called a second time. It takes an explicit stop to end it.
    EXPECT_EQ(av->GetCameraPushState(), AVCAMERA_PUSH_START);
    EXPECT_EQ(start.calls, 1);

    // The stop through the service ends it.
    Result stop;
    av->StopPushCameraStream(Into(stop));
    ASSERT_TRUE(Wait(stop));
    EXPECT_EQ(stop.code, 0);
    EXPECT_EQ(stop.thread, uiThread);
    EXPECT_EQ(av->GetCameraPushState(), AVCAMERA_PUSH_STOP);
    EXPECT_FALSE(OnAvRead<bool>([&] { return mgr->CameraPushStarted(); }));
}

TEST_F(RoomMgrTest, APushTheSdkAnswersAfterTheServiceIsGoneReachesNobody) {
    ASSERT_EQ(OpenCamera("cam-1").code, 0);
    ASSERT_EQ(CameraPushStarted().code, 0);
    // The stop's answer is held back by the SDK until the test releases it.
    sdk->ScriptAnswer("stopPushStream", {0, "stopped", true});
    Result stop;
    OnAv([&] { mgr->StopPushCameraStream(Into(stop)); });
    // The stop must have reached the SDK before the service is deleted, or there would be no held
    // completion to release afterwards.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return sdk->HeldCount("stopPushStream") == 1; }));
    // The program ends: the service and its managers are deleted while the SDK still holds the push's completions.
    sdk->WaitIdle();
    trdtest::PumpOnce();
    // `av` and `mgr` must not be used after this point. The result and the event list belong to
    // the test, so they can still be read to show that neither the break nor the late stop answer
    // arrived.
    ModuleManager::Free();
    // Moving the start index past these calls keeps the thread check in TearDown from failing on
    // them.
    firstRoomCall = sdk->Calls().size();  // the unloading's own calls run on the UI thread
    ASSERT_TRUE(sdk->BreakPush("push-1"));
    ASSERT_TRUE(sdk->ReleaseHeld("stopPushStream", 0, "stopped"));
    sdk->WaitIdle();
    EXPECT_EQ(stop.calls, 0);
    EXPECT_TRUE(events.empty());
}

TEST_F(RoomMgrTest, AFirstAnswerOfStreamDisconnectedFailsTheStartOnce) {
    ASSERT_EQ(OpenCamera("cam-1").code, 0);
    // Here the disconnect code is the very first answer to the start, so it must come back as the
    // start's failure, with no disconnect event and no push left marked as started.
    sdk->ScriptAnswer("startPushStream", {kBroken, "stream disconnected", false});
    Result start = CameraPushStarted();
    // Gives a second answer the chance to show up before the calls are counted.
    Advance(100);
    EXPECT_EQ(start.calls, 1);
    EXPECT_EQ(start.code, kBroken);
    EXPECT_EQ(av->GetCameraPushState(), AVCAMERA_PUSH_STOP);
    EXPECT_FALSE(OnAvRead<bool>([&] { return mgr->CameraPushStarted(); }));
    EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace avtest
