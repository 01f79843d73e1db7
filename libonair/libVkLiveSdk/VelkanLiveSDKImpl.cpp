// The core-library engine's SDK object: construction, destruction, Release, the simple setters and the reports that
// only log or hand an event to the client's listener.
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"

#include "common/KeyValueStore.h"
#include "common/ObsExt.h"
#include "libVkLiveSdk/Analytics.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libim/IMManager.h"
#include "livecontrol/LiveControl.h"
#include "util/CUtils.h"
#include "util/OnairLog.h"
#include "win/Message.h"

namespace NS_VelkanliveSdk {

VelkanLiveSDKImpl::VelkanLiveSDKImpl()
    : m_logUploader(LiveRequest::getInstance()), m_logFile([this] { m_logUploader.markErrorPending(); }) {
    // The settings store is made before this object, so it outlives it: the stop in the destructor still logs, and
    // the log handler reads a setting. A program that links the library's code directly may reach the process-wide
    // object before the library's own start-up made the store.
    (void)VKLIVE_COMMON::Settings();
    m_liveRequest = LiveRequest::getInstance();
    lm.store(0);
    m_roomEntering.store(false);
    sdkState.assign(SdkUserState::kInitial);
    SetLogLevel(kDefaultLogLevel);
    m_micLinkNumber.store(kNoJoinLivePush);
    m_pullVolume.store(100.0f);
    m_localAudioMuted.store(false);
    vklive::CUtils::InitUtils();
    m_timerQueue = std::make_unique<Timer::TaskTimerQueue>(win::GetCurrentThreadId());
    refreshUploadInterval();
}

VelkanLiveSDKImpl::~VelkanLiveSDKImpl() {
    // The join worker runs this object's Run: it ends before the object's parts go.
    stopJoinWorker(true);
    ForgetProcessObject(this);
    ForgetPlayerOwner(this);
    stopping.store(true);
    // A sender that leaves hands over to a new one when a message raced its leaving: stop until none is left.
    while (stopLiveMessageSender()) {
    }
    abandonPublishWatches();
    stopReceivingFrames();
    m_timerQueue.reset();
    ONAIR_LOGI("VelkanLiveSDKImpl::~VelkanLiveSDKImpl1");
    ONAIR_LOGI("VelkanLiveSDKImpl::~VelkanLiveSDKImpl2");
    vklive::CUtils::UnInitUtils();
    ONAIR_LOGI("VelkanLiveSDKImpl::~VelkanLiveSDKImpl3");
    m_logFile.restore();
    ONAIR_LOGI("sdk:uninit set def_log_handler nullptr");
}

// ---- Slots 0-8.

void VelkanLiveSDKImpl::SetEnvMode(int env) { m_env.store(env); }

int VelkanLiveSDKImpl::getSdkState() { return static_cast<int>(sdkState.get()); }

void VelkanLiveSDKImpl::SetIMCallback(TVelkanExIMCallback* callback) { m_listeners.setIM(callback); }

void VelkanLiveSDKImpl::SetDisConnectCallBack(SdkCompletion callback) {
    m_listeners.setDisconnect(std::move(callback));
}

void VelkanLiveSDKImpl::SetForceOfflineCallback(TVelkanIMForceOfflineCallBack* callback) {
    m_listeners.setForceOffline(callback);
}

void VelkanLiveSDKImpl::SetConnCallback(TIMConnCallBack* callback) { m_listeners.setConn(callback); }

// ---- Reserved slots: no effect.

int VelkanLiveSDKImpl::Reserved41(int, int, int, int) { return 0; }

int VelkanLiveSDKImpl::Reserved42() { return 0; }

void VelkanLiveSDKImpl::Reserved43(int, int) {}

void VelkanLiveSDKImpl::Reserved107(int) {}

void VelkanLiveSDKImpl::Reserved109(int) {}

void VelkanLiveSDKImpl::Reserved120(int, int, int, int) {}

// ---- Listeners and setters.

void VelkanLiveSDKImpl::SetDeviceChangeCallback(DeviceChangeCallback callback, void* userData) {
    m_listeners.setDeviceChange({callback, userData});
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    if (!engine) return;
    try {
        engine->setDeviceChangeCallback(&VelkanLiveSDKImpl::DeviceChangeTrampoline, this);
    } catch (...) {
        // The engine's failure leaves the stored callback as it is.
    }
}

void VelkanLiveSDKImpl::DeviceChangeTrampoline(const char* deviceId, int type, int state, void* userData) {
    if (userData == nullptr) return;
    static_cast<VelkanLiveSDKImpl*>(userData)->OnDeviceChange(deviceId, type, state);
}

void VelkanLiveSDKImpl::SetLiveRoomEventCallback(ILiveRoomEvent* callback) {
    ONAIR_LOGI("SetLiveRoomEventCallback:0x%p", static_cast<void*>(callback));
    m_listeners.setRoomEvent(callback);
}

int VelkanLiveSDKImpl::Release() {
    stopping.store(true);
    stopLiveMessageSender();
    // The worker sends over IM and calls the room listener: it ends before the IM goes.
    stopJoinWorker();
    ONAIR_LOGI("VelkanLiveSDKImpl::Release().");
    IMManager::getInstance()->Uninit();
    return 0;
}

void VelkanLiveSDKImpl::SetBizType(int type) { m_bizType.store(type); }

int VelkanLiveSDKImpl::SetConfigValue(int value) {
    m_configValue.store(value);
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    if (!engine) return -1;
    return engine->setConfigValue(value);
}

void VelkanLiveSDKImpl::SetLiveQuestionCallback(ILiveQuestionEvent* callback, void* userData) {
    if (callback == nullptr) return;
    ONAIR_LOGI("SetLiveQuestionCallback cb:%p userData:%p", static_cast<void*>(callback), userData);
    m_listeners.setQuestion({callback, userData});
}

std::string VelkanLiveSDKImpl::roomTextId() const {
    std::lock_guard<std::mutex> lock(m_roomTextLock);
    return m_roomTextId;
}

void VelkanLiveSDKImpl::setRoomTextId(const std::string& id) {
    std::lock_guard<std::mutex> lock(m_roomTextLock);
    m_roomTextId = id;
}

// ---- Core-library reports.

void VelkanLiveSDKImpl::onLogout(int errorCode, uint32_t roomId) {
    ONAIR_LOGI("AVC.handle room:%u logout. ec:%d", roomId, errorCode);
}

void VelkanLiveSDKImpl::onDisconnect(int reason, uint32_t roomId) {
    ONAIR_LOGI("AVC.handle room:%u disconnect. reason:%d", roomId, reason);
}

void VelkanLiveSDKImpl::onPlay(uint32_t roomId, uint32_t streamId, int errorCode) {
    ONAIR_LOGI("AVC.handle play rId:%u sId:%u. ec:%d", roomId, streamId, errorCode);
}

void VelkanLiveSDKImpl::onVideoSizeChanged(uint32_t roomId, uint32_t streamId, uint32_t fps, uint32_t bitsPerSecond,
                                           uint32_t width, uint32_t height) {
    ONAIR_LOGI("handle play video size changed. rId:%u sId:%u WxH:%ux%u fps:%u bps:%u", roomId, streamId, width, height,
               fps, bitsPerSecond);
    Analytics::instance().updateVideo(streamId, static_cast<int32_t>(fps), static_cast<int32_t>(bitsPerSecond),
                                      static_cast<int32_t>(width), static_cast<int32_t>(height));
}

void VelkanLiveSDKImpl::onReceiveLiveMessage(const char* data, int size) {
    deliverLiveMessage(std::string(), data, size);
}

void VelkanLiveSDKImpl::onReceiveStreamLiveMessage(uint32_t /*roomId*/, uint32_t streamId, const char* data, int size) {
    std::shared_ptr<PushStreamInfo> info =
        m_liveRequest ? m_liveRequest->streamInfoGet(static_cast<int>(streamId)) : nullptr;
    deliverLiveMessage(info ? info->sn : std::string(), data, size);
}

void VelkanLiveSDKImpl::deliverLiveMessage(const std::string& streamName, const char* data, int size) {
    // A peer's bytes carry no end of their own: the log and the listener see `size` bytes and a zero after them.
    const std::string text = data != nullptr && size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
    ONAIR_LOGI("[OnReceiveLiveMessage] userData : %s  size : %d", text.c_str(), size);
    if (data == nullptr || size <= 0) return;
    const ClientListeners::Question question = m_listeners.question();
    if (question.listener == nullptr) return;
    question.listener->OnReceiveStreamLiveMessage(streamName.c_str(), text.c_str(), size, question.userData);
}

void VelkanLiveSDKImpl::onCaptureVideoSizeChanged(uint32_t roomId, uint32_t streamId, uint32_t fps,
                                                  uint32_t bitsPerSecond, uint32_t width, uint32_t height) {
    ONAIR_LOGI("handle push capture video size changed. rId:%u sId:%u WxH:%ux%u fps:%u bps:%u", roomId, streamId, width,
               height, fps, bitsPerSecond);
    storeCaptureFigures(streamId, fps, bitsPerSecond);
}

void VelkanLiveSDKImpl::onPreviewData(uint32_t deviceId, int, int) {
    ONAIR_LOGE("sdk:startPullStream devId:'%u' no exist.", deviceId);
}

}  // namespace NS_VelkanliveSdk
