// The test device manager: device lists, one test camera at a time and the microphone's device test, outside a room.
#include "Service/AV/AVTestDeviceMgr.h"

#include "Service/AV/AVService.h"
#include "Util/Log.h"

namespace {

constexpr char kTag[] = "AVTestDeviceMgr";
constexpr char kName[] = "AVTestDeviceMgr";
constexpr char kLogOpenCameraFailed[] = "test open Camera faild code : %d";
constexpr char kLogOpenCameraOk[] = "test open Camera success";
constexpr char kLogClosePrev[] = "close camera flag=%d dId:'%s' new Id:'%s',Because not close";
constexpr char kLogCloseResult[] = "result = %d";
constexpr char kLogCloseCameraFailed[] = "test close Camera faild code : %d";
constexpr char kLogCloseCameraOk[] = "test close Camera success";
constexpr char kLogDevice[] = "%s rgsDevice[%d] = %s";
constexpr char kLogStartTest[] = "StartDeviceTest code = %d";
constexpr char kLogAudioTestRefused[] = "OpenAudioDeviceTest refused mic '%s', device test stopped code = %d";
constexpr char kLogCloseMicFailed[] = "test close mic faild code : %d";
constexpr char kLogCloseMicOk[] = "test close mic success";

constexpr char kTextActive[] = "open test device";
constexpr char kTextDeactive[] = "close DeviceTest success";
constexpr char kTextSuccess[] = "success";
constexpr char kTextOpenCameraFailed[] = "打开摄像头失败，请检查连接和驱动是否正常";
constexpr char kTextOpenCamera[] = "open camera info";
constexpr char kTextCloseCameraFailed[] = "disable camera failed";
constexpr char kTextStartTest[] = "StartDeviceTest";
constexpr char kTextOpenMic[] = "open mic info";
constexpr char kTextCloseMicFailed[] = "disable mic failed";

// Answered when OpenCamera, CloseCamera or OpenMic finds no SDK. It also replaces the SDK's own
// result when a camera fails to open or the audio test is refused.
constexpr int kNotOpened = 9102;
// CloseMic's one failure code: it covers both a missing SDK and a device test that did not stop.
constexpr int kMicNotStopped = 9104;
constexpr int kKindMic = NS_VelkanliveSdk::AV_DEVICE_MICROPHONE;
constexpr int kKindCamera = NS_VelkanliveSdk::AV_DEVICE_CAMERA;

// The device test's callback: the manager needs none of its notices.
void IgnoreDeviceTest() {}

// Runs the completion on the calling thread, before the operation returns. An empty completion is
// allowed and skipped.
void Answer(const ResultCallback& done, int code, const char* text) {
    if (done) done(code, text);
}

}  // namespace

const char* AVTestDeviceMgr::GetName() { return kName; }

// Calls nothing in the SDK. Until this has run, service_ is null and the device operations behave
// as if there were no SDK.
void AVTestDeviceMgr::OnActive(AVService* service, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    service_ = service;
    cameraId_.clear();
    micId_.clear();
    Answer(done, 0, kTextActive);
}

// service_ and closePrevCamera_ stay set, so a camera left open is still closed by the next
// OpenCamera. CloseCamera and CloseMic, which go by the two ids, find nothing to close after this.
void AVTestDeviceMgr::OnDeactive(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    cameraId_.clear();
    micId_.clear();
    Answer(done, 0, kTextDeactive);
}

void AVTestDeviceMgr::StartPushCameraStream(ResultCallback done) { Answer(done, 0, kName); }
void AVTestDeviceMgr::StopPushCameraStream(ResultCallback done) { Answer(done, 0, kName); }
void AVTestDeviceMgr::StartPushScreenStream(ResultCallback done) { Answer(done, 0, kName); }
void AVTestDeviceMgr::StopPushScreenStream(ResultCallback done) { Answer(done, 0, kName); }
void AVTestDeviceMgr::StartPushWindowStream(ResultCallback done) { Answer(done, 0, kName); }
void AVTestDeviceMgr::StopPushWindowStream(ResultCallback done) { Answer(done, 0, kName); }

// ----- the test camera

std::function<void(std::string)> AVTestDeviceMgr::CameraCloser(const std::string& cameraId) {
    // The id is captured by value because the closer outlives the argument of the OpenCamera call
    // that made it. The SDK is looked up when the closer runs, not when it is made.
    return [this, cameraId](std::string nextId) {
        NS_VelkanliveSdk::AvSdkByVK* sdk = service_ ? service_->SdkContext() : nullptr;
        if (sdk == nullptr) return;
        sdk->setCameraCallBack(cameraId.c_str(), nullptr, nullptr);
        // The result only picks the log level; the open that triggered this close goes on either
        // way.
        const int flag = sdk->closeCamera(cameraId.c_str());
        if (flag != 0) {
            VKLOG_ERROR(kTag, kLogClosePrev, flag, cameraId.c_str(), nextId.c_str());
        } else {
            VKLOG_INFO(kTag, kLogClosePrev, flag, cameraId.c_str(), nextId.c_str());
        }
    };
}

// Opening "A" and then "B" runs A's closer with "B" for the log, installs B's closer, and only
// then opens B. The bool is ignored.
void AVTestDeviceMgr::OpenCamera(const std::string& cameraId, bool, CameraCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    if (closePrevCamera_) {
        // Moved out and then set to null, because a moved-from std::function is not guaranteed to
        // be empty. The member is clear before the closer runs, so each closer is used once.
        auto closer = std::move(closePrevCamera_);
        closePrevCamera_ = nullptr;
        closer(cameraId);
    }
    // Installed before the open: a camera that fails to open is still closed by the next open.
    closePrevCamera_ = CameraCloser(cameraId);
    NS_VelkanliveSdk::AvSdkByVK* sdk = service_ ? service_->SdkContext() : nullptr;
    // A missing SDK yields a non-zero code and leaves through the failure branch, so the calls on
    // sdk further down need no null check of their own.
    const int r = sdk ? sdk->openCamera(cameraId.c_str(), 0) : kNotOpened;
    if (r != 0) {
        VKLOG_ERROR(kTag, kLogOpenCameraFailed, r);
        // The caller gets 9102 whatever the SDK returned; the SDK's own code is only in the log.
        if (done) done(kNotOpened, kTextOpenCameraFailed, cameraId);
        return;
    }
    VKLOG_INFO(kTag, "%s", kLogOpenCameraOk);
    cameraId_ = cameraId;
    // The frame callbacks are in place before the caller hears of the camera: its first frame is shown.
    sdk->setCameraPreTreatmentCallBack(cameraId.c_str(), &AVService::CameraPreTreatmentCallback, service_);
    // service_ is the callback's user pointer. It cannot be null here, since sdk was obtained
    // through it.
    sdk->setCameraCallBack(cameraId.c_str(), &AVService::DoDeviceTestLocalVideo, service_);
    if (done) done(0, kTextOpenCamera, cameraId);
}

void AVTestDeviceMgr::OpenCamera2(const std::string& cameraId, bool flag, CameraCallback done) {
    OpenCamera(cameraId, flag, std::move(done));
}

// An empty cameraId_ means there is nothing to close, so closing twice in a row answers success
// both times without a second SDK call.
void AVTestDeviceMgr::CloseCamera(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    if (cameraId_.empty()) {
        Answer(done, 0, kTextSuccess);
        return;
    }
    // Dropped so that the next OpenCamera does not close this same camera a second time.
    closePrevCamera_ = nullptr;
    NS_VelkanliveSdk::AvSdkByVK* sdk = service_ ? service_->SdkContext() : nullptr;
    const int r = sdk ? sdk->closeCamera(cameraId_.c_str()) : kNotOpened;
    VKLOG_INFO(kTag, kLogCloseResult, r);
    if (r != 0) {
        VKLOG_ERROR(kTag, kLogCloseCameraFailed, r);
        // Unlike OpenCamera, this passes the SDK's own code on. cameraId_ is kept, so calling
        // CloseCamera again repeats the attempt.
        Answer(done, r, kTextCloseCameraFailed);
        return;
    }
    VKLOG_INFO(kTag, "%s", kLogCloseCameraOk);
    cameraId_.clear();
    Answer(done, 0, kTextSuccess);
}

void AVTestDeviceMgr::CloseCamera2(ResultCallback done) { CloseCamera(std::move(done)); }

// ----- lists

void AVTestDeviceMgr::ListDevices(int kind, const char* name, const DeviceListCallback& done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    std::list<AVDeviceInfo> devices = FetchSdkDevices(service_ ? service_->SdkContext() : nullptr, kind);
    int index = 0;
    for (const auto& device : devices)
        VKLOG_INFO(kTag, kLogDevice, name, index++, (device.name + "->" + device.id).c_str());
    // The callback receives a reference to this local list, so it must copy whatever it wants to
    // keep after returning.
    if (done) done(devices);
}

void AVTestDeviceMgr::GetCameraList(DeviceListCallback done) { ListDevices(kKindCamera, "camera", done); }

void AVTestDeviceMgr::GetMicList(DeviceListCallback done) { ListDevices(kKindMic, "mic", done); }

// ----- the microphone test

void AVTestDeviceMgr::OpenMic(const std::string& micId, bool, bool, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    NS_VelkanliveSdk::AvSdkByVK* sdk = service_ ? service_->SdkContext() : nullptr;
    if (sdk == nullptr) {
        Answer(done, kNotOpened, kTextOpenMic);
        return;
    }
    const int r = sdk->startDeviceTest(reinterpret_cast<void*>(&IgnoreDeviceTest), nullptr);
    VKLOG_INFO(kTag, kLogStartTest, r);
    // Nothing has been started yet, so there is nothing to undo, and the SDK's code goes to the
    // caller unchanged.
    if (r != 0) {
        Answer(done, r, kTextStartTest);
        return;
    }
    if (!sdk->OpenAudioDeviceTest(micId.c_str())) {
        // Left in test mode, the SDK would refuse the next start once.
        const int stopped = sdk->stopDeviceTest(reinterpret_cast<void*>(&IgnoreDeviceTest), nullptr);
        VKLOG_ERROR(kTag, kLogAudioTestRefused, micId.c_str(), stopped);
        Answer(done, kNotOpened, kTextOpenMic);
        return;
    }
    micId_ = micId;
    // The text is the same as in the 9102 answers above; only the code tells success from failure.
    Answer(done, 0, kTextOpenMic);
}

void AVTestDeviceMgr::CloseMic(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    if (micId_.empty()) {
        Answer(done, 0, kTextSuccess);
        return;
    }
    NS_VelkanliveSdk::AvSdkByVK* sdk = service_ ? service_->SdkContext() : nullptr;
    // Stays at this value when there is no SDK, so that case is reported as a failure and not as a
    // stopped test.
    int r = kMicNotStopped;
    if (sdk != nullptr) {
        // The audio test closes before the device test stops, as the SDK pairs them.
        sdk->CloseAudioDeviceTest();
        r = sdk->stopDeviceTest(reinterpret_cast<void*>(&IgnoreDeviceTest), nullptr);
    }
    if (r != 0) {
        VKLOG_ERROR(kTag, kLogCloseMicFailed, r);
        // micId_ is kept, so another CloseMic goes through both steps again.
        Answer(done, kMicNotStopped, kTextCloseMicFailed);
        return;
    }
    VKLOG_INFO(kTag, "%s", kLogCloseMicOk);
    micId_.clear();
    Answer(done, 0, kTextSuccess);
}

unsigned int AVTestDeviceMgr::GetMicVolume() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    NS_VelkanliveSdk::AvSdkByVK* sdk = service_ ? service_->SdkContext() : nullptr;
    // Without a microphone under test the SDK is not asked at all.
    if (micId_.empty() || sdk == nullptr) return 0;
    const int volume = sdk->GetMicVolume(micId_.c_str());
    // Negative results become 0; cast directly, -1 would turn into 4294967295 with a 32-bit
    // unsigned int.
    return volume > 0 ? static_cast<unsigned int>(volume) : 0;
}

void AVTestDeviceMgr::CloseSpeaker(ResultCallback done) { Answer(done, 0, kTextSuccess); }
