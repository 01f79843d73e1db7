// The room device manager's devices: the lists and their cap, the camera choice, the closer of the camera opened
// before, the preview open, the role change before an open, the microphone and speaker settings, the accompaniment
// and the closes over every combination of open camera and microphone.
#include <algorithm>
#include <cmath>
#include <limits>

#include "src/Service/AV/AVRoomDeviceMgrFixture.h"

namespace avtest {
namespace {

using NS_VelkanliveSdk::AV_DEVICE_CAMERA;
using NS_VelkanliveSdk::AV_DEVICE_MICROPHONE;
using NS_VelkanliveSdk::ScriptedSdk;

// An id as the service hands it over: with one NUL at its end.
std::string ServiceId(const std::string& id) { return id + std::string(1, '\0'); }

// Runs the whole camera opening: fetch the list, choose the camera, take the room role, open, then
// register the two frame callbacks. An id that is not listed falls back to the first entry instead
// of failing.
TEST_F(RoomMgrTest, AnUnknownCameraOpensTheFirstListedOneAndAKnownIdItself) {
    const size_t from = sdk->Calls().size();
    CameraResult unknown = OpenCamera(ServiceId("no-such-camera"));
    EXPECT_EQ(unknown.code, 0);
    EXPECT_EQ(unknown.text, "open camera info");
    // The comparison covers the whole string, so this id has no NUL at its end: it comes from the
    // device list and not from the caller.
    EXPECT_EQ(unknown.id, "cam-1");
    EXPECT_EQ(unknown.thread, avThread);
    // The names in the filter are prefixes: "setCamera" catches both callback registrations. The
    // list is fetched before the role change, so that an empty list can end the open without
    // touching the role.
    EXPECT_EQ(CallsSince(from, {"getDeviceList", "changeRole", "openCamera", "setCamera"}),
              (std::vector<std::string>{"getDeviceList(4,150)", "changeRole(1)", "openCamera(cam-1,0)",
                                        "setCameraPreTreatmentCallBack(cam-1,fn)", "setCameraCallBack(cam-1,fn)"}));
    // The second pointer is the service, which the static callback gets back with each frame.
    const auto pre = sdk->FrameCallback("setCameraPreTreatmentCallBack", "cam-1");
    EXPECT_EQ(pre.first, &AVService::CameraPreTreatmentCallback);
    EXPECT_EQ(pre.second, static_cast<void*>(av));
    EXPECT_EQ(sdk->FrameCallback("setCameraCallBack", "cam-1").first, &AVService::LocalCameraPreviewCallback);

    // The service's ids end with a NUL: "cam-2" is matched whole, so "cam" alone is not a match.
    CameraResult known = OpenCamera(ServiceId("cam-2"));
    // A known id comes back as the caller gave it, with the NUL; going through c_str() cuts the
    // string there before comparing.
    EXPECT_EQ(std::string(known.id.c_str()), "cam-2");
    EXPECT_EQ(std::string(OnAvRead<std::string>([&] { return mgr->CameraId(); }).c_str()), "cam-2");
    // "cam" begins every listed id but equals none, so the first camera is opened.
    CameraResult prefix = OpenCamera(ServiceId("cam"));
    EXPECT_EQ(prefix.id, "cam-1");
}

TEST_F(RoomMgrTest, EveryCameraOpenWithAnEmptyListAnswersWithoutOpening) {
    sdk->SetDevices(AV_DEVICE_CAMERA, {});
    using Open = void (AVRoomDeviceMgr::*)(const std::string&, bool, CameraCallback);
    // The three openings share one signature, so a single loop over member pointers can check that
    // each of them treats an empty list the same way. The casts pick the overload with that
    // signature.
    for (Open open : {static_cast<Open>(&AVRoomDeviceMgr::OpenCamera), static_cast<Open>(&AVRoomDeviceMgr::OpenCamera2),
                      static_cast<Open>(&AVRoomDeviceMgr::OpenCameraWithHide)}) {
        CameraResult r = CallCamera([&](CameraCallback done) { (mgr->*open)("cam-1", false, std::move(done)); });
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(r.code, -1);
        EXPECT_EQ(r.text, "get camera list empty");
        EXPECT_EQ(r.id, "");
    }
    EXPECT_TRUE(sdk->CallsOf("openCamera").empty());
    // OpenCamera takes the room role before it opens, so this shows that the list check comes
    // earlier still.
    EXPECT_TRUE(sdk->CallsOf("changeRole").empty());
}

// The manager asks the SDK for at most 150 records. The count that comes back cannot be relied on:
// with the overstated count, a loop up to that number would run past the records asked for, so it
// has to be capped as well.
TEST_F(RoomMgrTest, ListsHoldAtMost150DevicesAlsoWhenTheSdkClaimsMore) {
    sdk->SetNumberedDevices(AV_DEVICE_CAMERA, "cam", 200);
    sdk->SetNumberedDevices(AV_DEVICE_MICROPHONE, "mic", 200);
    for (bool overstate : {false, true}) {
        sdk->OverstateDeviceCount(overstate);
        size_t cameras = 0;
        size_t mics = 0;
        std::string first;
        std::string last;
        // The callbacks fill locals of the test and the checks read them right after OnAv, so the
        // lists must be delivered before GetCameraList and GetMicList return.
        OnAv([&] {
            mgr->GetCameraList([&](std::list<AVDeviceInfo>& list) {
                cameras = list.size();
                // Joining id and name checks that each went into its own field.
                first = list.front().id + "/" + list.front().name;
                last = list.back().id;
            });
            mgr->GetMicList([&](std::list<AVDeviceInfo>& list) { mics = list.size(); });
        });
        EXPECT_EQ(cameras, 150u) << "overstated: " << overstate;
        EXPECT_EQ(mics, 150u) << "overstated: " << overstate;
        EXPECT_EQ(first, "cam-1/cam 1");
        // Of the 200 devices the first 150 are kept in the SDK's order; the rest are dropped.
        EXPECT_EQ(last, "cam-150");
    }
    // The first number is the device kind, 4 for cameras and 1 for microphones; the second is the
    // cap.
    EXPECT_EQ(sdk->CallsOf("getDeviceList")[0].text, "getDeviceList(4,150)");
    EXPECT_EQ(sdk->CallsOf("getDeviceList")[1].text, "getDeviceList(1,150)");

    sdk->SetDevices(AV_DEVICE_CAMERA, {});
    sdk->SetDevices(AV_DEVICE_MICROPHONE, {});
    // An empty list adds 1 and a filled one 100, so the sum is 2 only when both callbacks ran once
    // with an empty list.
    int calls = 0;
    OnAv([&] {
        mgr->GetCameraList([&](std::list<AVDeviceInfo>& list) { calls += list.empty() ? 1 : 100; });
        mgr->GetMicList([&](std::list<AVDeviceInfo>& list) { calls += list.empty() ? 1 : 100; });
        // A null callback must be accepted without a call through it.
        mgr->GetMicList(nullptr);
    });
    EXPECT_EQ(calls, 2) << "an empty list still reaches the callback";
}

// The manager keeps a closer for the camera it opened last and runs it before the next open. It
// does not skip this for the same id, so reopening cam-1 closes and opens it again.
TEST_F(RoomMgrTest, ASecondOpenClosesTheFirstCameraBeforeOpeningAlsoForTheSameId) {
    ASSERT_EQ(OpenCamera("cam-1").code, 0);
    const size_t from = sdk->Calls().size();
    ASSERT_EQ(OpenCamera("cam-1").code, 0);
    // The old frame callback is removed before the close, and the new one is registered after the
    // open; in another order the new registration could be wiped by the old camera's cleanup.
    EXPECT_EQ(CallsSince(from, {"setCameraCallBack", "closeCamera", "openCamera"}),
              (std::vector<std::string>{"setCameraCallBack(cam-1,null)", "closeCamera(cam-1)", "openCamera(cam-1,0)",
                                        "setCameraCallBack(cam-1,fn)"}));
    const size_t next = sdk->Calls().size();
    ASSERT_EQ(OpenCamera("cam-2").code, 0);
    // The closer remembers its own camera: cam-1 is closed although cam-2 is the one asked for.
    EXPECT_EQ(CallsSince(next, {"closeCamera", "openCamera"}),
              (std::vector<std::string>{"closeCamera(cam-1)", "openCamera(cam-2,0)"}));
}

// Two records part ways here. The camera id is set on success alone, so it stays empty, while the
// closer is stored even for the failed open.
TEST_F(RoomMgrTest, AFailedOpenKeepsItsCloserSoTheNextOpenClosesThatCamera) {
    sdk->ScriptResult("openCamera", 8102);
    CameraResult failed = OpenCamera("cam-1");
    EXPECT_EQ(failed.code, 8102);
    EXPECT_EQ(failed.text, "select camera failed");
    // The answer names the camera that was tried, even though it did not open.
    EXPECT_EQ(failed.id, "cam-1");
    EXPECT_EQ(OnAvRead<std::string>([&] { return mgr->CameraId(); }), "");
    EXPECT_TRUE(sdk->CallsOf("setCameraPreTreatmentCallBack").empty()) << "nothing registered for a failed open";
    sdk->ScriptResult("openCamera", 0);
    const size_t from = sdk->Calls().size();
    ASSERT_EQ(OpenCamera("cam-2").code, 0);
    // cam-1 never opened, yet its closer runs before cam-2 is opened.
    EXPECT_EQ(CallsSince(from, {"closeCamera", "openCamera"}),
              (std::vector<std::string>{"closeCamera(cam-1)", "openCamera(cam-2,0)"}));
}

// The hidden open neither runs the stored closer nor replaces it, so cam-1 stays open beside
// cam-2. Its answer reads the same as OpenCamera's; the difference is the pre-treatment callback,
// which is the hiding one.
TEST_F(RoomMgrTest, OpenCameraWithHideClosesNothingAndBlackensFrames) {
    ASSERT_EQ(OpenCamera("cam-1").code, 0);
    const size_t from = sdk->Calls().size();
    CameraResult hidden =
        CallCamera([&](CameraCallback done) { mgr->OpenCameraWithHide("cam-2", false, std::move(done)); });
    EXPECT_EQ(hidden.code, 0);
    EXPECT_EQ(hidden.text, "open camera info");
    EXPECT_TRUE(CallsSince(from, {"closeCamera"}).empty());
    EXPECT_EQ(sdk->FrameCallback("setCameraPreTreatmentCallBack", "cam-2").first,
              &AVService::HideCameraPreTreatmentCallback);
    // Its camera has no closer: the next open closes the camera of the OpenCamera before it.
    const size_t next = sdk->Calls().size();
    ASSERT_EQ(OpenCamera("cam-2").code, 0);
    EXPECT_EQ(CallsSince(next, {"closeCamera"}), std::vector<std::string>{"closeCamera(cam-1)"});
}

// The preview path leaves the role alone, so a camera can be looked at without going live. It
// opens with openCameraPreview and registers a local frame callback of its own.
TEST_F(RoomMgrTest, OpenCamera2UsesThePreviewCallsWithoutARoleChange) {
    const size_t from = sdk->Calls().size();
    CameraResult r = CallCamera([&](CameraCallback done) { mgr->OpenCamera2("cam-2", false, std::move(done)); });
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text, "open camera2 info");
    EXPECT_EQ(r.id, "cam-2");
    // "openCamera" as a prefix would also catch a plain openCamera call, and "changeRole" a role
    // change; neither is in the expected list.
    EXPECT_EQ(CallsSince(from, {"changeRole", "openCamera", "setCamera"}),
              (std::vector<std::string>{"openCameraPreview(cam-2,0)", "setCameraPreTreatmentCallBack(cam-2,fn)",
                                        "setCameraCallBack(cam-2,fn)"}));
    EXPECT_EQ(sdk->FrameCallback("setCameraCallBack", "cam-2").first, &AVService::LocalCameraPreviewCallback2);

    sdk->ScriptResult("openCameraPreview", 8102);
    const size_t next = sdk->Calls().size();
    CameraResult failed = CallCamera([&](CameraCallback done) { mgr->OpenCamera2("cam-1", false, std::move(done)); });
    EXPECT_EQ(failed.code, 8102);
    EXPECT_EQ(failed.text, "select camera2 failed");
    EXPECT_EQ(failed.id, "cam-1");
    // The closer fits the way the camera was opened: cam-2 came from the preview, so
    // closeCameraPreview is used. It runs before cam-1 is tried, so after this failure cam-2 is
    // closed too.
    EXPECT_EQ(CallsSince(next, {"closeCamera"}), std::vector<std::string>{"closeCameraPreview(cam-2)"});
}

// The role change stands between the choice of the device and its opening. When it fails, its code
// and text go to the caller unchanged and the device is not touched.
TEST_F(RoomMgrTest, AFailedRoleChangeAnswersItsCodeAndOpensNothing) {
    sdk->ScriptRoleChange({7, 0, false});
    CameraResult camera = OpenCamera("cam-1");
    EXPECT_EQ(camera.code, 7);
    EXPECT_EQ(camera.id, "");
    Result mic = OpenMic("mic-1");
    EXPECT_EQ(mic.code, 7);
    EXPECT_EQ(mic.text, camera.text);
    EXPECT_TRUE(sdk->CallsOf("openCamera").empty());
    EXPECT_TRUE(sdk->CallsOf("openMic").empty());
    // A failed change leaves the room role out of force, so the microphone open asks for it again:
    // two opens, two requests.
    EXPECT_EQ(sdk->CallsOf("changeRole").size(), 2u);
}

TEST_F(RoomMgrTest, OpenMicSetsTheBusinessTypeThenTheRoleThenOpens) {
    const size_t from = sdk->Calls().size();
    Result r = Call([&](ResultCallback done) { mgr->OpenMic(ServiceId("mic-2"), false, true, std::move(done)); });
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text, "open mic info");
    EXPECT_EQ(r.thread, avThread);
    // The business type is set before the role change, and the microphone opens last. The trailing
    // NUL of the id is gone from the text the SDK records.
    EXPECT_EQ(CallsSince(from, {"SetBizType", "changeRole", "openMic"}),
              (std::vector<std::string>{"SetBizType(1)", "changeRole(1)", "openMic(mic-2)"}));

    // The room role is already in force from the open above, so this failure comes from openMic
    // itself.
    sdk->ScriptResult("openMic", 8103);
    Result failed = OpenMic("mic-1");
    EXPECT_EQ(failed.code, 8103);
    EXPECT_EQ(failed.text, "open mic failed");
    // A failed open leaves the earlier record alone: mic-2 is still the recorded microphone. Its
    // id was stored with the NUL, hence the c_str().
    EXPECT_EQ(std::string(OnAvRead<std::string>([&] { return mgr->MicId(); }).c_str()), "mic-2");

    sdk->SetDevices(AV_DEVICE_MICROPHONE, {});
    Result none = OpenMic("mic-1");
    EXPECT_EQ(none.code, -1);
    EXPECT_EQ(none.text, "no mic list");
}

TEST_F(RoomMgrTest, MicrophoneSettingsActOnTheOpenMicrophoneOnly) {
    sdk->ScriptResult("GetMicVolume", 61);
    const size_t from = sdk->Calls().size();
    // Both start at values the calls must overwrite; left at 99 and true, they would show that
    // nothing was returned.
    unsigned int volume = 99;
    bool loopback = true;
    OnAv([&] {
        volume = mgr->GetMicVolume();
        mgr->SetMicVolume(40);
        mgr->SetMicMute(true);
        loopback = mgr->EnableLoopback(true);
    });
    EXPECT_EQ(volume, 0u);
    EXPECT_FALSE(loopback);
    // No filter here, so any SDK call at all would fail the check.
    EXPECT_TRUE(CallsSince(from).empty()) << "no microphone: no SDK call";

    ASSERT_EQ(OpenMic("mic-1").code, 0);
    const size_t next = sdk->Calls().size();
    OnAv([&] {
        volume = mgr->GetMicVolume();
        mgr->SetMicVolume(40);
        mgr->SetMicMute(true);
        loopback = mgr->EnableLoopback(true);
    });
    EXPECT_EQ(volume, 61u);
    EXPECT_TRUE(loopback);
    // Each setting is sent with the id of the recorded microphone, which is why none can be sent
    // before one is open.
    EXPECT_EQ(CallsSince(next), (std::vector<std::string>{"GetMicVolume(mic-1)", "setMicVolume(mic-1,40)",
                                                          "SetMicMute(mic-1,true)", "LoopbackMic(mic-1,true)"}));
}

// The SDK gives the volume as a double, and in C++ converting a value that does not fit an
// unsigned int is undefined. The manager therefore maps zero, negative values and NaN to 0, and
// 2^32 or more to the largest unsigned int, 4294967295.
TEST_F(RoomMgrTest, SpeakerVolumeOutsideTheUnsignedRangeIsClamped) {
    struct Row {
        double sdkVolume;
        unsigned int expected;
    };
    // The rows sit on both sides of each limit. 4294967040 still fits and passes unchanged;
    // 4294967296 is the first power of two that does not fit and becomes 4294967295. NaN needs a
    // row of its own because it compares false with everything, so a plain range test can let it
    // through.
    const Row rows[] = {
        {0.0, 0u},
        {-3.5, 0u},
        {std::nan(""), 0u},
        {-std::numeric_limits<double>::infinity(), 0u},
        {4294967040.0, 4294967040u},  // the largest float below 2^32
        {4294967296.0, std::numeric_limits<unsigned int>::max()},
        {5e12, std::numeric_limits<unsigned int>::max()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<unsigned int>::max()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sdkVolume);
        sdk->ScriptDouble("GetPullStreamVolume", row.sdkVolume);
        // Starts at 1, which no row expects, so a volume that was never written fails the check.
        unsigned int volume = 1;
        OnAv([&] { volume = mgr->GetSpeakerVolume(); });
        EXPECT_EQ(volume, row.expected);
    }
}

TEST_F(RoomMgrTest, SpeakerVolumeIsThePlayedStreamsVolumeAndAccompanimentFollowsTheSdk) {
    sdk->ScriptDouble("GetPullStreamVolume", 55.9);
    unsigned int volume = 0;
    OnAv([&] {
        mgr->SetSpeakerVolume(70);
        volume = mgr->GetSpeakerVolume();
    });
    // The SDK takes the volume multiplied by 100: 70 is sent as 7000.
    EXPECT_EQ(sdk->CallsOf("SetPullStreamVolume")[0].text, "SetPullStreamVolume(7000)");
    // The value read is not scaled back, just cut to a whole number: 55.9 gives 55.
    EXPECT_EQ(volume, 55u) << "truncated";
    Result speaker = Call([&](ResultCallback done) { mgr->CloseSpeaker(std::move(done)); });
    EXPECT_EQ(speaker.code, 0);
    EXPECT_EQ(speaker.text, "close speaker success.");

    struct Row {
        int sdkResult;
        bool open;
        int code;
        const char* text;
    };
    // The accompaniment answers turn the SDK's result into 0 or -1 with a matching text; the SDK's
    // own code 1 does not reach the caller.
    for (const Row& row :
         {Row{0, true, 0, "open app accompany success"}, Row{1, true, -1, "open app accompany failed"},
          Row{0, false, 0, "close app accompany success"}, Row{1, false, -1, "close app accompany failed"}}) {
        sdk->ScriptResult(row.open ? "OpenAccompany" : "CloseAccompany", row.sdkResult);
        Result r = Call([&](ResultCallback done) {
            if (row.open) {
                mgr->OpenSystemAccompany(std::move(done));
            } else {
                mgr->CloseAccompany(std::move(done));
            }
        });
        EXPECT_EQ(r.code, row.code) << row.text;
        EXPECT_EQ(r.text, row.text);
    }
}

// Closes over every combination of an open camera and microphone. With a device open the camera push runs first,
// so the close also stops it; afterwards the push is stopped on both sides.
TEST_F(RoomMgrTest, ClosesOverOpenCameraAndMicrophone) {
    // The values index the names array below, so both have to keep the same order.
    enum Close { kCloseCamera, kCloseCamera2, kCloseMic };
    struct Row {
        Close close;
        bool camera;
        bool mic;
        int code;
        const char* text;
        // The complete list of SDK calls the close may make, in order; it is compared without a
        // filter, so an extra call fails the row. An empty list marks a close that is refused.
        std::vector<std::string> calls;
    };
    // The three closes differ in reach. CloseCamera needs a camera and takes an open microphone
    // along, camera first. CloseMic works with either device and closes both, microphone first.
    // CloseCamera2 closes the camera through the preview call, leaves the microphone open and
    // sends no stopPushStream. With no camera, CloseCamera answers -1 and CloseCamera2 answers
    // 9101, even when a microphone is open.
    const std::vector<Row> rows = {
        {kCloseCamera, false, false, -1, "close camera info", {}},
        {kCloseCamera,
         true,
         false,
         0,
         "stop push camera",
         {"stopPushStream(push-1)", "setCameraCallBack(cam-1,null)", "closeCamera(cam-1)"}},
        {kCloseCamera, false, true, -1, "close camera info", {}},
        {kCloseCamera,
         true,
         true,
         0,
         "stop push camera",
         {"stopPushStream(push-1)", "setCameraCallBack(cam-1,null)", "closeCamera(cam-1)", "closeMic(mic-1)"}},
        {kCloseCamera2, false, false, 9101, "camera or cameralist is empty", {}},
        {kCloseCamera2,
         true,
         false,
         0,
         "stop push camera",
         {"setCameraCallBack(cam-1,null)", "closeCameraPreview(cam-1)"}},
        {kCloseCamera2, false, true, 9101, "camera or cameralist is empty", {}},
        {kCloseCamera2,
         true,
         true,
         0,
         "stop push camera",
         {"setCameraCallBack(cam-1,null)", "closeCameraPreview(cam-1)"}},
        {kCloseMic, false, false, 9101, "mic not open", {}},
        {kCloseMic,
         true,
         false,
         0,
         "stop push camera",
         {"stopPushStream(push-1)", "setCameraCallBack(cam-1,null)", "closeCamera(cam-1)"}},
        {kCloseMic, false, true, 0, "stop push camera", {"stopPushStream(push-1)", "closeMic(mic-1)"}},
        {kCloseMic,
         true,
         true,
         0,
         "stop push camera",
         {"stopPushStream(push-1)", "closeMic(mic-1)", "setCameraCallBack(cam-1,null)", "closeCamera(cam-1)"}},
    };
    const char* names[] = {"CloseCamera", "CloseCamera2", "CloseMic"};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(names[row.close]) + " camera:" + std::to_string(row.camera) +
                     " mic:" + std::to_string(row.mic));
        // Lets the SDK finish the row before, so that a late call of that row is not recorded in
        // this one.
        sdk->WaitIdle();
        {
            // Each row starts from nothing open and a fresh push numbering.
            Result cleanup = Call([&](ResultCallback done) { mgr->CloseMic(std::move(done)); });
            (void)cleanup;
            // Comes after the cleanup close, whose own calls must not count, and makes this row's
            // push "push-1" again, as the expected texts assume.
            ResetSdk();
        }
        if (row.camera) {
            ASSERT_EQ(OpenCamera("cam-1").code, 0);
        }
        if (row.mic) {
            ASSERT_EQ(OpenMic("mic-1").code, 0);
        }
        // The push is started only with a device open; the rows with neither device check the bare
        // refusal.
        if (row.camera || row.mic) {
            ASSERT_EQ(CameraPushStarted().code, 0);
            ASSERT_EQ(av->GetCameraPushState(), AVCAMERA_PUSH_START);
        }
        // Taken after the opens and the push start, so the comparison sees the calls of the close
        // alone.
        const size_t from = sdk->Calls().size();
        Result r = Call([&](ResultCallback done) {
            switch (row.close) {
                case kCloseCamera:
                    mgr->CloseCamera(std::move(done));
                    break;
                case kCloseCamera2:
                    mgr->CloseCamera2(std::move(done));
                    break;
                case kCloseMic:
                    mgr->CloseMic(std::move(done));
                    break;
            }
        });
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(r.code, row.code);
        EXPECT_EQ(r.text, row.text);
        // The microphone a camera close takes along is closed by a step of its own, after the answer.
        const bool micCloses = std::find(row.calls.begin(), row.calls.end(), "closeMic(mic-1)") != row.calls.end();
        // Rows that do not close the microphone pass at once; the others wait until its record is
        // cleared, because comparing the calls earlier could miss closeMic.
        ASSERT_TRUE(WaitOnAv([&] { return !micCloses || mgr->MicId().empty(); }));
        EXPECT_EQ(CallsSince(from), row.calls);
        // A close that did something must leave the push stopped in the manager's record and in
        // the service's state, also for CloseCamera2, which sends no stop to the SDK.
        if (!row.calls.empty()) {
            EXPECT_FALSE(OnAvRead<bool>([&] { return mgr->CameraPushStarted(); }));
            EXPECT_EQ(av->GetCameraPushState(), AVCAMERA_PUSH_STOP);
        } else if (row.mic) {
            EXPECT_EQ(av->GetCameraPushState(), AVCAMERA_PUSH_START) << "a refused close changes nothing";
        }
        // Holds for CloseMic as well, since it closes an open camera along with the microphone.
        if (!row.calls.empty()) {
            EXPECT_EQ(OnAvRead<std::string>([&] { return mgr->CameraId(); }), "");
        }
    }
}

TEST_F(RoomMgrTest, TwoCameraClosesInFlightCloseOnceAndBothSucceed) {
    ASSERT_EQ(OpenCamera("cam-1").code, 0);
    const size_t from = sdk->Calls().size();
    Result first;
    Result second;
    // Both requests are made in one task on the AV thread, so no later step of the first close can
    // run in between.
    OnAv([&] {
        // The second close is asked for before the first one's close step has run: both find the camera open.
        mgr->CloseCamera(Into(first));
        mgr->CloseCamera(Into(second));
    });
    // The answers may arrive after OnAv has returned, so both are awaited before anything is
    // compared.
    ASSERT_TRUE(WaitOnAv([&] { return first.calls > 0 && second.calls > 0; }));
    EXPECT_EQ(first.code, 0);
    // The second close step finds no camera left and counts that as success, unlike a CloseCamera
    // asked for when no camera is open, which answers -1.
    EXPECT_EQ(second.code, 0) << "the camera is closed: nothing was left to close";
    EXPECT_EQ(second.text, "stop push camera");
    // One answer for each request; a double answer to either would make the sum 3.
    EXPECT_EQ(first.calls + second.calls, 2);
    EXPECT_EQ(CallsSince(from, {"closeCamera"}), std::vector<std::string>{"closeCamera(cam-1)"});
}

// An SDK error must not leave a device recorded as open, or later closes would keep trying it.
// Both closes are made to fail, and both records still end up empty.
TEST_F(RoomMgrTest, ACloseClearsTheRecordWhateverTheSdkAnswered) {
    ASSERT_EQ(OpenCamera("cam-1").code, 0);
    ASSERT_EQ(OpenMic("mic-1").code, 0);
    sdk->ScriptResult("closeMic", 8301);
    sdk->ScriptResult("closeCamera", 8302);
    Result r = Call([&](ResultCallback done) { mgr->CloseMic(std::move(done)); });
    // CloseMic closes the microphone before the camera, so 8301 comes first and the camera's 8302
    // does not replace it. The camera is still closed after the microphone's failure.
    EXPECT_EQ(r.code, 8301) << "the first failure is the answer";
    EXPECT_EQ(OnAvRead<std::string>([&] { return mgr->CameraId(); }), "");
    EXPECT_EQ(OnAvRead<std::string>([&] { return mgr->MicId(); }), "");
    Result again = Call([&](ResultCallback done) { mgr->CloseMic(std::move(done)); });
    // 9101 is the answer when neither device is recorded as open, so the failed close above is not
    // repeated.
    EXPECT_EQ(again.code, 9101);
}

}  // namespace
}  // namespace avtest
