// The idle device manager: "not opened" closes and the switch-and-forward of everything else.
#include "Service/AV/AVFakeDeviceMgr.h"

#include "Service/AV/AVService.h"
#include "Util/Log.h"

namespace {

constexpr char kName[] = "AVFakeDeviceMgr";
constexpr char kLogActive[] = "AVFakeDeviceMgr OnActive";
constexpr char kTextSuccess[] = "success";
constexpr char kTextNotOpenedCamera[] = "not opened camera";
constexpr char kTextNotOpenedMic[] = "not opened mic";
// Means that there was nothing to close, as distinct from the base class's 9102 for an operation
// that a manager does not implement.
constexpr int kNotOpened = 9101;

}  // namespace

const char* AVFakeDeviceMgr::GetName() { return kName; }

// Keeps the service before answering, so a request made from inside the callback already finds it.
// OnDeactive leaves the pointer set.
void AVFakeDeviceMgr::OnActive(AVService* service, ResultCallback done) {
    service_ = service;
    VKLOG_INFO("", "%s", kLogActive);
    if (done) done(0, kTextSuccess);
}

void AVFakeDeviceMgr::OnDeactive(ResultCallback done) {
    if (done) done(0, kTextSuccess);
}

// Answers on the spot instead of going through SwitchAndForward, so closing a camera never brings
// in a real manager. CloseCamera2 and CloseMic do the same.
void AVFakeDeviceMgr::CloseCamera(ResultCallback done) {
    if (done) done(kNotOpened, kTextNotOpenedCamera);
}

void AVFakeDeviceMgr::CloseCamera2(ResultCallback done) {
    if (done) done(kNotOpened, kTextNotOpenedCamera);
}

void AVFakeDeviceMgr::CloseMic(ResultCallback done) {
    if (done) done(kNotOpened, kTextNotOpenedMic);
}

// SwitchAndForward calls its refuse function without testing it, so the possibly empty callback is
// wrapped in one that can always be called.
std::function<void(int, std::string)> AVFakeDeviceMgr::Refuse(ResultCallback done) {
    return [done = std::move(done)](int code, std::string text) {
        if (done) done(code, std::move(text));
    };
}

void AVFakeDeviceMgr::SwitchAndForward(std::function<void(AVDeviceMgrBase*)> forward,
                                       std::function<void(int, std::string)> refuse) {
    // The completion below captures this local and not the manager itself, so it touches no member
    // of this object when it runs. The service must outlive the switch.
    AVService* service = service_;
    // Reached when a request comes before the first OnActive; the caller is refused with -1 at
    // once.
    if (service == nullptr) {
        refuse(-1, "no service");
        return;
    }
    // Only AV_ROOM_ENTER_OK selects the room manager. Every other room state, including one where
    // entering has not succeeded, gets the test manager.
    AVDeviceMgrBase* target =
        service->RoomStateOnAv() == AV_ROOM_ENTER_OK ? service->RoomDeviceMgr() : service->TestDeviceMgr();
    // The switch may complete after this method has returned, so the completion owns both
    // functions. It runs one of them: refuse for a non-zero code, forward for 0.
    service->ChangeDeviceMgr(
        target, [service, forward = std::move(forward), refuse = std::move(refuse)](int code, std::string text) {
            if (code != 0) {
                refuse(code, std::move(text));
                return;
            }
            // Asks for the manager again instead of using target, so the request goes to whichever
            // manager is current when the switch completes.
            forward(service->CurrentDeviceMgr());
        });
}

// The callback is copied into both paths, and one of them uses it. Outside a room the service
// switches to the test manager: code 0 leads to that manager's StartPushCameraStream(done), while
// code 5 leads to done(5, text). The other push operations follow the same path, the stops
// included.
void AVFakeDeviceMgr::StartPushCameraStream(ResultCallback done) {
    SwitchAndForward([done](AVDeviceMgrBase* m) { m->StartPushCameraStream(done); }, Refuse(done));
}
void AVFakeDeviceMgr::StopPushCameraStream(ResultCallback done) {
    SwitchAndForward([done](AVDeviceMgrBase* m) { m->StopPushCameraStream(done); }, Refuse(done));
}
void AVFakeDeviceMgr::StartPushScreenStream(ResultCallback done) {
    SwitchAndForward([done](AVDeviceMgrBase* m) { m->StartPushScreenStream(done); }, Refuse(done));
}
void AVFakeDeviceMgr::StopPushScreenStream(ResultCallback done) {
    SwitchAndForward([done](AVDeviceMgrBase* m) { m->StopPushScreenStream(done); }, Refuse(done));
}
void AVFakeDeviceMgr::StartPushWindowStream(ResultCallback done) {
    SwitchAndForward([done](AVDeviceMgrBase* m) { m->StartPushWindowStream(done); }, Refuse(done));
}
void AVFakeDeviceMgr::StopPushWindowStream(ResultCallback done) {
    SwitchAndForward([done](AVDeviceMgrBase* m) { m->StopPushWindowStream(done); }, Refuse(done));
}
void AVFakeDeviceMgr::StartPushMediaStream(ResultCallback done) {
    SwitchAndForward([done](AVDeviceMgrBase* m) { m->StartPushMediaStream(done); }, Refuse(done));
}

// The id is captured by value because the caller's string may be gone by the time the switch
// completes. A refusal hands the id back, so the caller knows which camera it concerns.
void AVFakeDeviceMgr::OpenCamera(const std::string& cameraId, bool flag, CameraCallback done) {
    SwitchAndForward([cameraId, flag, done](AVDeviceMgrBase* m) { m->OpenCamera(cameraId, flag, done); },
                     [cameraId, done](int code, std::string text) {
                         if (done) done(code, std::move(text), cameraId);
                     });
}

void AVFakeDeviceMgr::OpenCamera2(const std::string& cameraId, bool flag, CameraCallback done) {
    SwitchAndForward([cameraId, flag, done](AVDeviceMgrBase* m) { m->OpenCamera2(cameraId, flag, done); },
                     [cameraId, done](int code, std::string text) {
                         if (done) done(code, std::move(text), cameraId);
                     });
}

// A failed switch loses its code and text, since the callback takes only a list. The caller gets
// an empty list, which looks the same as having no cameras; GetMicList does likewise.
void AVFakeDeviceMgr::GetCameraList(DeviceListCallback done) {
    SwitchAndForward([done](AVDeviceMgrBase* m) { m->GetCameraList(done); },
                     [done](int, std::string) {
                         std::list<AVDeviceInfo> empty;
                         if (done) done(empty);
                     });
}

void AVFakeDeviceMgr::OpenMic(const std::string& micId, bool flag, bool recordable, ResultCallback done) {
    SwitchAndForward([micId, flag, recordable, done](AVDeviceMgrBase* m) { m->OpenMic(micId, flag, recordable, done); },
                     Refuse(done));
}

void AVFakeDeviceMgr::GetMicList(DeviceListCallback done) {
    SwitchAndForward([done](AVDeviceMgrBase* m) { m->GetMicList(done); },
                     [done](int, std::string) {
                         std::list<AVDeviceInfo> empty;
                         if (done) done(empty);
                     });
}
