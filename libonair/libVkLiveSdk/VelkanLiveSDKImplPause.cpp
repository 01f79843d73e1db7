// Pause and resume of the streams this engine pushes (slots 116-119) and what the player of a pulled stream found
// (slots 68 and 69).
#include <memory>
#include <string>

#include "avcore/AvCore.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/VelkanLiveInternal.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "livecontrol/LiveControl.h"
#include "util/OnairLog.h"
#include "util/StringUtils.h"

#define TXT_INVALID_ID "%s stream id invalid."
#define TXT_DESCRIPTION "flag:%d rId:%s sId:'%s'"
#define TXT_NOT_INIT "%s SDK not init."
#define TXT_NOT_PUSHING "%s not start push stream. %s"
#define TXT_OP_DOING "%s op doing stream. %s"
#define TXT_OP_DOING_ID "%s op doing stream. sId:'%s'"
#define TXT_STREAM "/%d/'%s'"
#define TXT_MUTE "muteMic mute(true) ret%d T:%X dId:%u"
#define TXT_UNMUTE "muteMic mute(false) ret%d T:%X dId:%u"
#define TXT_RESULT "%s %s %s"

namespace NS_VelkanliveSdk {

namespace {

// The label depends on direction alone, so a resume is logged under the pause name too; the slot
// itself is not in the log line.
constexpr char kPushLabel[] = "sdk:pausePushStream";
constexpr char kPullLabel[] = "sdk:pausePullStream";
constexpr char kSuccessText[] = "success";
constexpr char kFailedText[] = "failed";
// The push slots act only on microphone links (the engine's and the core library's microphone kinds).
constexpr uint32_t kMicLinkKinds = VelkanLiveSDKImpl::kKindMic | VelkanLiveSDKImpl::kKindCoreMic;

}  // namespace

int VelkanLiveSDKImpl::pausePushStream(const char* streamId, int flag) {
    return pauseOrResume(PauseSlot::PausePush, streamId, flag);
}

int VelkanLiveSDKImpl::resumePushStream(const char* streamId, int flag) {
    return pauseOrResume(PauseSlot::ResumePush, streamId, flag);
}

int VelkanLiveSDKImpl::pausePullStream(const char* streamId, int flag) {
    return pauseOrResume(PauseSlot::PausePull, streamId, flag);
}

int VelkanLiveSDKImpl::resumePullStream(const char* streamId, int flag) {
    return pauseOrResume(PauseSlot::ResumePull, streamId, flag);
}

// Checks run in a fixed order with a code for each: bad id gives kInvalidArgument, no init
// kNotInit, no usable link kNotPushing. The link list is locked just for the lookup; the core
// library and the microphone engine are then called on copied pointers, so a slow call there does
// not hold up other users of the list.
int VelkanLiveSDKImpl::pauseOrResume(PauseSlot slot, const char* streamId, int flag) {
    const bool push = slot == PauseSlot::PausePush || slot == PauseSlot::ResumePush;
    const bool pause = slot == PauseSlot::PausePush || slot == PauseSlot::PausePull;
    const char* label = push ? kPushLabel : kPullLabel;
    if (streamId == nullptr || *streamId == '\0') {
        ONAIR_LOGE(TXT_INVALID_ID, label);
        return SdkCode::kInvalidArgument;
    }
    const std::string key = streamId;
    // With flag 1, room "88" and stream "cam" this gives "flag:1 rId:88 sId:'cam'"; once the link
    // is found, its number and name are appended, for example "/12/'cam'".
    std::string description = vklive::StringFormat(TXT_DESCRIPTION, flag, roomTextId().c_str(), key.c_str());
    if (!m_initSdk.load()) {
        ONAIR_LOGE(TXT_NOT_INIT, label);
        return SdkCode::kNotInit;
    }
    std::shared_ptr<StreamInfoEx> stream;
    std::shared_ptr<DeviceInfoEx> device;
    {
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        VelkanLiveInternal::Link link =
            VelkanLiveInternal::findByStreamId(m_vtSDInfoList, key, push ? kMicLinkKinds : 0);
        // A link counts only when its device is opened and its stream is in use; a missing link
        // gets the same answer, kNotPushing.
        if (!link || !VelkanLiveInternal::isOpened(link->device.get()) ||
            !VelkanLiveInternal::isUsed(link->stream.get())) {
            ONAIR_LOGE(TXT_NOT_PUSHING, label, description.c_str());
            return SdkCode::kNotPushing;
        }
        // An operation already running on the link is logged and nothing more: the call still goes
        // ahead.
        if ((link->flags.load() & StreamDeviceInfo::kOpDoing) != 0) {
            if (slot == PauseSlot::ResumePush) {
                ONAIR_LOGW(TXT_OP_DOING_ID, label, key.c_str());
            } else {
                ONAIR_LOGW(TXT_OP_DOING, label, description.c_str());
            }
        }
        // Set while the list lock is still held. Pausing a push is the one slot that leaves the
        // flag as it was.
        if (slot != PauseSlot::PausePush) VelkanLiveInternal::setOpDoing(link);
        // These copies keep the records alive after the lock is released. The device stays null
        // for the pull slots, which the microphone step below relies on.
        stream = link->stream;
        if (push) device = link->device;
    }
    description += vklive::StringFormat(TXT_STREAM, stream->streamId, stream->streamName.c_str());
    // Stays -1, and so ends as "failed", when neither the core library nor the microphone engine
    // is asked.
    int result = -1;
    if (coreRoadActive()) {
        const auto number = static_cast<uint32_t>(stream->streamId);
        result = pause ? VKL::AVCORE::PausePublish(number, flag) : VKL::AVCORE::ResumePublish(number, flag);
    }
    // For a kKindMic device with flag 0 or 1 the mute outcome replaces the core library's answer:
    // a core result of 0 followed by a refused mute returns -1. A kKindCoreMic device passes the
    // lookup but keeps the core result.
    if (push && (flag == 0 || flag == 1) && device && (device->kindBits & kKindMic) != 0) {
        // Without an engine, muted is false and the result becomes -1.
        std::shared_ptr<LiveControl> engine = GetLiveControl();
        const bool muted = engine && engine->muteMic(pause);
        result = muted ? 0 : -1;
        if (pause) {
            ONAIR_LOGI(TXT_MUTE, result, device->kindBits, device->numId);
        } else {
            ONAIR_LOGI(TXT_UNMUTE, result, device->kindBits, device->numId);
        }
    }
    if (result == 0) {
        ONAIR_LOGI(TXT_RESULT, label, kSuccessText, description.c_str());
    } else {
        ONAIR_LOGE(TXT_RESULT, label, kFailedText, description.c_str());
    }
    return result;
}

// Null means a null id, no request object or no such stream. The shared pointer to the record is
// let go on return, so the result does not keep the record alive.
const RemoteVideoInfo* VelkanLiveSDKImpl::GetRemoteVideoInfo(const char* streamId) {
    if (streamId == nullptr || m_liveRequest == nullptr) return nullptr;
    std::shared_ptr<PushStreamInfo> info = m_liveRequest->streamInfoGet(streamId, false);
    return info ? info->readRemoteVideo() : nullptr;
}

const RemoteAudioInfo* VelkanLiveSDKImpl::GetRemoteAudioInfo(const char* streamId) {
    if (streamId == nullptr || m_liveRequest == nullptr) return nullptr;
    std::shared_ptr<PushStreamInfo> info = m_liveRequest->streamInfoGet(streamId, false);
    return info ? info->readRemoteAudio() : nullptr;
}

}  // namespace NS_VelkanliveSdk
