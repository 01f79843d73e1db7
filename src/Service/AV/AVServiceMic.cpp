// The audio/video service's local microphone and speaker: listing, opening and closing the microphone (inside a
// room closing it also closes the camera, which travels in the same stream), and the volume, mute and loopback
// settings that go straight to the current device manager.
#include "Module/InvokeResult.h"
#include "Service/AV/AVFirstAnswer.h"
#include "Service/AV/AVService.h"
#include "Service/Thread/ITrd.h"
#include "Util/Log.h"

namespace {

constexpr char kTag[] = "AVService";
constexpr char kLogOpenEntry[] = "OpenMic|Enter. mic_id = %s, recordable = %d, m_micState = %s";
constexpr char kLogOpenDispatch[] = "OpenMic|cbProxy|Dispatch. code = %d, msg = %s, m_micState = %s";
constexpr char kLogCloseEntry[] = "_CloseMic|Enter. in room = %d, m_cameraState = %s, m_micState = %s";
constexpr char kLogCloseDispatch[] =
    "_CloseMic|cbProxy|Dispatch. code = %d, msg = %s, m_cameraState = %s, m_micState = %s";

constexpr char kTextMicOpened[] = "mic is opened";
constexpr char kTextMicBlocking[] = "mic operator is blocking";
constexpr char kTextCameraBlocking[] = "camera operator is blocking";

constexpr int kBlocking = -9999;

}  // namespace

void AVService::GetMicList(ResultCallback done) { GetDeviceList(false, std::move(done)); }

void AVService::OpenMic(const std::string micId, bool flag, bool recordable, ResultCallback done) {
    VKLOG_INFO(kTag, kLogOpenEntry, micId.c_str(), recordable ? 1 : 0, DeviceStateName(micState_));
    if (micState_ == AV_DEVICE_BLOCKING) {
        InvokeResult(done, kBlocking, kTextMicBlocking);
        return;
    }
    if (micState_ == AV_DEVICE_OPEN) {
        InvokeResult(done, 0, kTextMicOpened);
        return;
    }
    const int last = micState_;
    micState_ = AV_DEVICE_BLOCKING;
    ResultCallback proxy =
        FirstAnswerOnly("OpenMic", ResultCallback([this, last, done](int code, std::string text) {
                            PostUi([this, last, done, code, text = std::move(text)] {
                                micState_ = code == 0 ? AV_DEVICE_OPEN : last;
                                VKLOG_INFO(kTag, kLogOpenDispatch, code, text.c_str(), DeviceStateName(micState_));
                                InvokeResult(done, code, text);
                            });
                        }));
    OnCurrentManager(proxy, [micId, flag, recordable](AVDeviceMgrBase& manager, const ResultCallback& answer) {
        manager.OpenMic(NormalizeDeviceId(micId), flag, recordable, answer);
    });
}

void AVService::CloseMic(ResultCallback done) {
    // Waits, in 50 ms steps, while a microphone (or, in a room, a camera) operation is in flight.
    RetryWhileBlocking([this](ResultCallback once) { CloseMicOnce(std::move(once)); }, std::move(done));
}

void AVService::CloseMicOnce(ResultCallback done) {
    // Whether this close runs in a room is decided now, also when the manager changes before it ends.
    const bool inRoom = curDeviceMgr_.load() == &roomDeviceMgr_;
    VKLOG_INFO(kTag, kLogCloseEntry, inRoom ? 1 : 0, DeviceStateName(cameraState_), DeviceStateName(micState_));
    if (micState_ == AV_DEVICE_BLOCKING) {
        InvokeResult(done, kBlocking, kTextMicBlocking);
        return;
    }
    if (inRoom && cameraState_ == AV_DEVICE_BLOCKING) {
        InvokeResult(done, kBlocking, kTextCameraBlocking);
        return;
    }
    const int lastCamera = cameraState_;
    const int lastMic = micState_;
    if (inRoom && cameraState_ == AV_DEVICE_OPEN) cameraState_ = AV_DEVICE_BLOCKING;
    micState_ = AV_DEVICE_BLOCKING;
    ResultCallback proxy = FirstAnswerOnly(
        "_CloseMic", ResultCallback([this, inRoom, lastCamera, lastMic, done](int code, std::string text) {
            PostUi([this, inRoom, lastCamera, lastMic, done, code, text = std::move(text)] {
                if (code != 0) {
                    if (inRoom) cameraState_ = lastCamera;
                    micState_ = lastMic;
                } else {
                    // In a room the camera and the microphone travel in one stream: both are closed now.
                    if (inRoom) cameraState_ = AV_DEVICE_CLOSE;
                    micState_ = AV_DEVICE_CLOSE;
                }
                VKLOG_INFO(kTag, kLogCloseDispatch, code, text.c_str(), DeviceStateName(cameraState_),
                           DeviceStateName(micState_));
                if (code == 0) OnDeviceClosed(AV_DEV_LOCAL_CAMERA);
                InvokeResult(done, code, text);
            });
        }));
    OnCurrentManager(proxy, [](AVDeviceMgrBase& manager, const ResultCallback& answer) { manager.CloseMic(answer); });
}

// ----- volume, mute and loopback: posted to the AV thread; the getters wait for it there

template <class T>
T AVService::AskManager(T fallback, std::function<T(AVDeviceMgrBase*)> ask) {
    T value = fallback;
    if (trd_ == nullptr) return value;
    trd_->Send(
        ITrd::kAvThread,
        [this, &value, &ask](void*) {
            if (AVDeviceMgrBase* manager = curDeviceMgr_.load()) value = ask(manager);
        },
        nullptr);
    return value;
}

// The media-file share's resume and seek ask the manager too (AVServiceMediaShare.cpp).
template bool AVService::AskManager<bool>(bool fallback, std::function<bool(AVDeviceMgrBase*)> ask);

void AVService::SetMicVolume(unsigned int volume) {
    PostAv([this, volume] {
        if (AVDeviceMgrBase* manager = curDeviceMgr_.load()) manager->SetMicVolume(volume);
    });
}

unsigned int AVService::GetMicVolume() {
    return AskManager<unsigned int>(0, [](AVDeviceMgrBase* manager) { return manager->GetMicVolume(); });
}

void AVService::SetMicMute(bool mute) {
    PostAv([this, mute] {
        if (AVDeviceMgrBase* manager = curDeviceMgr_.load()) manager->SetMicMute(mute);
    });
}

bool AVService::EnableLoopback(bool enable) {
    return AskManager<bool>(false, [enable](AVDeviceMgrBase* manager) { return manager->EnableLoopback(enable); });
}

void AVService::SetSpeakerVolume(unsigned int volume) {
    PostAv([this, volume] {
        if (AVDeviceMgrBase* manager = curDeviceMgr_.load()) manager->SetSpeakerVolume(volume);
    });
}

unsigned int AVService::GetSpeakerVolume() {
    return AskManager<unsigned int>(0, [](AVDeviceMgrBase* manager) { return manager->GetSpeakerVolume(); });
}
