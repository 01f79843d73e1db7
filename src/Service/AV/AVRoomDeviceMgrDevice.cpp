// The room device manager's devices: camera and microphone lists, opening the camera (closing the one opened before)
// and the microphone once the room role is in force, the closes, the microphone and speaker settings and the system
// accompaniment.
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "Service/AV/AVRoomDeviceMgr.h"
#include "Service/AV/AVService.h"
#include "Util/Log.h"

namespace {

// Lists cameras and microphones and opens, closes and adjusts them on the AV thread, answering
// through callbacks that may be empty. An open picks its device with ChooseDevice; OpenCamera and
// OpenMic then wait for ChangeRole, while OpenCamera2 opens a preview at once. m_cameraId and
// m_micId hold the ids of successful opens, and an empty id means there is nothing to close or
// adjust. m_closePrevCamera keeps a closure that the next open runs to close the camera before it.
// CloseCamera and CloseMic have the service stop the push first, then finish in a step posted to
// the AV thread.
constexpr char kTag[] = "AVRoomDeviceMgr";
constexpr char kLogCameraListEmpty[] = "cameraList is empty!";
constexpr char kLogCamera2ListEmpty[] = "Cameralist is empty!";
constexpr char kLogClosePrev[] = "close camera flag=%d dId:'%s' new Id:'%s',Because not close";
constexpr char kLogOpenCameraOk[] = "AVRoomDeviceMgr OpenCamera success";
constexpr char kLogOpenCameraFailed[] = "AVRoomDeviceMgr OpenCamera info code :(%d)!";
constexpr char kLogOpenCamera2Failed[] = "AVRoomDeviceMgr OpenCamera2 info code :(%d)!";
constexpr char kLogCloseCamera[] = "AVRoomDeviceMgr close camera stop push camera stream! camPush:%d camPushState:%d";
constexpr char kLogCloseCameraStep[] = "AVRoomDeviceMgr close camera stop push camera code=%d '%s';flag=%d '%s'";
constexpr char kLogCloseMicInner[] = "close Mic ec=%d '%s'";
constexpr char kLogCloseCamera2[] = "AVRoomDeviceMgr close camera2 flag=%d '%s'";
constexpr char kLogMicListEmpty[] = "mic list is empty";
constexpr char kLogOpenMic[] = "AVRoomDeviceMgr Open mic info id :(%s)! ec:%d";
constexpr char kLogStopCallback[] = "AVRoomDeviceMgr stop push camera callback code=%d '%s'";
constexpr char kLogCloseMicStep[] = "AVRoomDeviceMgr close Mic stop push camera flag=%d '%s'";
constexpr char kLogCloseMicCamera[] = "AVRoomDeviceMgr close camera stop push camera flag=%d '%s'";
constexpr char kLogCameraEntry[] = "camera rgsDevice[%d] = %s";
constexpr char kLogMicEntry[] = "mic rgsDevice[%d]=%s";
constexpr char kLogMicVolume[] = "SetMicVolume %d id:'%s'";
constexpr char kLogLoopback[] = "EnableLoopback id:'%s' ret:%d";
constexpr char kLogSpeakerVolume[] = "Set Speaker Volume ret:%d,value:%d";
constexpr char kLogAccompany[] = "open app accompany over %d";

constexpr char kTextCameraListEmpty[] = "get camera list empty";
constexpr char kTextOpenCamera[] = "open camera info";
constexpr char kTextSelectCameraFailed[] = "select camera failed";
constexpr char kTextOpenCamera2[] = "open camera2 info";
constexpr char kTextSelectCamera2Failed[] = "select camera2 failed";
constexpr char kTextCloseCamera[] = "close camera info";
constexpr char kTextCamera2Empty[] = "camera or cameralist is empty";
constexpr char kTextStopPushCamera[] = "stop push camera";
constexpr char kTextNoMicList[] = "no mic list";
constexpr char kTextOpenMic[] = "open mic info";
constexpr char kTextOpenMicFailed[] = "open mic failed";
constexpr char kTextMicNotOpen[] = "mic not open";
constexpr char kTextCloseSpeaker[] = "close speaker success.";
constexpr char kTextOpenAccompany[] = "open app accompany success";
constexpr char kTextOpenAccompanyFailed[] = "open app accompany failed";
constexpr char kTextCloseAccompany[] = "close app accompany success";
constexpr char kTextCloseAccompanyFailed[] = "close app accompany failed";
constexpr char kTextNoSdk[] = "sdk context not created";

constexpr int kKindMic = NS_VelkanliveSdk::AV_DEVICE_MICROPHONE;
constexpr int kKindCamera = NS_VelkanliveSdk::AV_DEVICE_CAMERA;
// Answer code for "nothing open", used by CloseCamera2 and CloseMic, and by CloseMicStep when a
// camera id is set but there is no SDK context. CloseCamera answers -1 in the same situation, so
// callers can't test for this one value everywhere.
constexpr int kNotOpen = 9101;

// The id the caller asked for when a listed device has it (compared over the asked id's length; ids from the service
// end with a NUL, so for them the whole id), else the first listed device's.
std::string ChooseDevice(const std::string& requested, const std::list<AVDeviceInfo>& devices) {
    // The empty check is needed because a comparison over zero characters matches any device; an
    // empty request has to fall through to the first one. An asked id of five characters, "cam1"
    // and its NUL, does not match a listed "cam10": the fifth characters differ.
    for (const auto& device : devices)
        if (!requested.empty() && std::strncmp(requested.data(), device.id.c_str(), requested.size()) == 0)
            return requested;
    // The list must not be empty, since front() on an empty list is undefined. The callers answer
    // with an error before they get here with no devices.
    return devices.front().id;
}

// Lets callers pass an empty callback: invoking an empty std::function would throw
// std::bad_function_call.
void Answer(const ResultCallback& done, int code, const std::string& text) {
    if (done) done(code, text);
}

void AnswerCamera(const CameraCallback& done, int code, const std::string& text, const std::string& cameraId) {
    if (done) done(code, text, cameraId);
}

}  // namespace

// Null when there is no service or the service has no context. Methods ask again on every use
// instead of keeping the pointer, because the context may have changed by the time a callback
// runs, and they test the result before calling into it.
NS_VelkanliveSdk::AvSdkByVK* AVRoomDeviceMgr::Sdk() const {
    return m_pAVService ? m_pAVService->SdkContext() : nullptr;
}

// Keeps the service's push state in step with m_bStartCameraPush. The two are read together when
// deciding whether the camera stream is being pushed, so a close that resets one has to reset the
// other.
void AVRoomDeviceMgr::SetServiceCameraPushState(int state) {
    if (m_pAVService) m_pAVService->SetCameraPushState(state);
}

std::list<AVDeviceInfo> AVRoomDeviceMgr::FetchDevices(int kind) { return FetchSdkDevices(Sdk(), kind); }

// ----- cameras

void AVRoomDeviceMgr::GetCameraList(DeviceListCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    std::list<AVDeviceInfo> cameras = FetchDevices(kKindCamera);
    int index = 0;
    for (const auto& camera : cameras)
        VKLOG_INFO(kTag, kLogCameraEntry, index++, (camera.name + "->" + camera.id).c_str());
    // An empty list is still handed over, so the caller gets an answer even when there is no
    // camera.
    if (done) done(cameras);
}

// The unnamed bool is ignored. This differs from OpenCameraWithHide in the hide flag alone, which
// decides in OpenCameraStep whether the previous camera is closed and which pre-treatment callback
// is set.
void AVRoomDeviceMgr::OpenCamera(const std::string& cameraId, bool, CameraCallback done) {
    OpenCameraInRole(cameraId, false, std::move(done));
}

void AVRoomDeviceMgr::OpenCameraWithHide(const std::string& cameraId, bool, CameraCallback done) {
    OpenCameraInRole(cameraId, true, std::move(done));
}

// Picks the camera first and changes the role second, so a machine without cameras answers -1 and
// its role stays as it was. When the role change fails, its code and message go to the caller with
// an empty camera id and no camera is touched.
void AVRoomDeviceMgr::OpenCameraInRole(const std::string& cameraId, bool hide, CameraCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    std::list<AVDeviceInfo> cameras = FetchDevices(kKindCamera);
    if (cameras.empty()) {
        VKLOG_ERROR(kTag, "%s", kLogCameraListEmpty);
        AnswerCamera(done, -1, kTextCameraListEmpty, "");
        return;
    }
    std::string chosen = ChooseDevice(cameraId, cameras);
    // The chosen id, the flag and the callback are captured by value because the role's answer may
    // arrive after this method has returned and its locals are gone.
    ChangeRole(m_pRoomRole, [this, chosen, hide, done](int code, std::string message) {
        if (code != 0) {
            AnswerCamera(done, code, message, "");
            return;
        }
        OpenCameraStep(chosen, hide, done);
    });
}

// Runs the closer left by the previous open, then stores one for the camera about to be opened.
// The caller must do this before its SDK open call: done afterwards, reopening the same camera
// would close the one just opened.
void AVRoomDeviceMgr::ReplaceCameraCloser(const std::string& cameraId, bool preview) {
    if (m_closePrevCamera) {
        // The closer is taken out of the member before it runs, so the member no longer refers to
        // a camera being closed. A moved-from std::function has an unspecified value, hence the
        // explicit null.
        auto closer = std::move(m_closePrevCamera);
        m_closePrevCamera = nullptr;
        closer(cameraId);
    }
    // Installed before the open: a camera that fails to open is still closed by the next open.
    m_closePrevCamera = CameraCloser(cameraId, preview);
}

// Builds the closure kept in m_closePrevCamera. The preview flag is fixed when the camera is
// opened, so a camera opened with openCameraPreview is later closed with closeCameraPreview and
// one opened with openCamera with closeCamera. A failed close is logged and does not hold up the
// next open; nextId serves the log alone.
std::function<void(std::string)> AVRoomDeviceMgr::CameraCloser(const std::string& cameraId, bool preview) {
    // It closes its camera whatever the next camera is, also the same one: the SDK opens it anew.
    return [this, cameraId, preview](std::string nextId) {
        NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
        if (sdk == nullptr) return;
        // The frame callback is removed before the camera is closed, so that the service is no
        // longer the target for frames while the device goes down. The other closes keep the same
        // order.
        sdk->setCameraCallBack(cameraId.c_str(), nullptr, nullptr);
        const int r = preview ? sdk->closeCameraPreview(cameraId.c_str()) : sdk->closeCamera(cameraId.c_str());
        if (r != 0) {
            VKLOG_ERROR(kTag, kLogClosePrev, r, cameraId.c_str(), nextId.c_str());
        } else {
            VKLOG_INFO(kTag, kLogClosePrev, r, cameraId.c_str(), nextId.c_str());
        }
    };
}

// Second half of an open, run once the role change has succeeded. A failure answers with the SDK's
// code and the id that was tried; m_cameraId takes the new id only after openCamera has returned
// 0.
void AVRoomDeviceMgr::OpenCameraStep(const std::string& cameraId, bool hide, const CameraCallback& done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    if (sdk == nullptr) {
        AnswerCamera(done, -1, kTextNoSdk, cameraId);
        return;
    }
    // A hidden open leaves the stored closer alone: it neither closes the camera opened before nor
    // registers its own camera to be closed by the next open.
    if (!hide) ReplaceCameraCloser(cameraId, false);
    const int r = sdk->openCamera(cameraId.c_str(), 0);
    if (r != 0) {
        VKLOG_ERROR(kTag, kLogOpenCameraFailed, r);
        AnswerCamera(done, r, kTextSelectCameraFailed, cameraId);
        return;
    }
    VKLOG_INFO(kTag, "%s", kLogOpenCameraOk);
    m_cameraId = cameraId;
    AnswerCamera(done, 0, kTextOpenCamera, cameraId);
    // The hide flag selects which static service function treats the frames. m_pAVService is
    // passed along as the user pointer, since a plain function pointer carries no object.
    sdk->setCameraPreTreatmentCallBack(
        cameraId.c_str(), hide ? &AVService::HideCameraPreTreatmentCallback : &AVService::CameraPreTreatmentCallback,
        m_pAVService);
    sdk->setCameraCallBack(cameraId.c_str(), &AVService::LocalCameraPreviewCallback, m_pAVService);
}

// Opens a camera for preview without asking for a room role, so the whole open runs inside this
// call. A missing SDK context is answered like an empty camera list, with -1 and no id.
void AVRoomDeviceMgr::OpenCamera2(const std::string& cameraId, bool, CameraCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    std::list<AVDeviceInfo> cameras = FetchDevices(kKindCamera);
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    if (cameras.empty() || sdk == nullptr) {
        VKLOG_ERROR(kTag, "%s", kLogCamera2ListEmpty);
        AnswerCamera(done, -1, kTextCameraListEmpty, "");
        return;
    }
    const std::string chosen = ChooseDevice(cameraId, cameras);
    // Passing true makes the stored closer use closeCameraPreview, which matches the
    // openCameraPreview call below.
    ReplaceCameraCloser(chosen, true);
    const int r = sdk->openCameraPreview(chosen.c_str(), 0);
    if (r != 0) {
        VKLOG_ERROR(kTag, kLogOpenCamera2Failed, r);
        AnswerCamera(done, r, kTextSelectCamera2Failed, chosen);
        return;
    }
    m_cameraId = chosen;
    AnswerCamera(done, 0, kTextOpenCamera2, chosen);
    sdk->setCameraPreTreatmentCallBack(chosen.c_str(), &AVService::CameraPreTreatmentCallback, m_pAVService);
    sdk->setCameraCallBack(chosen.c_str(), &AVService::LocalCameraPreviewCallback2, m_pAVService);
}

// Stops the push through the service before closing the camera, so the device is not taken from a
// running stream. The camera is closed whatever the stop answered; the stop's code and text are
// passed on for the log.
void AVRoomDeviceMgr::CloseCamera(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    if (m_cameraId.empty() || m_pAVService == nullptr) {
        Answer(done, -1, kTextCloseCamera);
        return;
    }
    VKLOG_INFO(kTag, kLogCloseCamera, m_bStartCameraPush ? 1 : 0, m_pAVService->GetCameraPushState());
    // The stop answers on the UI thread, or at once on this one; the close step runs on the AV thread either way.
    m_pAVService->StopPushCameraStream([this, done](int stopCode, std::string stopText) {
        PostToAv([this, done, stopCode, stopText] { CloseCameraStep(stopCode, stopText, done); });
    });
}

// Runs on the AV thread after the stop has answered. The caller receives the code of the camera's
// close; a failed stop appears in the log and does not change that code. The state is reset even
// when the close fails, so a second CloseCamera finds no camera and answers -1.
void AVRoomDeviceMgr::CloseCameraStep(int stopCode, const std::string& stopText, const ResultCallback& done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    // This step closes the camera itself. A closer left in place would close the same camera again
    // at the next open.
    m_closePrevCamera = nullptr;
    // A camera another close took away meanwhile counts as nothing to close.
    int r = 0;
    if (NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk(); sdk && !m_cameraId.empty()) {
        sdk->setCameraCallBack(m_cameraId.c_str(), nullptr, nullptr);
        r = sdk->closeCamera(m_cameraId.c_str());
    }
    if (r != 0) {
        VKLOG_ERROR(kTag, kLogCloseCameraStep, stopCode, stopText.c_str(), r, m_cameraId.c_str());
    } else {
        VKLOG_INFO(kTag, kLogCloseCameraStep, stopCode, stopText.c_str(), r, m_cameraId.c_str());
    }
    // Cleared after the log lines that print it and before CloseMic below. CloseMic also closes a
    // camera whose id is still set, so leaving it here would close this camera a second time.
    m_cameraId.clear();
    m_bStartCameraPush = false;
    SetServiceCameraPushState(AVCAMERA_PUSH_STOP);
    // The microphone goes with the camera. Its answer is only logged: with no microphone left open there is nothing
    // to close, which does not make the camera's close fail.
    CloseMic([](int code, std::string text) { VKLOG_INFO(kTag, kLogCloseMicInner, code, text.c_str()); });
    Answer(done, r, kTextStopPushCamera);
}

// Counterpart of OpenCamera2: closes the preview at once, without the service's stop and without
// touching the microphone. The state is reset even when the SDK reports an error, and that error
// is the answer.
void AVRoomDeviceMgr::CloseCamera2(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    if (m_cameraId.empty() || sdk == nullptr) {
        Answer(done, kNotOpen, kTextCamera2Empty);
        return;
    }
    m_closePrevCamera = nullptr;
    sdk->setCameraCallBack(m_cameraId.c_str(), nullptr, nullptr);
    const int r = sdk->closeCameraPreview(m_cameraId.c_str());
    if (r != 0) {
        VKLOG_ERROR(kTag, kLogCloseCamera2, r, m_cameraId.c_str());
    } else {
        VKLOG_INFO(kTag, kLogCloseCamera2, r, m_cameraId.c_str());
    }
    m_cameraId.clear();
    m_bStartCameraPush = false;
    SetServiceCameraPushState(AVCAMERA_PUSH_STOP);
    Answer(done, r, kTextStopPushCamera);
}

// ----- microphones

void AVRoomDeviceMgr::GetMicList(DeviceListCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    std::list<AVDeviceInfo> mics = FetchDevices(kKindMic);
    int index = 0;
    for (const auto& mic : mics) VKLOG_INFO(kTag, kLogMicEntry, index++, (mic.name + "->" + mic.id).c_str());
    if (done) done(mics);
}

// Checks for a microphone before the role changes, so an empty list or a missing context answers
// -1 early. m_micId is set only when openMic returns 0; volume, mute and loopback depend on it.
void AVRoomDeviceMgr::OpenMic(const std::string& micId, bool, bool recordable, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    std::list<AVDeviceInfo> mics = FetchDevices(kKindMic);
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    if (mics.empty() || sdk == nullptr) {
        VKLOG_ERROR(kTag, "%s", kLogMicListEmpty);
        Answer(done, -1, kTextNoMicList);
        return;
    }
    const std::string chosen = ChooseDevice(micId, mics);
    // Set before the role change and the open, so it is already in force when openMic runs.
    sdk->SetBizType(recordable);
    ChangeRole(m_pRoomRole, [this, chosen, done](int code, std::string message) {
        VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
        if (code != 0) {
            Answer(done, code, message);
            return;
        }
        // Looked up again because the role's answer may come later, when the context could be
        // gone. In that case r is -1 and the caller gets the failure text.
        NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
        const int r = sdk ? sdk->openMic(chosen.c_str()) : -1;
        VKLOG_INFO(kTag, kLogOpenMic, chosen.c_str(), r);
        if (r != 0) {
            Answer(done, r, kTextOpenMicFailed);
            return;
        }
        m_micId = chosen;
        Answer(done, 0, kTextOpenMic);
    });
}

// Closes the microphone and also a camera that is still open, as both feed the one camera stream.
// Either id is enough to go on; with neither, the answer is 9101.
void AVRoomDeviceMgr::CloseMic(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    if ((m_micId.empty() && m_cameraId.empty()) || m_pAVService == nullptr) {
        Answer(done, kNotOpen, kTextMicNotOpen);
        return;
    }
    m_pAVService->StopPushCameraStream([this, done](int stopCode, std::string stopText) {
        VKLOG_INFO(kTag, kLogStopCallback, stopCode, stopText.c_str());
        PostToAv([this, done, stopCode] { CloseMicStep(stopCode, done); });
    });
}

// Answers with the first failure in the order stop, microphone, camera, while still trying every
// close. With a stop code of 0, a microphone code of 5 and a camera code of 7, the answer is 5;
// with a stop code of 3 it is 3.
void AVRoomDeviceMgr::CloseMicStep(int stopCode, const ResultCallback& done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    int result = stopCode;
    // A microphone that is not open counts as nothing to close.
    int r = 0;
    if (!m_micId.empty() && sdk) r = sdk->closeMic(m_micId.c_str());
    if (r != 0) {
        VKLOG_ERROR(kTag, kLogCloseMicStep, r, m_micId.c_str());
    } else {
        VKLOG_INFO(kTag, kLogCloseMicStep, r, m_micId.c_str());
    }
    m_micId.clear();
    if (result == 0) result = r;
    if (!m_cameraId.empty()) {
        // Stays in place when there is no SDK context, so a camera that could not be closed is
        // reported as 9101 and not as success.
        r = kNotOpen;
        if (sdk) {
            sdk->setCameraCallBack(m_cameraId.c_str(), nullptr, nullptr);
            r = sdk->closeCamera(m_cameraId.c_str());
        }
        if (result == 0) result = r;
        VKLOG_INFO(kTag, kLogCloseMicCamera, r, m_cameraId.c_str());
        m_cameraId.clear();
    }
    m_bStartCameraPush = false;
    SetServiceCameraPushState(AVCAMERA_PUSH_STOP);
    Answer(done, result, kTextStopPushCamera);
}

// Answers 0 when no microphone is open or there is no context, so 0 alone does not tell a silent
// microphone from a missing one.
unsigned int AVRoomDeviceMgr::GetMicVolume() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    if (m_micId.empty() || sdk == nullptr) return 0;
    return static_cast<unsigned int>(sdk->GetMicVolume(m_micId.c_str()));
}

// Without an open microphone the value is dropped: nothing is stored for one opened later, so the
// caller has to set it again after OpenMic.
void AVRoomDeviceMgr::SetMicVolume(unsigned int volume) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    if (m_micId.empty() || sdk == nullptr) return;
    VKLOG_INFO(kTag, kLogMicVolume, static_cast<int>(volume), m_micId.c_str());
    sdk->setMicVolume(m_micId.c_str(), static_cast<int>(volume));
}

void AVRoomDeviceMgr::SetMicMute(bool mute) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    if (m_micId.empty() || sdk == nullptr) return;
    sdk->SetMicMute(m_micId.c_str(), mute);
}

bool AVRoomDeviceMgr::EnableLoopback(bool enable) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    // The order of the tests matters: the SDK is called only with an open microphone and a
    // context. The log prints 1 or 0 for success, not an SDK code.
    const bool ok = !m_micId.empty() && sdk != nullptr && sdk->LoopbackMic(m_micId.c_str(), enable);
    if (!ok) {
        VKLOG_ERROR(kTag, kLogLoopback, m_micId.c_str(), 0);
    } else {
        VKLOG_INFO(kTag, kLogLoopback, m_micId.c_str(), 1);
    }
    return ok;
}

// ----- speaker and accompaniment

void AVRoomDeviceMgr::SetSpeakerVolume(unsigned int volume) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    if (sdk == nullptr) return;
    // The room's speaker is the volume of the streams it plays.
    const bool ok = sdk->SetPullStreamVolume(static_cast<float>(volume));
    VKLOG_INFO(kTag, kLogSpeakerVolume, ok ? 1 : 0, static_cast<int>(volume));
}

unsigned int AVRoomDeviceMgr::GetSpeakerVolume() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    if (sdk == nullptr) return 0;
    const float volume = sdk->GetPullStreamVolume();
    // Written as a negated comparison because any comparison with NaN is false: "volume <= 0"
    // would let a NaN through to the conversion below.
    if (!(volume > 0)) return 0;  // negative, zero or not a number
    // Above the range of the answer it is the largest answer: the conversion would be undefined.
    constexpr unsigned int kMost = std::numeric_limits<unsigned int>::max();
    // Compared as doubles because a float cannot hold 4294967295 exactly and would round it to
    // 4294967296. Below the limit the fraction is cut off, so 3.7 answers 3.
    if (static_cast<double>(volume) >= static_cast<double>(kMost)) return kMost;
    return static_cast<unsigned int>(volume);
}

// Makes no SDK call and changes no state: the answer is 0 straight away.
void AVRoomDeviceMgr::CloseSpeaker(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    Answer(done, 0, kTextCloseSpeaker);
}

void AVRoomDeviceMgr::OpenSystemAccompany(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    // A missing context takes the same path as a refusal by the SDK: 0 in the log and -1 to the
    // caller.
    const bool ok = sdk != nullptr && sdk->OpenAccompany();
    VKLOG_INFO(kTag, kLogAccompany, ok ? 1 : 0);
    if (ok) {
        Answer(done, 0, kTextOpenAccompany);
    } else {
        Answer(done, -1, kTextOpenAccompanyFailed);
    }
}

void AVRoomDeviceMgr::CloseAccompany(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    if (sdk != nullptr && sdk->CloseAccompany()) {
        Answer(done, 0, kTextCloseAccompany);
    } else {
        Answer(done, -1, kTextCloseAccompanyFailed);
    }
}
