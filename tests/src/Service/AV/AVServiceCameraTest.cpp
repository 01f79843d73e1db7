// The audio/video service's local camera and microphone: the refusals of each open and close, the device-id rule,
// the states and events around the manager's answers, a close that waits for an open, the device lists, the volume
// settings, and inside a room the microphone's close that takes the camera with it.
#include <algorithm>
#include <list>
#include <map>

#include "src/LogCapture.h"
#include "src/Service/AV/ScriptedDeviceMgr.h"

namespace avtest {
namespace {

using OpenFn = void (AVService::*)(const std::string&, bool, CameraCallback);

// Each row forces the two device states, makes one call and expects the answer inside that call. A
// device already in the wanted state gives code 0, a busy one -9999.
TEST_F(CameraTest, RefusalsAnswerAtOnceWithTheCallersIdAndLeaveTheManagerAlone) {
    struct Row {
        const char* op;
        int camera;
        int mic;
        int code;
        const char* text;
    };
    // The texts differ between the variants even for the same refusal, so each is pinned
    // separately. CloseCamera has no blocking row because it waits for the open instead of
    // refusing.
    const Row rows[] = {
        {"OpenCamera", AV_DEVICE_BLOCKING, AV_DEVICE_CLOSE, -9999, "camera operation is block"},
        {"OpenCamera", AV_DEVICE_OPEN, AV_DEVICE_CLOSE, 0, "camera is open"},
        {"OpenCamera2", AV_DEVICE_BLOCKING, AV_DEVICE_CLOSE, -9999, "camera operator is blocking"},
        {"OpenCamera2", AV_DEVICE_OPEN, AV_DEVICE_CLOSE, 0, "camera is open"},
        {"OpenCameraWithHide", AV_DEVICE_BLOCKING, AV_DEVICE_CLOSE, -9999, "camera is blocking"},
        {"OpenCameraWithHide", AV_DEVICE_OPEN, AV_DEVICE_CLOSE, 0, "camera is open"},
        {"CloseCamera", AV_DEVICE_CLOSE, AV_DEVICE_CLOSE, 0, "camera is not open"},
        {"CloseCamera2", AV_DEVICE_BLOCKING, AV_DEVICE_CLOSE, -9999, "camera operator is blocking"},
        {"CloseCamera2", AV_DEVICE_CLOSE, AV_DEVICE_CLOSE, 0, "camera is not open"},
        {"OpenMic", AV_DEVICE_CLOSE, AV_DEVICE_BLOCKING, -9999, "mic operator is blocking"},
        {"OpenMic", AV_DEVICE_CLOSE, AV_DEVICE_OPEN, 0, "mic is opened"},
    };
    // Only the three opens share a signature and an id in their answer; the other operations are
    // called by name in the else branch.
    const std::map<std::string, OpenFn> opens = {{"OpenCamera", &AVService::OpenCamera},
                                                 {"OpenCamera2", &AVService::OpenCamera2},
                                                 {"OpenCameraWithHide", &AVService::OpenCameraWithHide}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.op) + " " + row.text);
        av->SetDeviceStatesForTesting(row.camera, row.mic);
        CameraResult camera;
        Result plain;
        const std::string op = row.op;
        if (opens.count(op)) {
            (av->*opens.at(op))("cam-9", false, IntoCamera(camera));
            EXPECT_EQ(camera.calls, 1);
            EXPECT_EQ(camera.code, row.code);
            EXPECT_EQ(camera.text, row.text);
            // A refused open still hands back the id, so the caller can tell which device the
            // answer is about.
            EXPECT_EQ(camera.id, "cam-9");
        } else {
            if (op == "CloseCamera") av->CloseCamera(Into(plain));
            if (op == "CloseCamera2") av->CloseCamera2(Into(plain));
            if (op == "OpenMic") av->OpenMic("mic-9", false, false, Into(plain));
            EXPECT_EQ(plain.calls, 1);
            EXPECT_EQ(plain.code, row.code);
            EXPECT_EQ(plain.text, row.text);
        }
        // A refusal must not disturb either state, not even that of the device it does not
        // concern.
        EXPECT_EQ(av->CameraState(), row.camera);
        EXPECT_EQ(av->MicState(), row.mic);
    }
    // Let queued work run first; otherwise a late request or event would go unnoticed by the two
    // checks below.
    Settle();
    EXPECT_TRUE(mgr.Ops().empty());
    EXPECT_TRUE(order.empty());
}

// A non-empty id gets one NUL at its end unless it already has one: "abcd" goes out as 5 bytes,
// and the 5-byte form stays at 5. An empty id stays empty. The caller gets the id back up to the
// first NUL.
TEST_F(CameraTest, IdsReachTheManagerEndingInOneNulAndComeBackWithout) {
    struct Row {
        OpenFn open;
        std::string id;
        std::string atManager;
    };
    // The explicit length of 5 is needed because a string built from the bare literal would stop
    // at the NUL and lose it.
    const Row rows[] = {
        {&AVService::OpenCamera, "abcd", std::string("abcd\0", 5)},
        {&AVService::OpenCamera2, "abcd", std::string("abcd\0", 5)},
        // The hidden open's caller stores the id: it comes back without the NUL too.
        {&AVService::OpenCameraWithHide, "abcd", std::string("abcd\0", 5)},
        {&AVService::OpenCamera, std::string("abcd\0", 5), std::string("abcd\0", 5)},
        {&AVService::OpenCamera, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id.size());
        // The previous row left the camera open, and a further open would be answered "camera is
        // open" without reaching the manager.
        av->SetDeviceStatesForTesting(AV_DEVICE_CLOSE, AV_DEVICE_CLOSE);
        CameraResult r;
        (av->*row.open)(row.id, false, IntoCamera(r));
        ASSERT_TRUE(Wait(r));
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(mgr.Ids().back(), row.atManager);
        // Without a NUL, find returns npos and substr keeps the whole id; with one at index 4, the
        // first 4 characters remain.
        EXPECT_EQ(r.id, row.id.substr(0, row.id.find('\0')));
        EXPECT_EQ(r.id.find('\0'), std::string::npos);
    }
    // The microphone's answer carries no id, so only what the manager receives can be checked.
    Result mic;
    av->OpenMic("mic1", false, true, Into(mic));
    ASSERT_TRUE(Wait(mic));
    EXPECT_EQ(mgr.Ids().back(), std::string("mic1\0", 5));
}

TEST_F(CameraTest, OpenFiresOpenedAfterItsCompletionCloseFiresClosedBeforeItsCompletionAllOnTheUiThread) {
    int opened = 0;
    std::thread::id eventThread;
    av->OnDeviceOpened += [&](int) {
        ++opened;
        eventThread = std::this_thread::get_id();
    };
    CameraResult open;
    av->OpenCamera("cam-1", false, Camera(open));
    // The state turns to blocking within the call, before the manager has answered; this is what
    // makes a second operation refuse or wait.
    EXPECT_EQ(av->CameraState(), AV_DEVICE_BLOCKING);
    ASSERT_TRUE(Wait(open));
    EXPECT_EQ(open.text, "done");
    EXPECT_EQ(open.thread, uiThread);
    EXPECT_EQ(eventThread, uiThread);
    EXPECT_EQ(av->CameraState(), AV_DEVICE_OPEN);
    Result close;
    av->CloseCamera(Plain(close));
    ASSERT_TRUE(Wait(close));
    EXPECT_EQ(close.thread, uiThread);
    EXPECT_EQ(av->CameraState(), AV_DEVICE_CLOSE);
    Result close2;
    // The first close left the camera closed, which CloseCamera2 would answer at once; set it open
    // again so that the request reaches the manager.
    av->SetDeviceStatesForTesting(AV_DEVICE_OPEN, AV_DEVICE_CLOSE);
    av->CloseCamera2(Plain(close2));
    ASSERT_TRUE(Wait(close2));
    // The two directions are ordered differently: an open answers its caller and then fires the
    // event, a close fires the event and then answers. Code that relies on either order breaks if
    // they are made alike.
    EXPECT_EQ(order, (std::vector<std::string>{"done", "opened:2", "closed:2", "done", "closed:2", "done"}));
    EXPECT_EQ(mgr.Ops(), (std::vector<std::string>{"OpenCamera", "CloseCamera", "CloseCamera2"}));
}

TEST_F(CameraTest, AFailedOpenOrCloseLeavesTheStateItFoundAndFiresNothing) {
    // Every request from here on gets this answer, so all the opens and closes below fail.
    mgr.code = 9102;
    mgr.text = "not impl";
    // The odd value 7 shows that the state found before the call is put back as it was, not
    // replaced by a fixed "closed". The int{} conversions give the list a single element type,
    // which its deduction needs.
    for (int state : {int{AV_DEVICE_NOT_EXIST}, int{AV_DEVICE_CLOSE}, 7}) {
        SCOPED_TRACE(state);
        av->SetDeviceStatesForTesting(state, state);
        CameraResult r;
        av->OpenCamera("cam-1", false, IntoCamera(r));
        ASSERT_TRUE(Wait(r));
        EXPECT_EQ(r.code, 9102);
        EXPECT_EQ(r.text, "not impl");
        EXPECT_EQ(r.id, "cam-1");
        EXPECT_EQ(av->CameraState(), state);
        Result mic;
        av->OpenMic("mic-1", false, false, Into(mic));
        ASSERT_TRUE(Wait(mic));
        EXPECT_EQ(mic.code, 9102);
        EXPECT_EQ(av->MicState(), state);
    }
    // Only a closed camera is refused up front. With the state "not exist" the close still goes to
    // the manager, as its code 9102 shows.
    for (int state : {AV_DEVICE_NOT_EXIST, AV_DEVICE_OPEN}) {
        av->SetDeviceStatesForTesting(state, AV_DEVICE_CLOSE);
        Result r;
        av->CloseCamera(Into(r));
        ASSERT_TRUE(Wait(r));
        EXPECT_EQ(r.code, 9102);
        EXPECT_EQ(av->CameraState(), state);
    }
    // Into and IntoCamera add nothing to order, so an empty list means that no opened or closed
    // event was fired.
    EXPECT_TRUE(order.empty());
}

// The two closes treat a busy camera differently: CloseCamera2 refuses at once, while CloseCamera
// waits until the open is settled and then closes.
TEST_F(CameraTest, CloseCameraDuringAnOpenAnswersOnceAfterItCloseCamera2Refuses) {
    mgr.hold = true;
    CameraResult open;
    av->OpenCamera("cam-1", false, IntoCamera(open));
    // Lets the open reach the manager, which then holds its answer back.
    Settle();
    Result close2;
    av->CloseCamera2(Into(close2));
    EXPECT_EQ(close2.calls, 1);
    EXPECT_EQ(close2.code, -9999);
    EXPECT_EQ(close2.text, "camera operator is blocking");
    Result close;
    av->CloseCamera(Into(close));
    // After 4 steps of 50 the close has neither answered nor sent anything to the manager.
    for (int i = 0; i < 4; ++i) Advance(50);
    EXPECT_EQ(close.calls, 0);
    EXPECT_EQ(mgr.Ops(), std::vector<std::string>{"OpenCamera"});
    // Ends the holding as well, so the close that follows is answered without another Release.
    ASSERT_TRUE(mgr.Release(/*stopHolding=*/true));
    ASSERT_TRUE(Wait(open));
    EXPECT_EQ(av->CameraState(), AV_DEVICE_OPEN);
    Advance(50);
    ASSERT_TRUE(Wait(close));
    // Leaves time for a repeated close to show up; only then does a count of 1 mean that it was
    // answered once.
    Advance(200);
    EXPECT_EQ(close.calls, 1);
    EXPECT_EQ(close.code, 0);
    EXPECT_EQ(av->CameraState(), AV_DEVICE_CLOSE);
    EXPECT_EQ(mgr.Ops(), (std::vector<std::string>{"OpenCamera", "CloseCamera"}));
}

TEST_F(CameraTest, AManagerAnsweringTwiceSettlesTheStateAndAnswersTheCallerOnce) {
    LogCapture log;
    // The manager now calls back twice for each request, and the second answer must neither reach
    // the caller nor change the state again.
    mgr.answers = 2;
    CameraResult open;
    av->OpenCamera("cam-1", false, Camera(open));
    ASSERT_TRUE(Wait(open));
    Result close;
    av->CloseCamera(Plain(close));
    ASSERT_TRUE(Wait(close));
    Result micOpen;
    av->OpenMic("mic-1", false, false, Plain(micOpen));
    ASSERT_TRUE(Wait(micOpen));
    Result micClose;
    av->CloseMic(Plain(micClose));
    ASSERT_TRUE(Wait(micClose));
    // Second answers may still be under way after the waits, so let them arrive before counting.
    Settle();
    EXPECT_EQ(open.calls, 1);
    EXPECT_EQ(close.calls, 1);
    EXPECT_EQ(micOpen.calls, 1);
    EXPECT_EQ(micClose.calls, 1);
    // Six operations' worth of repeats would show here as extra entries; instead each open and
    // close appears with one "done", and the microphone's open with no event.
    EXPECT_EQ(order, (std::vector<std::string>{"done", "opened:2", "closed:2", "done", "done", "closed:2", "done"}));
    EXPECT_EQ(av->CameraState(), AV_DEVICE_CLOSE);
    EXPECT_EQ(av->MicState(), AV_DEVICE_CLOSE);
    // Each operation logs its dropped answer exactly once; the closes log under names with a
    // leading underscore.
    for (const char* name : {"OpenCamera", "_CloseCamera", "OpenMic", "_CloseMic"})
        EXPECT_EQ(log.Count(std::string(name) + " answered again, dropped"), 1u) << name;
}

TEST_F(CameraTest, OpenMicFiresNothingAndACloseOutsideARoomLeavesTheCameraAlone) {
    Result open;
    av->OpenMic("mic-1", false, false, Plain(open));
    EXPECT_EQ(av->MicState(), AV_DEVICE_BLOCKING);
    ASSERT_TRUE(Wait(open));
    EXPECT_EQ(open.code, 0);
    EXPECT_EQ(av->MicState(), AV_DEVICE_OPEN);
    // Unlike the camera's open, the microphone's open fires no opened event.
    EXPECT_EQ(order, std::vector<std::string>{"done"});
    // Both devices are open now, so a close that wrongly took the camera along would be visible in
    // its state.
    av->SetDeviceStatesForTesting(AV_DEVICE_OPEN, AV_DEVICE_OPEN);
    Result close;
    av->CloseMic(Plain(close));
    ASSERT_TRUE(Wait(close));
    EXPECT_EQ(close.code, 0);
    EXPECT_EQ(av->MicState(), AV_DEVICE_CLOSE);
    EXPECT_EQ(av->CameraState(), AV_DEVICE_OPEN) << "outside a room the camera is the camera's own";
    // The microphone's close fires closed with 2, the same value as the camera's close, although
    // the camera stays open here.
    EXPECT_EQ(order, (std::vector<std::string>{"done", "closed:2", "done"}));
}

TEST_F(CameraTest, TheIdleManagerRefusesTheMicrophonesCloseAndItsStateComesBack) {
    // Swaps the scripted manager for the service's idle one, which has no device behind it.
    OnAv([&] { av->ChangeDeviceMgr(av->FakeDeviceMgr(), nullptr); });
    av->SetDeviceStatesForTesting(AV_DEVICE_OPEN, AV_DEVICE_NOT_EXIST);
    Result r;
    av->CloseMic(Into(r));
    ASSERT_TRUE(Wait(r));
    // CloseMic does not refuse a microphone that does not exist; the idle manager does, and the
    // earlier state is restored afterwards.
    EXPECT_EQ(r.code, 9101);
    EXPECT_EQ(r.text, "not opened mic");
    EXPECT_EQ(av->MicState(), AV_DEVICE_NOT_EXIST);
    // With the idle manager the getter falls to 0 and the loopback request reports false.
    EXPECT_EQ(av->GetMicVolume(), 0u);
    EXPECT_FALSE(av->EnableLoopback(true));
}

TEST_F(CameraTest, ListsAnswerThenFireTheirEventAnEmptyListWithMinusOne) {
    // Answers and events go into one list, since separate ones could not show which came first.
    std::vector<std::string> seen;
    av->OnCameraList +=
        [&](const std::list<AVDeviceInfo>& l) { seen.push_back("cameras:" + std::to_string(l.size())); };
    av->OnMicList += [&](const std::list<AVDeviceInfo>& l) { seen.push_back("mics:" + std::to_string(l.size())); };
    // Fetches one list and notes "done" ahead of storing the result. The event fires after the
    // answer, so waiting for the answer alone is not enough and Settle has to follow.
    auto list = [&](bool cameras) {
        Result r;
        ResultCallback done = [&](int code, std::string text) {
            seen.push_back("done");
            Into(r)(code, std::move(text));
        };
        if (cameras) {
            av->GetCameraList(done);
        } else {
            av->GetMicList(done);
        }
        EXPECT_TRUE(Wait(r));
        Settle();
        return r;
    };
    // An empty list is an error to the caller, yet its event still fires, with no entries.
    Result emptyCameras = list(true);
    EXPECT_EQ(emptyCameras.code, -1);
    EXPECT_EQ(emptyCameras.text, "camera list is empty");
    Result emptyMics = list(false);
    EXPECT_EQ(emptyMics.code, -1);
    EXPECT_EQ(emptyMics.text, "mic list is empty");
    mgr.devices = {{"c1", "Cam", ""}, {"c2", "Cam 2", ""}};
    Result cameras = list(true);
    EXPECT_EQ(cameras.code, 0);
    EXPECT_EQ(cameras.text, "");
    EXPECT_EQ(cameras.thread, uiThread);
    // The third fetch asks for cameras only, so the two devices appear in one event and no second
    // "mics" entry follows.
    EXPECT_EQ(seen, (std::vector<std::string>{"done", "cameras:0", "done", "mics:0", "done", "cameras:2"}));
}

TEST_F(CameraTest, VolumeMuteAndLoopbackGoToTheManagerTheGettersWaitForItsAnswer) {
    av->SetMicVolume(80);
    av->SetMicMute(true);
    av->SetSpeakerVolume(30);
    // The scripted 37 and 61 come back rather than the 80 and 30 just set, so the getters read the
    // manager's answer and not a remembered setting.
    EXPECT_EQ(av->GetMicVolume(), 37u);
    EXPECT_EQ(av->GetSpeakerVolume(), 61u);
    EXPECT_TRUE(av->EnableLoopback(true));
    EXPECT_FALSE(av->EnableLoopback(false));
    Settle();
    std::vector<std::string> ops = mgr.Ops();
    // Sorted because the check is about which requests arrived and how often, not about their
    // order.
    std::sort(ops.begin(), ops.end());
    EXPECT_EQ(ops, (std::vector<std::string>{"EnableLoopback", "EnableLoopback", "GetMicVolume", "GetSpeakerVolume",
                                             "SetMicMute", "SetMicVolume", "SetSpeakerVolume"}));
}

// ----- inside a room, over the room device manager and the scripted SDK

using InRoomTest = RoomMgrTest;

// In a room, closing the microphone also closes the camera, yet listeners hear of it once and the
// SDK gets one close for each device.
TEST_F(InRoomTest, CloseMicClosesTheCameraTooAndFiresClosedOnce) {
    CameraResult camera;
    av->OpenCamera("cam-1", false, IntoCamera(camera));
    ASSERT_TRUE(Wait(camera));
    ASSERT_EQ(camera.code, 0) << camera.text;
    EXPECT_EQ(camera.id, "cam-1");
    Result mic;
    av->OpenMic("mic-1", false, false, Into(mic));
    ASSERT_TRUE(Wait(mic));
    ASSERT_EQ(mic.code, 0) << mic.text;
    // The SDK's record shows the id without a NUL at its end; a trailing one would make this
    // comparison fail.
    EXPECT_EQ(sdk->CallsOf("openMic").back().text, "openMic(mic-1)");
    int closed = 0;
    av->OnDeviceClosed += [&](int bit) {
        EXPECT_EQ(bit, 2);
        ++closed;
    };
    Result close;
    av->CloseMic(Into(close));
    ASSERT_TRUE(Wait(close));
    // Gives a second closed event time to arrive before the count is checked.
    Settle();
    EXPECT_EQ(close.code, 0) << close.text;
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(av->CameraState(), AV_DEVICE_CLOSE);
    EXPECT_EQ(av->MicState(), AV_DEVICE_CLOSE);
    EXPECT_EQ(sdk->CallsOf("closeMic").size(), 1u);
    EXPECT_EQ(sdk->CallsOf("closeCamera").size(), 1u);
}

// Here the microphone was never opened. Either close must still end with both devices closed, and
// the second pass depends on it, since its open needs a camera that is closed again.
TEST_F(InRoomTest, ClosingWithOnlyTheCameraOpenLeavesTheCameraClosed) {
    for (bool viaMic : {false, true}) {
        SCOPED_TRACE(viaMic ? "CloseMic" : "CloseCamera");
        CameraResult camera;
        av->OpenCamera("cam-1", false, IntoCamera(camera));
        ASSERT_TRUE(Wait(camera));
        ASSERT_EQ(av->CameraState(), AV_DEVICE_OPEN);
        Result close;
        if (viaMic) {
            av->CloseMic(Into(close));
        } else {
            av->CloseCamera(Into(close));
        }
        ASSERT_TRUE(Wait(close));
        // Later work must not bring the camera back to open after the close has answered, so the
        // states are read only once things are quiet.
        Settle();
        EXPECT_EQ(close.code, 0) << close.text;
        EXPECT_EQ(av->CameraState(), AV_DEVICE_CLOSE);
        EXPECT_EQ(av->MicState(), AV_DEVICE_CLOSE);
    }
}

}  // namespace
}  // namespace avtest
