// The test device manager outside a room: one test camera at a time (the one opened last, also a failed one, is
// closed before the next opens), its close, the device lists, the pushes it does not do, the microphone's device test
// with its calls paired, and the service's road through it from the UI thread to the device-test preview.
#include "src/LogCapture.h"
#include "src/Service/AV/AVRoomDeviceMgrFixture.h"

namespace avtest {
namespace {

using NS_VelkanliveSdk::ScriptedSdk;

// Starts the service and makes the test device manager current, with two numbered cameras and two
// microphones. Tests reach the manager on the AV thread through the helpers below, and TearDown
// checks that every SDK call since the start came on that thread.
class TestMgrTest : public AVServiceTest {
protected:
    void SetUp() override {
        AVServiceTest::SetUp();
        sdk->SetNumberedDevices(NS_VelkanliveSdk::AV_DEVICE_CAMERA, "cam", 2);
        sdk->SetNumberedDevices(NS_VelkanliveSdk::AV_DEVICE_MICROPHONE, "mic", 2);
        firstCall = sdk->Calls().size();  // the module's loading calls the SDK on the UI thread
        Started();
        // The cast gives access to the manager's own CameraId and MicId. It is unchecked, and the
        // name comparison at the end of SetUp confirms which manager became current.
        mgr = static_cast<AVTestDeviceMgr*>(av->TestDeviceMgr());
        Result switched;
        // The idle manager gives way before OnAv returns, so the result can be read at once
        // without waiting.
        OnAv([&] { av->ChangeDeviceMgr(mgr, Into(switched)); });
        ASSERT_EQ(switched.code, 0);
        ASSERT_EQ(switched.text, "open test device");
        ASSERT_EQ(CurrentName(), "AVTestDeviceMgr");
    }
    void TearDown() override {
        const auto calls = sdk->CallRecords();
        for (size_t i = firstCall; i < calls.size(); ++i) EXPECT_EQ(calls[i].thread, avThread) << calls[i].text;
        AVServiceTest::TearDown();
    }
    // A manager operation run on the AV thread; the manager answers before it returns.
    Result Call(const std::function<void(ResultCallback)>& op) {
        // The completion writes into this local, so the operation must have answered before Call
        // returns. An operation that answers later cannot go through this helper.
        Result r;
        OnAv([&] { op(Into(r)); });
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(r.thread, avThread);
        return r;
    }
    // Asks the manager directly, so neither the service's camera state nor its switching of
    // managers takes part.
    CameraResult Open(const std::string& id) {
        CameraResult r;
        OnAv([&] { mgr->OpenCamera(id, false, IntoCamera(r)); });
        EXPECT_EQ(r.calls, 1);
        return r;
    }
    // `from` must be a call count taken earlier, with no ClearCalls in between; otherwise the
    // start would lie beyond the end of the list.
    std::vector<std::string> CallsSince(size_t from) {
        const auto all = sdk->Calls();
        return std::vector<std::string>(all.begin() + static_cast<long>(from), all.end());
    }
    // Reads the manager's state on the AV thread, where its operations run. A lambda gives no way
    // to deduce T, so callers name it, and T needs a default value.
    template <class T>
    T OnAvRead(const std::function<T()>& read) {
        T value{};
        OnAv([&] { value = read(); });
        return value;
    }

    AVTestDeviceMgr* mgr = nullptr;
    size_t firstCall = 0;
};

TEST_F(TestMgrTest, OpeningCameraBWhileAIsOpenUnregistersAndClosesAFirst) {
    size_t from = sdk->Calls().size();
    CameraResult a = Open("cam-1");
    EXPECT_EQ(a.code, 0);
    EXPECT_EQ(a.text, "open camera info");
    EXPECT_EQ(a.id, "cam-1");
    // The callbacks are registered only once the camera is open, the pre-treatment before the
    // preview.
    EXPECT_EQ(CallsSince(from),
              (std::vector<std::string>{"openCamera(cam-1,0)", "setCameraPreTreatmentCallBack(cam-1,fn)",
                                        "setCameraCallBack(cam-1,fn)"}));
    EXPECT_EQ(sdk->FrameCallback("setCameraPreTreatmentCallBack", "cam-1").first,
              &AVService::CameraPreTreatmentCallback);
    EXPECT_EQ(sdk->FrameCallback("setCameraCallBack", "cam-1").first, &AVService::DoDeviceTestLocalVideo);
    // Frames go to the service itself, which is the user data here, and not to the manager.
    EXPECT_EQ(sdk->FrameCallback("setCameraCallBack", "cam-1").second, av);
    from = sdk->Calls().size();
    EXPECT_EQ(Open("cam-2").code, 0);
    // The preview is cut off from cam-1 before that camera closes, and cam-1 is closed before
    // cam-2 opens, so two test cameras are never open together.
    EXPECT_EQ(CallsSince(from),
              (std::vector<std::string>{"setCameraCallBack(cam-1,null)", "closeCamera(cam-1)", "openCamera(cam-2,0)",
                                        "setCameraPreTreatmentCallBack(cam-2,fn)", "setCameraCallBack(cam-2,fn)"}));
    EXPECT_EQ(OnAvRead<std::string>([&] { return mgr->CameraId(); }), "cam-2");
}

TEST_F(TestMgrTest, ACameraThatFailedToOpenIsClosedByTheNextOpen) {
    sdk->ScriptResult("openCamera", 7);
    CameraResult failed = Open("cam-1");
    // The SDK's own 7 is replaced by the manager's 9102 with a text for the user, while the
    // requested id is still handed back.
    EXPECT_EQ(failed.code, 9102);
    EXPECT_EQ(failed.text, "打开摄像头失败，请检查连接和驱动是否正常");
    EXPECT_EQ(failed.id, "cam-1");
    // The failed camera does not count as the current one, yet the manager remembers it for the
    // clean-up that the next open performs.
    EXPECT_EQ(OnAvRead<std::string>([&] { return mgr->CameraId(); }), "");
    EXPECT_TRUE(sdk->CallsOf("setCameraCallBack").empty());
    sdk->ScriptResult("openCamera", 0);
    const size_t from = sdk->Calls().size();
    EXPECT_EQ(Open("cam-2").code, 0);
    const auto calls = CallsSince(from);
    // Guards the three indexed reads below; the callback registrations that follow the open are
    // not of interest here.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "setCameraCallBack(cam-1,null)");
    EXPECT_EQ(calls[1], "closeCamera(cam-1)");
    EXPECT_EQ(calls[2], "openCamera(cam-2,0)");
}

TEST_F(TestMgrTest, CloseCameraClosesTheTestCameraOnlyWhenThereIsOne) {
    const size_t from = sdk->Calls().size();
    Result none = Call([&](ResultCallback done) { mgr->CloseCamera(std::move(done)); });
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.text, "success");
    EXPECT_EQ(sdk->Calls().size(), from) << "no camera: the library is not asked";

    ASSERT_EQ(Open("cam-1").code, 0);
    sdk->ScriptResult("closeCamera", 12);
    Result refused = Call([&](ResultCallback done) { mgr->CloseCamera2(std::move(done)); });
    // A refused close passes the SDK's code through and keeps the camera id, so the close can be
    // tried again, as happens next.
    EXPECT_EQ(refused.code, 12);
    EXPECT_EQ(refused.text, "disable camera failed");
    EXPECT_EQ(OnAvRead<std::string>([&] { return mgr->CameraId(); }), "cam-1");
    sdk->ScriptResult("closeCamera", 0);
    Result closed = Call([&](ResultCallback done) { mgr->CloseCamera(std::move(done)); });
    EXPECT_EQ(closed.code, 0);
    EXPECT_EQ(closed.text, "success");
    EXPECT_EQ(OnAvRead<std::string>([&] { return mgr->CameraId(); }), "");
    // The close took the closer away: the next open closes nothing first.
    const size_t next = sdk->Calls().size();
    ASSERT_EQ(Open("cam-2").code, 0);
    EXPECT_EQ(CallsSince(next).front(), "openCamera(cam-2,0)");
}

TEST_F(TestMgrTest, PushesAndTheHiddenOpenAreNotItsWork) {
    const size_t from = sdk->Calls().size();
    // The pointers are taken from the base class so that one loop covers all six operations. Each
    // answers 0 although nothing was pushed; only the text, the manager's own name, tells.
    for (auto push : {&AVDeviceMgrBase::StartPushCameraStream, &AVDeviceMgrBase::StopPushCameraStream,
                      &AVDeviceMgrBase::StartPushScreenStream, &AVDeviceMgrBase::StopPushScreenStream,
                      &AVDeviceMgrBase::StartPushWindowStream, &AVDeviceMgrBase::StopPushWindowStream}) {
        Result r = Call([&](ResultCallback done) { (mgr->*push)(std::move(done)); });
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.text, "AVTestDeviceMgr");
    }
    Result media = Call([&](ResultCallback done) { mgr->StartPushMediaStream(std::move(done)); });
    // Pushing media is the exception among the pushes: it answers with a failure code instead of
    // 0.
    EXPECT_EQ(media.code, 8204);
    CameraResult hidden;
    OnAv([&] { mgr->OpenCameraWithHide("cam-1", false, IntoCamera(hidden)); });
    EXPECT_EQ(hidden.code, 9102);
    EXPECT_EQ(hidden.text, "not impl");
    // The id comes back empty here, whereas a camera that failed to open returns the id that was
    // asked for.
    EXPECT_EQ(hidden.id, "");
    Result speaker = Call([&](ResultCallback done) { mgr->CloseSpeaker(std::move(done)); });
    EXPECT_EQ(speaker.code, 0);
    EXPECT_EQ(sdk->Calls().size(), from);
}

TEST_F(TestMgrTest, ListsHoldAtMost150DevicesAskedFor150) {
    sdk->SetNumberedDevices(NS_VelkanliveSdk::AV_DEVICE_CAMERA, "cam", 200);
    sdk->SetNumberedDevices(NS_VelkanliveSdk::AV_DEVICE_MICROPHONE, "mic", 0);
    // The second pass makes the scripted SDK overstate its device count; the list must again end
    // at cam-150 and the microphone list must stay empty.
    for (bool overstate : {false, true}) {
        sdk->OverstateDeviceCount(overstate);
        std::list<AVDeviceInfo> cameras;
        // Starts with a made-up entry, so an empty list at the end proves that the callback ran
        // and replaced it.
        std::list<AVDeviceInfo> mics{{"x", "x", "x"}};
        OnAv([&] {
            mgr->GetCameraList([&](std::list<AVDeviceInfo>& l) { cameras = l; });
            mgr->GetMicList([&](std::list<AVDeviceInfo>& l) { mics = l; });
        });
        ASSERT_EQ(cameras.size(), 150u);
        EXPECT_EQ(cameras.front().id, "cam-1");
        EXPECT_EQ(cameras.front().name, "cam 1");
        EXPECT_EQ(cameras.back().id, "cam-150");
        EXPECT_TRUE(mics.empty());
    }
    // The opening of the argument list is part of the search text, which picks out the calls for
    // one kind of device.
    EXPECT_EQ(sdk->CallsOf("getDeviceList(4").front().text, "getDeviceList(4,150)");
    EXPECT_EQ(sdk->CallsOf("getDeviceList(1").front().text, "getDeviceList(1,150)");
}

// Opening takes two steps, starting the device test and then the audio test on the microphone.
// Each successful start needs its stop, on the failing paths too, or the next open would find a
// test still running.
TEST_F(TestMgrTest, TheMicrophoneTestPairsItsCalls) {
    auto open = [&](const std::string& id) {
        return Call([&](ResultCallback done) { mgr->OpenMic(id, false, false, std::move(done)); });
    };
    auto close = [&] { return Call([&](ResultCallback done) { mgr->CloseMic(std::move(done)); }); };
    size_t from = sdk->Calls().size();
    Result none = close();
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.text, "success");
    EXPECT_EQ(sdk->Calls().size(), from);

    Result opened = open("mic-1");
    EXPECT_EQ(opened.code, 0);
    EXPECT_EQ(opened.text, "open mic info");
    EXPECT_EQ(sdk->AudioTestDevice(), "mic-1");
    sdk->ScriptResult("GetMicVolume", 42);
    EXPECT_EQ(OnAvRead<unsigned int>([&] { return mgr->GetMicVolume(); }), 42u);
    from = sdk->Calls().size();
    Result closed = close();
    EXPECT_EQ(closed.code, 0);
    EXPECT_EQ(closed.text, "success");
    // The audio test ends before the device test that contains it, the reverse of the opening
    // order.
    EXPECT_EQ(CallsSince(from), (std::vector<std::string>{"CloseAudioDeviceTest()", "stopDeviceTest(fn)"}));
    EXPECT_FALSE(sdk->InDeviceTest());
    // The script still holds 42, so the 0 comes from the manager, which has no microphone under
    // test any more.
    EXPECT_EQ(OnAvRead<unsigned int>([&] { return mgr->GetMicVolume(); }), 0u) << "no microphone under test";

    // A refused audio test stops the device test again: the next open starts it afresh.
    sdk->ScriptResult("OpenAudioDeviceTest", 1);
    Result refused = open("mic-2");
    EXPECT_EQ(refused.code, 9102);
    // The text is the same as for a successful open, so callers must go by the code.
    EXPECT_EQ(refused.text, "open mic info");
    EXPECT_FALSE(sdk->InDeviceTest());
    // One stop belongs to the close above and the other to the refused open, which had already
    // started the device test.
    EXPECT_EQ(sdk->CallsOf("stopDeviceTest").size(), 2u);
    sdk->ScriptResult("OpenAudioDeviceTest", 0);
    EXPECT_EQ(open("mic-2").code, 0);

    // The device test that does not stop keeps the microphone; one that does not start answers the SDK's code.
    sdk->ScriptResult("stopDeviceTest", 3);
    Result stuck = close();
    // The failed stop is reported as 9104 rather than as the SDK's 3, and the kept microphone id
    // lets the next close finish the job.
    EXPECT_EQ(stuck.code, 9104);
    EXPECT_EQ(stuck.text, "disable mic failed");
    EXPECT_EQ(OnAvRead<std::string>([&] { return mgr->MicId(); }), "mic-2");
    sdk->ScriptResult("stopDeviceTest", 0);
    EXPECT_EQ(close().code, 0);
    sdk->ScriptResult("startDeviceTest", 8);
    Result notStarted = open("mic-1");
    // A failure of the first step keeps the SDK's code 8 and names the step in the text; a refusal
    // of the second step, seen above, becomes 9102.
    EXPECT_EQ(notStarted.code, 8);
    EXPECT_EQ(notStarted.text, "StartDeviceTest");
}

TEST_F(TestMgrTest, ActivationForgetsTheDevicesAndClosesNothing) {
    ASSERT_EQ(Open("cam-1").code, 0);
    const size_t from = sdk->Calls().size();
    Result off = Call([&](ResultCallback done) { mgr->OnDeactive(std::move(done)); });
    EXPECT_EQ(off.code, 0);
    EXPECT_EQ(off.text, "close DeviceTest success");
    EXPECT_EQ(OnAvRead<std::string>([&] { return mgr->CameraId(); }), "");
    // Deactivation clears the manager's ids but leaves the library untouched, so cam-1 is still
    // open at this point.
    EXPECT_EQ(sdk->Calls().size(), from);
    // The closer stays: the next open still closes the camera of the open before.
    ASSERT_EQ(Open("cam-2").code, 0);
    // The count was taken before the deactivation, which called nothing, so index 0 is the removal
    // of cam-1's preview callback and index 1 its close.
    EXPECT_EQ(CallsSince(from).at(1), "closeCamera(cam-1)");
}

TEST_F(TestMgrTest, TheServiceOpensATestCameraWhoseFramesReachThePreview) {
    // Goes back to the idle manager, so that the service has to switch to the test manager by
    // itself when a camera is opened.
    OnAv([&] { av->ChangeDeviceMgr(av->FakeDeviceMgr(), nullptr); });
    session->info.userId = "me";
    std::vector<std::string> shown;
    std::thread::id shownOn;
    av->OnVideoDataIncoming += [&](USR_FRAMEVIDEO* f) {
        shown.push_back(f->userId + ":" + std::to_string(f->frame->width) + ":" + std::to_string(f->frame->data[0]));
        shownOn = std::this_thread::get_id();
    };
    CameraResult camera;
    // Called from the UI thread through the service, which moves the work to the AV thread and
    // brings the answer back.
    av->OpenCamera("cam-2", false, IntoCamera(camera));
    ASSERT_TRUE(Wait(camera));
    EXPECT_EQ(camera.code, 0) << camera.text;
    EXPECT_EQ(camera.id, "cam-2");
    EXPECT_EQ(camera.thread, uiThread);
    EXPECT_EQ(CurrentName(), "AVTestDeviceMgr");
    EXPECT_EQ(av->CameraState(), AV_DEVICE_OPEN);
    // A 4 x 2 picture filled with 9, which the preview handler turns into "me:4:9": user id, width
    // and first byte.
    std::vector<uint8_t> pixels = ScriptedSdk::TestI420(4, 2, 9);
    ASSERT_TRUE(sdk->DeliverCameraFrame("cam-2", ScriptedSdk::I420Header(4, 2), pixels));
    Advance(0);
    EXPECT_EQ(shown, std::vector<std::string>{"me:4:9"});
    EXPECT_EQ(shownOn, uiThread);

    Result mic;
    av->OpenMic("mic-1", false, false, Into(mic));
    ASSERT_TRUE(Wait(mic));
    EXPECT_EQ(mic.code, 0);
    EXPECT_EQ(sdk->AudioTestDevice(), "mic-1");
    Result closeMic;
    av->CloseMic(Into(closeMic));
    ASSERT_TRUE(Wait(closeMic));
    EXPECT_EQ(closeMic.code, 0);
    EXPECT_EQ(av->CameraState(), AV_DEVICE_OPEN) << "outside a room the microphone's close leaves the camera";
    Result close;
    av->CloseCamera(Into(close));
    ASSERT_TRUE(Wait(close));
    EXPECT_EQ(close.code, 0);
    EXPECT_EQ(close.text, "success");
    EXPECT_EQ(av->CameraState(), AV_DEVICE_CLOSE);
    // The caller named no camera when closing; the id comes from the one the manager had open.
    EXPECT_EQ(sdk->CallsOf("closeCamera").back().text, "closeCamera(cam-2)");
}

}  // namespace
}  // namespace avtest
