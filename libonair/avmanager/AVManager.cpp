// Opening and closing the engine's devices, the microphone and media-file controls and the frame-callback routing.
#include "avmanager/AVManager.h"

#include "avmanager/AVDevice.h"
#include "avmanager/avhandle/AVHandle.h"
#include "avmanager/avhandle/tAudioHandle.h"
#include "avmanager/avhandle/tMediaHandle.h"
#include "util/OnairLog.h"

// Turns requests to open, close and control capture devices into calls on two collaborators, the
// device factory devices_ and the raw-frame handle table handles_. An open goes profile, device
// record, handle, then table_, and a close takes the handle away before the device, because the
// handle borrows the record. table_ holds the devices whose open succeeded, and the callback
// setters look their target up there. mutex_ is not recursive, so public operations take it once
// and the helpers they call expect it to be held. Media controls skip it and work on a shared
// handle, while remote audio passes through audioRender_ when no microphone handle exists.
#define LOG_CONFIG_INIT "config init. fps camera:'%s' screen:'%s' window:'%s'"
#define LOG_UNINIT "AVManager::UnInit()"
#define LOG_UNINIT_OVER "AVManager::UnInit() over"
#define LOG_DESTROY "~AVManager()"
#define LOG_OPEN_START "start open device - %s"
#define LOG_OPEN_ALREADY "already open device - %s !!!"
#define LOG_OPEN_SUCCESS "open device - %s success"
#define LOG_OPEN_FAIL "open device - %s fail!!!"
#define LOG_MEDIA_AUDIO_FAIL "add media audio filter fail!!!"
#define LOG_CLOSE_START "start close device - %s"
#define LOG_CLOSE_FAIL "close device - %s fail!!!"
#define LOG_CLOSE_SUCCESS "close device - %s success"
// The four microphone texts reach the log as an argument of "%s" in micHandle. The other texts
// here are format strings themselves, so their placeholders must match the arguments at each use.
#define LOG_MIC_VOLUME_SET "set mic vol fail, mic did not open!"
#define LOG_MIC_VOLUME_GET "get mic vol fail, mic did not open!"
#define LOG_MIC_MUTE "mute mic fail, mic did not open!"
#define LOG_MIC_LOOPBACK "loop back mic fail, mic did not open!"
#define LOG_VIDEO_CB "set video callback - cb:%p, data:%p, id:%s"
#define LOG_PRETREATMENT_CB "set video pt callback - cb:%p, data:%p, id:%s"
#define LOG_AUDIO_CB "set audio callback - cb:%p, data:%p, id:%s"
#define LOG_PLAY_STATUS_CB "set play status callback - cb:%p, data:%p, id:%s"
#define LOG_RESET_RENDER "AVManager::resetAudioRender"
#define LOG_DEVICE_CHANGE_CB "set device change callback. - cb:%p, data:%p"

namespace avmanager {

namespace {

// Passed when the matched device's kind does not suit the setter, for example a microphone id
// given to setVideoCallback. The call still goes to the handle table, whose answer becomes the
// result.
constexpr int kCallbackNone = 0;
constexpr int kCallbackPlayStatus = 4;

// Microphone and speaker have no profile of their own and fall to the default, so they open with
// the camera profile.
int ProfileIndexOf(int kind) {
    switch (kind) {
        case kDeviceScreen:
            return ProfileStore::kScreen;
        case kDeviceWindow:
            return ProfileStore::kWindow;
        case kDeviceMedia:
            return ProfileStore::kMedia;
        default:
            return ProfileStore::kCamera;
    }
}

bool IsVideoKind(int kind) {
    return kind == kDeviceCamera || kind == kDeviceScreen || kind == kDeviceWindow || kind == kDeviceMedia;
}

// The log's %p expects a void*, and a function pointer does not convert to one without a cast.
void* AsPointer(obs_func::HandleCallback fn) { return reinterpret_cast<void*>(fn); }

}  // namespace

// Copies of both shared pointers stay in the members, so the factory and the handle table live at
// least as long as this manager.
AVManager::AVManager() : AVManager(AVDevice::Instance(), AVHandle::Instance()) {}

AVManager::AVManager(std::shared_ptr<IAVDevice> devices, std::shared_ptr<IAVHandle> handles)
    : devices_(std::move(devices)), handles_(std::move(handles)) {}

AVManager::~AVManager() {
    ONAIR_LOGI(LOG_DESTROY);
    // The handles' threads read the devices' core data, which goes with the table (at the process's end, while the
    // process's handle table lives on): they stop first.
    for (const auto& [kind, device] : table_) handles_->removeDevice(kind);
}

std::shared_ptr<AVManager> AVManager::Instance() {
    static const std::shared_ptr<AVManager> instance = std::make_shared<AVManager>();
    return instance;
}

// Stores the parameters just as updateConfig does, with a log line added, and the result is true
// whatever they hold. openDevice asks profiles_ for a profile on each new open.
bool AVManager::initConfig(const NS_VelkanliveSdk::AV_PARMS& params) {
    std::lock_guard<std::mutex> lock(mutex_);
    ONAIR_LOGI(LOG_CONFIG_INIT, params.camera.fps.c_str(), params.screen.fps.c_str(), params.window.fps.c_str());
    profiles_.setRoomParams(params);
    return true;
}

void AVManager::updateConfig(const NS_VelkanliveSdk::AV_PARMS& params) {
    std::lock_guard<std::mutex> lock(mutex_);
    profiles_.setRoomParams(params);
}

// The result is 0 for any mode; whether the store accepted it is not reported.
int AVManager::setConfigValue(int mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    profiles_.setDefinitionMode(mode);
    return 0;
}

// Takes no lock itself, since closeDevice locks for each kind and a second lock on the same thread
// would hang. Kinds that are not open only log a close failure, and their -1 is ignored.
void AVManager::UnInit() {
    ONAIR_LOGI(LOG_UNINIT);
    for (int kind : {kDeviceMicrophone, kDeviceSpeaker, kDeviceCamera, kDeviceWindow, kDeviceScreen}) closeDevice(kind);
    // Playback stops before the media device is closed, the same order as in closeMediaFile. The
    // watcher is stopped last, by devices_->UnInit().
    if (auto media = mediaHandle<tMediaHandle>(); media != nullptr) media->stopMedia();
    if (handles_->getHandle(kDeviceMedia) != nullptr) closeDevice(kDeviceMedia);
    devices_->UnInit();
    ONAIR_LOGI(LOG_UNINIT_OVER);
}

int AVManager::openDevice(int kind, intptr_t window, const std::string& deviceId, const int area[4], int fps,
                          int style) {
    std::lock_guard<std::mutex> lock(mutex_);
    const char* name = DeviceKindName(kind);
    ONAIR_LOGI(LOG_OPEN_START, name);
    // One device per kind: a second open returns 0 and keeps the first. With camera "a" open,
    // openCamera("b") reports success and "a" stays; switching needs a close first.
    if (table_.count(kind) != 0) {
        ONAIR_LOGI(LOG_OPEN_ALREADY, name);
        return 0;
    }
    // Remote audio goes to the microphone's handle from now on.
    if (kind == kDeviceMicrophone) audioRender_.reset();
    AVDeviceEntry request;
    request.kind = kind;
    request.identifier = deviceId;
    request.window = window;
    // Callers other than openScreen pass a null area, which leaves the crop values at zero.
    for (int i = 0; i < 4; ++i) request.screen[i] = area != nullptr ? area[i] : 0;
    request.windowValues[0] = fps;
    request.windowValues[1] = style;

    config_t* profile = profiles_.getProfile(ProfileIndexOf(kind));
    // A missing profile skips the factory and ends in the same failure path as a factory that
    // returned null.
    std::unique_ptr<AVDeviceEntry> made = profile != nullptr ? devices_->createDevice(request, profile) : nullptr;
    if (made == nullptr) {
        ONAIR_LOGE(LOG_OPEN_FAIL, name);
        return -1;
    }
    // Ownership becomes shared so that findDevice can hand the record out and a holder can keep it
    // after the table drops it.
    std::shared_ptr<AVDeviceEntry> device(std::move(made));
    // The handle table gets a raw pointer, so the record must stay alive until removeDevice. When
    // attaching fails, the device is released here and the record is deleted as the local pointer
    // goes out of scope.
    if (!handles_->addDevice(device.get())) {
        devices_->destroyDevice(device.get());
        ONAIR_LOGE(LOG_OPEN_FAIL, name);
        return -1;
    }
    // Recorded only after both steps succeeded, so a failed open leaves no entry and the kind can
    // be tried again.
    table_[kind] = device;
    // Registers the trampoline once per open, so setAudioCallback can later swap the function
    // without touching the handle. A refusal only warns, and the open still succeeds.
    if (kind == kDeviceMedia &&
        !handles_->addDeviceCallback(AVHandleCallback{kDeviceMedia, kCallbackAudio, &AVManager::MediaAudio, this}))
        ONAIR_LOGW(LOG_MEDIA_AUDIO_FAIL);
    ONAIR_LOGI(LOG_OPEN_SUCCESS, name);
    return 0;
}

int AVManager::closeDevice(int kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    return closeDeviceLocked(kind);
}

// The caller holds mutex_. Returns -1 when the kind is not open.
int AVManager::closeDeviceLocked(int kind) {
    const char* name = DeviceKindName(kind);
    ONAIR_LOGI(LOG_CLOSE_START, name);
    auto it = table_.find(kind);
    if (it == table_.end()) {
        ONAIR_LOGI(LOG_CLOSE_FAIL, name);
        return -1;
    }
    // The order matters: the handle's threads read the device's core data, so they must end before
    // destroyDevice releases it. The table entry goes last because it keeps the record alive
    // through both calls.
    handles_->removeDevice(kind);
    devices_->destroyDevice(it->second.get());
    table_.erase(it);
    ONAIR_LOGI(LOG_CLOSE_SUCCESS, name);
    return 0;
}

// A window is recorded with an empty identifier, which is why setVideoCallback needs its fallback
// to find one.
int AVManager::openWindow(intptr_t window, int fps, int style) {
    return openDevice(kDeviceWindow, window, std::string(), nullptr, fps, style);
}
int AVManager::closeWindow() { return closeDevice(kDeviceWindow); }
int AVManager::openCamera(const std::string& deviceId) { return openDevice(kDeviceCamera, 0, deviceId, nullptr, 0, 0); }
int AVManager::closeCamera() { return closeDevice(kDeviceCamera); }
int AVManager::openMic(const std::string& deviceId) {
    return openDevice(kDeviceMicrophone, 0, deviceId, nullptr, 0, 0);
}
int AVManager::closeMic() { return closeDevice(kDeviceMicrophone); }
int AVManager::openSpeaker(const std::string& deviceId) {
    return openDevice(kDeviceSpeaker, 0, deviceId, nullptr, 0, 0);
}
int AVManager::closeSpeaker() { return closeDevice(kDeviceSpeaker); }
int AVManager::openScreen(const std::string& deviceId, int left, int top, int right, int bottom) {
    // A local array is enough, as openDevice copies the four values into the request before it
    // returns.
    const int area[4] = {left, top, right, bottom};
    return openDevice(kDeviceScreen, 0, deviceId, area, 0, 0);
}
int AVManager::closeScreen() { return closeDevice(kDeviceScreen); }

int AVManager::getDeviceList(int kind, std::vector<NS_VelkanliveSdk::DeviceInfo>* list) {
    return devices_->enumDevices(kind, list);
}

int AVManager::getDeviceInfo(const std::string& deviceId, NS_VelkanliveSdk::DeviceInfo* info) {
    return devices_->findDevice(deviceId, info);
}

// The caller holds mutex_, which guards table_. A handle of another type also gives null, but
// without the warning.
template <typename Handle>
std::shared_ptr<Handle> AVManager::micHandle(const char* warning) {
    if (table_.count(kDeviceMicrophone) == 0) {
        ONAIR_LOGW("%s", warning);
        return nullptr;
    }
    return std::dynamic_pointer_cast<Handle>(handles_->getHandle(kDeviceMicrophone));
}

bool AVManager::setMicVolume(int volume) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto mic = micHandle<tAudioHandle>(LOG_MIC_VOLUME_SET);
    return mic != nullptr && mic->setMicVolume(volume);
}

// A result of 0 can mean a silent microphone or none open; only the log tells them apart.
int AVManager::getMicVolume() {
    std::lock_guard<std::mutex> lock(mutex_);
    auto mic = micHandle<tAudioHandle>(LOG_MIC_VOLUME_GET);
    return mic != nullptr ? mic->getMicVolume() : 0;
}

bool AVManager::muteMic(bool mute) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto mic = micHandle<tAudioHandle>(LOG_MIC_MUTE);
    return mic != nullptr && mic->muteMic(mute);
}

bool AVManager::loopbackMic(bool loopback) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto mic = micHandle<tAudioHandle>(LOG_MIC_LOOPBACK);
    return mic != nullptr && mic->loopbackMic(loopback);
}

// Null when there is no media handle or it has another type. The returned pointer keeps the handle
// alive during a control call even if another thread closes the device meanwhile, which is what
// lets the media controls run without mutex_.
template <typename Handle>
std::shared_ptr<Handle> AVManager::mediaHandle() {
    return std::dynamic_pointer_cast<Handle>(handles_->getHandle(kDeviceMedia));
}

// openDevice has released mutex_ by the time playMedia runs. If playback does not start, the
// device is closed again, so a failed call leaves no media device open.
int AVManager::openMediaFile(const std::string& path, bool loop, MediaStatusFn status, void* userData) {
    if (openDevice(kDeviceMedia, 0, path, nullptr, 0, 0) != 0) return -1;
    auto media = mediaHandle<tMediaHandle>();
    if (media != nullptr && media->playMedia(path, status, userData, loop)) return 0;
    closeDevice(kDeviceMedia);
    return -1;
}

// Returns 0 even when no media file was open, as the result of closeDevice is dropped.
int AVManager::closeMediaFile() {
    if (auto media = mediaHandle<tMediaHandle>(); media != nullptr) media->stopMedia();
    closeDevice(kDeviceMedia);
    return 0;
}

bool AVManager::seekMediaFile(int position) {
    auto media = mediaHandle<tMediaHandle>();
    return media != nullptr && media->seekMedia(position);
}

bool AVManager::pauseMediaFile() {
    auto media = mediaHandle<tMediaHandle>();
    return media != nullptr && media->pauseMedia();
}

bool AVManager::resumeMediaFile() {
    auto media = mediaHandle<tMediaHandle>();
    return media != nullptr && media->resumeMedia();
}

bool AVManager::setMediaFileVolume(float volume) {
    auto media = mediaHandle<tMediaHandle>();
    return media != nullptr && media->setMediaVolume(volume);
}

float AVManager::getMediaFileVolume() {
    auto media = mediaHandle<tMediaHandle>();
    return media != nullptr ? static_cast<float>(media->getMediaVolume()) : 0.0f;
}

int64_t AVManager::getMediaFileDuration() {
    auto media = mediaHandle<tMediaHandle>();
    return media != nullptr ? media->getMediaDuration() : 0;
}

int64_t AVManager::getMediaFilePosition() {
    auto media = mediaHandle<tMediaHandle>();
    return media != nullptr ? media->getMediaPosition() : 0;
}

int AVManager::getMediaFileBitrate() {
    auto media = mediaHandle<tMediaHandle>();
    return media != nullptr ? media->getMediaBitrate() : 0;
}

// The map is ordered by kind value, so the lowest kind wins when ids are equal. With microphone
// (1) and speaker (2) both opened as "default", the microphone is returned.
std::shared_ptr<AVDeviceEntry> AVManager::deviceById(const std::string& deviceId) const {
    for (const auto& [kind, device] : table_)
        if (device->identifier == deviceId) return device;
    return nullptr;
}

int AVManager::setVideoCallback(const std::string& deviceId, obs_func::HandleCallback fn, void* userData) {
    std::lock_guard<std::mutex> lock(mutex_);
    ONAIR_LOGI(LOG_VIDEO_CB, AsPointer(fn), userData, deviceId.c_str());
    std::shared_ptr<AVDeviceEntry> device = deviceById(deviceId);
    // An id that matches nothing means the window device, whose own identifier is empty. Without
    // an open window the call fails with -1.
    if (device == nullptr) {
        auto window = table_.find(kDeviceWindow);
        if (window == table_.end()) return -1;
        device = window->second;
    }
    const int type = IsVideoKind(device->kind) ? kCallbackVideoFrame : kCallbackNone;
    return handles_->addDeviceCallback(AVHandleCallback{device->kind, type, fn, userData}) ? 0 : -1;
}

int AVManager::setVideoPretreatmentCallback(const std::string& deviceId, obs_func::HandleCallback fn, void* userData) {
    std::lock_guard<std::mutex> lock(mutex_);
    ONAIR_LOGI(LOG_PRETREATMENT_CB, AsPointer(fn), userData, deviceId.c_str());
    std::shared_ptr<AVDeviceEntry> device = deviceById(deviceId);
    // Only a camera qualifies, and there is no fallback to the window here.
    if (device == nullptr || device->kind != kDeviceCamera) return -1;
    return handles_->addDeviceCallback(AVHandleCallback{kDeviceCamera, kCallbackVideoPretreatment, fn, userData}) ? 0
                                                                                                                  : -1;
}

int AVManager::setAudioCallback(const std::string& deviceId, obs_func::HandleCallback fn, void* userData) {
    std::lock_guard<std::mutex> lock(mutex_);
    ONAIR_LOGI(LOG_AUDIO_CB, AsPointer(fn), userData, deviceId.c_str());
    std::shared_ptr<AVDeviceEntry> device = deviceById(deviceId);
    if (device == nullptr) return -1;
    // Media audio is not registered with the handle again; only the function and user data that
    // MediaAudio reads are replaced. Both change under one lock, so a block never meets a new
    // function with old user data. They are kept when the file closes and serve the next one.
    if (device->kind == kDeviceMedia) {
        std::lock_guard<std::mutex> mediaLock(mediaAudioMutex_);
        mediaAudio_ = fn;
        mediaAudioUserData_ = userData;
        return 0;
    }
    const bool audio = device->kind == kDeviceMicrophone || device->kind == kDeviceSpeaker;
    const int type = audio ? kCallbackAudio : kCallbackNone;
    return handles_->addDeviceCallback(AVHandleCallback{device->kind, type, fn, userData}) ? 0 : -1;
}

// The id is only logged; the target is the media device, which must be open.
int AVManager::setPlayStatusCallback(const std::string& deviceId, obs_func::HandleCallback fn, void* userData) {
    std::lock_guard<std::mutex> lock(mutex_);
    ONAIR_LOGI(LOG_PLAY_STATUS_CB, AsPointer(fn), userData, deviceId.c_str());
    if (table_.count(kDeviceMedia) == 0) return -1;
    return handles_->addDeviceCallback(AVHandleCallback{kDeviceMedia, kCallbackPlayStatus, fn, userData}) ? 0 : -1;
}

// Leaves mutex_ alone, since nothing of this class is touched except the constant devices_
// pointer.
void AVManager::setDeviceChangeCallback(DeviceChangeCallback fn, void* userData) {
    ONAIR_LOGI(LOG_DEVICE_CHANGE_CB, reinterpret_cast<void*>(fn), userData);
    devices_->watchDeviceChange(fn, userData);
}

// Runs the callback with the media audio lock held, so once setAudioCallback returns, the previous
// function is no longer running. The callback itself must not set the media audio callback, as
// that would lock the same mutex twice. mutex_ stays out of this path because a close holds it
// while the handle is being removed.
void AVManager::MediaAudio(void* record, void* extra, void* self) {
    auto* manager = static_cast<AVManager*>(self);
    std::lock_guard<std::mutex> lock(manager->mediaAudioMutex_);
    if (manager->mediaAudio_ != nullptr) manager->mediaAudio_(record, extra, manager->mediaAudioUserData_);
}

void AVManager::renderAudio(const NS_VelkanliveSdk::AudioFrame& frame) {
    std::shared_ptr<AudioRender> render;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With a microphone handle present and no render left, render stays null and the frame is
        // not played here.
        if (audioRender_ == nullptr && handles_->getHandle(kDeviceMicrophone) == nullptr)
            audioRender_ = std::make_shared<AudioRender>();
        render = audioRender_;
    }
    // Plays outside mutex_ so that a slow render does not hold up opens and closes. The local copy
    // keeps the render alive if resetAudioRender runs meanwhile.
    if (render != nullptr) render->renderAudio(frame);
}

std::shared_ptr<AudioRender> AVManager::getAudioRender() {
    std::lock_guard<std::mutex> lock(mutex_);
    return audioRender_;
}

void AVManager::resetAudioRender() {
    // Declared outside the inner scope so that, if this was the last reference, the render is
    // destroyed after mutex_ is released.
    std::shared_ptr<AudioRender> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ONAIR_LOGI(LOG_RESET_RENDER);
        dropped = std::move(audioRender_);
    }
}

std::shared_ptr<AVDeviceEntry> AVManager::findDevice(int kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = table_.find(kind);
    return it != table_.end() ? it->second : nullptr;
}

std::shared_ptr<tHandle> AVManager::getHandle(int kind) { return handles_->getHandle(kind); }

}  // namespace avmanager
