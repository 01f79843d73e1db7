// The core-library engine's media-file sharing: a local media file opened and closed as a device of the local engine
// (kind 0xC1) and the controls of the playing file, each handed to the local engine as it stands.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "livecontrol/LiveControl.h"
#include "util/OnairLog.h"

#define LOG_OPEN_MEDIA "open media file fn:'%s'"
#define LOG_CLOSE_MEDIA "close media file fn:'%s'"
#define LOG_MEDIA_NAME_INVALID "open media file. filename invalid. fn:'%s'"

namespace NS_VelkanliveSdk {

namespace {

// A media file is pushed as the engine's media video and audio, published through external capture.
constexpr uint32_t kMediaFileKind =
    VelkanLiveSDKImpl::kKindMediaVideo | VelkanLiveSDKImpl::kKindMediaAudio | VelkanLiveSDKImpl::kKindPublish;
// What a forwarder answers when no local engine is installed.
constexpr int kNoEngine = -1;

const char* TextOf(const char* text) { return text != nullptr ? text : ""; }

int ToInt(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

}  // namespace

void VelkanLiveSDKImpl::EnableStreamRecord(const char* /*streamId*/, bool /*enable*/) {}

int VelkanLiveSDKImpl::SetMediaFilePosition(const char* /*fileName*/, int position) {
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    return engine ? static_cast<int>(engine->seekMediaFile(position)) : kNoEngine;
}

int VelkanLiveSDKImpl::ShareMediaFile(const char* fileName, bool loop, MediaFileStatusCallback callback,
                                      void* userData) {
    ONAIR_LOGI(LOG_OPEN_MEDIA, TextOf(fileName));
    if (fileName == nullptr || *fileName == '\0') {
        ONAIR_LOGE(LOG_MEDIA_NAME_INVALID, TextOf(fileName));
        return -1;
    }
    DeviceParam param;
    param.loop = loop;
    param.userData = userData;
    param.status = callback;
    return openDevice(kMediaFileKind, fileName, &param);
}

int VelkanLiveSDKImpl::CloseMediaFile(const char* fileName) {
    ONAIR_LOGI(LOG_CLOSE_MEDIA, TextOf(fileName));
    if (fileName == nullptr || *fileName == '\0') {
        ONAIR_LOGE(LOG_MEDIA_NAME_INVALID, TextOf(fileName));
        return -1;
    }
    return closeDevice(kMediaFileKind, fileName, nullptr);
}

bool VelkanLiveSDKImpl::PauseShareMediaFile() {
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    return engine && engine->pauseMediaFile();
}

bool VelkanLiveSDKImpl::ResumeShareMediaFile() {
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    return engine && engine->resumeMediaFile();
}

int VelkanLiveSDKImpl::GetMediaFileBitrate() {
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    return engine ? engine->getMediaFileBitrate() : kNoEngine;
}

bool VelkanLiveSDKImpl::SeekSharedMediaFile(int seconds) {
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    return engine && engine->seekMediaFile(seconds);
}

int VelkanLiveSDKImpl::GetMediaFileDuration() {
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    return engine ? ToInt(engine->getMediaFileDuration()) : kNoEngine;
}

int VelkanLiveSDKImpl::GetMediaFilePosition() {
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    return engine ? ToInt(engine->getMediaFilePosition()) : kNoEngine;
}

bool VelkanLiveSDKImpl::SetMediaFileVolume(float volume) {
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    return engine && engine->setMediaFileVolume(volume);
}

float VelkanLiveSDKImpl::GetMediaFileVolume() {
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    return engine ? engine->getMediaFileVolume() : static_cast<float>(kNoEngine);
}

}  // namespace NS_VelkanliveSdk
