// The core-library engine's microphone and speaker operations: loopback, volume and mute of the microphone through
// the local engine, the remembered microphone volumes and the inert speaker-volume slots.
#include "libVkLiveSdk/VelkanLiveInternal.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "livecontrol/LiveControl.h"
#include "util/OnairLog.h"

#define LOG_LOOPBACK "set loopback mic('%s')  loop:%d"
#define LOG_LOOPBACK_FAIL "set loopback mic fail. pt:%d"
#define LOG_SET_VOLUME "set device mic('%s')  volume(%.3d) isJoin:%d"
#define LOG_SET_VOLUME_FAIL "set device mic volume(%.3d) pt:%d AV"
#define LOG_GET_VOLUME "GetMicVolume('%s')  volume(%.3d)"
#define LOG_MUTE "set device mic('%s') mute(%d) isJoin:%d"
#define LOG_MUTE_RESULT "set device mic mute(%d) pt:%d AV"

namespace NS_VelkanliveSdk {

namespace {

// The volume of a microphone never set.
constexpr int kDefaultMicVolume = 100;
// The registry's microphone kind.
constexpr int kMicrophoneKind = 1;

// Turns null into empty text, so that building a std::string from an id and printing it with %s
// stay defined.
const char* TextOf(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

// Finds the microphone in the device registry and derives the push type from its kind bits; an id
// the registry doesn't hold gives 0. The callers here use the result only in their log lines, so 0
// never stops an operation.
int VelkanLiveSDKImpl::micPushType(const std::string& deviceId) {
    std::shared_ptr<DeviceInfoEx> record = m_sdkDeviceInfoMgr.findInKind(kMicrophoneKind, deviceId);
    return record != nullptr ? VelkanLiveInternal::PushTypeOf(record->kindBits) : 0;
}

// The engine gets only the flag; the id serves the log and the push type lookup. False means that
// there is no engine or that it refused.
bool VelkanLiveSDKImpl::LoopbackMic(const char* micId, bool loop) {
    ONAIR_LOGI(LOG_LOOPBACK, TextOf(micId), loop ? 1 : 0);
    const int pushType = micPushType(TextOf(micId));
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    if (engine && engine->loopbackMic(loop)) return true;
    ONAIR_LOGW(LOG_LOOPBACK_FAIL, pushType);
    return false;
}

// For an id never set, the first call returns 100 and also stores 100 through setMicVolume, so the
// next call finds it as a known volume.
int VelkanLiveSDKImpl::GetMicVolume(const char* szMicId) {
    const std::string id = TextOf(szMicId);
    int volume = kDefaultMicVolume;
    bool known = false;
    {
        // The lock must end with this block: setMicVolume takes the same non-recursive mutex, and
        // calling it with the lock held would deadlock.
        std::lock_guard<std::mutex> lock(m_micVolumeLock);
        auto it = m_micVolumes.find(id);
        if (it != m_micVolumes.end()) {
            volume = it->second;
            known = true;
        }
    }
    ONAIR_LOGI(LOG_GET_VOLUME, id.c_str(), volume);
    // Through the interface, so a subclass's operation runs; reading a volume applies it again.
    setMicVolume(id.c_str(), volume);
    if (!known) return kDefaultMicVolume;
    // Read again under the lock, because setMicVolume or another thread may have stored a
    // different value since the first lookup.
    std::lock_guard<std::mutex> lock(m_micVolumeLock);
    return m_micVolumes[id];
}

// The engine is tried first, but the volume is remembered whatever the outcome. A value set while
// no engine exists is therefore kept, and the next GetMicVolume applies it.
void VelkanLiveSDKImpl::setMicVolume(const char* szMicId, int value) {
    const std::string id = TextOf(szMicId);
    ONAIR_LOGI(LOG_SET_VOLUME, id.c_str(), value, (m_meeting.load() || m_joinLive.load()) ? 1 : 0);
    const int pushType = micPushType(id);
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    if (!engine || !engine->setMicVolume(value)) ONAIR_LOGE(LOG_SET_VOLUME_FAIL, value, pushType);
    std::lock_guard<std::mutex> lock(m_micVolumeLock);
    m_micVolumes[id] = value;
}

void VelkanLiveSDKImpl::SetMicMute(const char* szMicId, bool mute) {
    const std::string id = TextOf(szMicId);
    ONAIR_LOGI(LOG_MUTE, id.c_str(), mute ? 1 : 0, (m_meeting.load() || m_joinLive.load()) ? 1 : 0);
    const int pushType = micPushType(id);
    // Stored before the engine is asked, so the flag holds the requested state even when the
    // engine is missing or fails. It is one flag for all microphone ids.
    m_localAudioMuted.store(mute);
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    if (engine && engine->muteMic(mute)) {
        ONAIR_LOGI(LOG_MUTE_RESULT, mute ? 1 : 0, pushType);
        return;
    }
    // Same text as on success; only the error level tells the two apart.
    ONAIR_LOGE(LOG_MUTE_RESULT, mute ? 1 : 0, pushType);
}

void VelkanLiveSDKImpl::SetSpeakerVolume(const char* /*playerId*/, int /*value*/) {}

// The 0 is a fixed answer and says nothing about the real loudness.
int VelkanLiveSDKImpl::GetSpeakerVolume(const char* /*playerId*/) { return 0; }

}  // namespace NS_VelkanliveSdk
