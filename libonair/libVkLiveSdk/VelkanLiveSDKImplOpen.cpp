// The core-library engine's device open and close: the device slots, the two common routines every open and close
// goes through, their local-engine halves and, on the core road, the external capture of the core library.
#include <cstdlib>
#include <string>

#include "avcore/AvCore.h"
#include "libVkLiveSdk/VelkanLiveInternal.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "livecontrol/LiveControl.h"
#include "util/OnairLog.h"

// Opens and closes capture and playback devices, keeping one slot for each in m_vtSDInfoList under
// m_vtSDInfoListLock. The public calls turn their arguments into a kind word, an id and optional
// parameters, and most hand these to openDevice or closeDevice. These drive the local engine and,
// when the core road is active, the core library's external capture for kinds that publish. A slot
// is linked only after the needed halves have succeeded, and closing finds it again by the same id
// and kind. The lock covers the slot lookups and changes, not the engine calls between them.
#define LOG_OPEN_CAMERA_PREVIEW "open camera preview dId:'%s'"
#define LOG_CLOSE_CAMERA_PREVIEW "close camera preview dId:'%s'"
#define LOG_OPEN_CAMERA "open camera dId:'%s'"
#define LOG_CLOSE_CAMERA "close carema dId:'%s'"
#define LOG_OPEN_MIC "open mic dId:'%s'"
#define LOG_CLOSE_MIC "close mic dId:'%s'"
#define LOG_OPEN_SPEAKER "open speaker dId:'%s'"
#define LOG_CLOSE_SPEAKER "close speaker dId:'%s'"
#define LOG_OPEN_SPEAKER_NOT_INIT "open speaker SDK not init."
#define LOG_CLOSE_SPEAKER_NOT_INIT "close speaker SDK not init."
#define LOG_OPEN_SCREEN "open screen dId:'%s' rc(%d,%d,%d,%d) fps:%d"
#define LOG_OPEN_SCREEN_BAD_RECT "open screen fail[param error]."
#define LOG_CLOSE_SCREEN "close screen dId:'%s'"
#define LOG_OPEN_WINDOW_SHARE "open window share hWnd:%p fps:%d"
#define LOG_CLOSE_WINDOW_SHARE "close window share hWnd:%p"
#define LOG_OPEN_WINDOW "open window hWnd:%p flag:%d fps:%d"
#define LOG_CLOSE_WINDOW "close window hWnd:%p"
#define LOG_OPEN_ACCOMPANY "open system accompany"
#define LOG_CLOSE_ACCOMPANY "close system accompany"
#define LOG_OPEN_ACCOMPANY_NOT_INIT "open system accompany SDK not init."
#define LOG_CLOSE_ACCOMPANY_NOT_INIT "close system accompany SDK not init."
#define LOG_OPEN_NOT_INIT "open device SDK not init. T:%X dId:'%s'"
#define LOG_OPEN_PARAM "open device SDK param invalid. T:%X dId:'%s'"
#define LOG_OPEN_HANDLE "open window handle invalid. T:%X hWnd:%p"
#define LOG_OPEN_EMPTY_ID "open device id is invalid. T:%X dId:'%s/%s'"
#define LOG_OPEN_OPENED "open device fail [opened]. T:%X dId:'%s'"
#define LOG_OPEN_USING "open device fail [using]. T:%X dId:'%s'"
#define LOG_OPEN_EXIST "open device EXIST. T:%X dId:%u/'%s' data:0x%p"
#define LOG_OPEN "open device T:%X dId:%u/'%s'"
#define LOG_OPEN_OBS "open device %s obs:%d [avOpen] T:%X dId:%u"
#define LOG_OPEN_AVCORE "open device %s. [AVCore] T:%X dId:%u"
#define LOG_OPEN_AV "open device %s [av]. T:%X  dId:%u"
#define LOG_OPEN_PUSH_BACK "open device ==> m_vtSDInfoList push_back  T:%X  dId:%u"
#define LOG_OPEN_VIDEO_PARAM "open device set param video (%d,%d,%d,%ux%u) -> I420(%ux%u)"
#define LOG_OPEN_AUDIO_PARAM "open device set param audio (%d/%d/%d)->PCM(%d/%d/%u)"
#define LOG_OPEN_OBS_NULL "open device SDK.av param null invalid. T:%X"
#define LOG_CLOSE_NOT_INIT "close device not init. T:%X dId:'%s' data:0x%p"
#define LOG_CLOSE_PARAM "close device SDK param invalid. T:%X dId:'%s'"
#define LOG_CLOSE_HANDLE "close device handle invalid. T:%X dId:'%s' data:0x%p"
#define LOG_CLOSE_EMPTY_ID "close device id is invalid. T:%X dId:'%s'"
#define LOG_CLOSE_NOT_OPEN "close device failed [NOT open]. T:%X dId:'%s' data:0x%p"
#define LOG_CLOSE_USING "close device failed [using]. T:%X dId:'%s' data:0x%p"
#define LOG_CLOSE "close device T:%X dId:%u/'%s' data:0x%p"
#define LOG_CLOSE_OBS "close device %s obs:%d [avClose]. T:%X dId:%u data:0x%p"
#define LOG_CLOSE_AVCORE "close device %s [AVCore] T:%X dId:%u"
#define LOG_CLOSE_AV "close device %s [av]. T:%X/%X dId:%u data:0x%p"
#define LOG_CLOSE_DEL "delFromDevId T:%X dId:'%s'"
#define LOG_CLOSE_OBS_BEGIN "closeDeviceOBS T:%X dId:'%s'"
#define LOG_CLOSE_OBS_OVER "closeDeviceOBS over ret:%d"
#define LOG_CLOSE_OBS_NULL "close device SDK.av param null invalid. T:%X"

namespace NS_VelkanliveSdk {

namespace {

// The accompaniment has no client id to map; opening and closing must share this fixed id, or
// closing would not find the slot.
constexpr const char* kAccompanyId = "default";
constexpr const char* kSuccessText = "success";
constexpr const char* kFailedText = "failed";

// The kind words of the slots.
constexpr uint32_t kCameraPreview = 0x8;
constexpr uint32_t kCamera = 0x9;
constexpr uint32_t kMic = 0x3;
constexpr uint32_t kScreen = 0x11;
constexpr uint32_t kWindow = 0x21;
// The values the core library is given after a screen or window share ends.
constexpr int32_t kRcScreenClosed = 0x10000401;
constexpr int32_t kRcWindowClosed = 0x08000401;
// The bit rate handed to the core library when the local engine reports none worth the name (bits per second).
constexpr int kDefaultVideoBitrate = 440000;
constexpr int kMinReportedBitrate = 100;
// The audio the core library is given: 16 kHz mono 16-bit PCM.
constexpr int kCoreSampleRate = 16000;
constexpr int kCoreChannels = 1;
constexpr int kCoreBits = 16;

constexpr int kErrNotInit = 8000;
constexpr int kErrOpened = 9100;
constexpr int kErrNotOpen = 9101;
constexpr int kErrOpenFailed = 9102;
constexpr int kErrBadRect = 9103;
constexpr int kErrCloseFailed = 9104;
constexpr int kErrEmptyId = 9150;
constexpr int kErrOpenUsing = 9071;
constexpr int kErrCloseUsing = 9151;

const char* TextOf(const char* text) { return text != nullptr ? text : ""; }
const char* Outcome(bool ok) { return ok ? kSuccessText : kFailedText; }
// The number itself travels in the pointer's value. A callback given it must cast it back to a
// number and never dereference it.
void* UserValue(uint32_t numId) { return reinterpret_cast<void*>(static_cast<uintptr_t>(numId)); }
void* HandlePtr(WindowHandle handle) { return reinterpret_cast<void*>(handle); }
// Integer division drops the remainder: 1366 / 8 * 8 gives 1360, 1080 stays 1080, and anything
// from 1 to 7 becomes 0.
int RoundDown8(int value) { return value / 8 * 8; }

// How a window device's id was found: from the handle's number, or from the window record with that handle.
enum class WindowIdResult { kFound, kNoParam, kUnknownHandle };

WindowIdResult WindowDeviceId(sdkDeviceInfoMgr& devices, const VelkanLiveSDKImpl::DeviceParam* param, std::string* id) {
    if (param == nullptr) return WindowIdResult::kNoParam;
    // The handle's decimal text serves as the id, so handle 1234 becomes "1234" and needs no
    // window record. Open and close must choose the same mode, since the two modes can yield
    // different ids for one window.
    if (param->handleIsId == 1) {
        *id = std::to_string(param->window);
        return WindowIdResult::kFound;
    }
    std::shared_ptr<DeviceInfoEx> window =
        devices.findInKindByHandle(AV_DEVICE_WINDOW, static_cast<intptr_t>(param->window));
    if (window == nullptr) return WindowIdResult::kUnknownHandle;
    *id = window->identifier;
    return WindowIdResult::kFound;
}

// What the local engine reported of an opened device's formats.
struct LocalFormats {
    // The matching record below means something only when its flag is set. A flag left false makes
    // openDevice skip that format when it describes the device to the core library.
    bool hasVideo = false;
    LocalVideoInfo video;
    bool hasAudio = false;
    LocalAudioInfo audio;
};

// Copies the engine's record instead of keeping the pointer, so the formats do not depend on how
// long the engine keeps it. When the engine reports nothing, the formats stay untouched and the
// open still counts as successful.
void ReadVideo(LiveControl& engine, uint32_t kind, LocalFormats* formats) {
    const LocalVideoInfo* info = engine.getLocalVideoInfo(VelkanLiveInternal::PushTypeOf(kind));
    if (info == nullptr) return;
    formats->hasVideo = true;
    formats->video = *info;
}

void ReadAudio(LiveControl& engine, uint32_t kind, LocalFormats* formats) {
    const LocalAudioInfo* info = engine.getLocalAudioInfo(VelkanLiveInternal::PushTypeOf(kind));
    if (info == nullptr) return;
    formats->hasAudio = true;
    formats->audio = *info;
}

// Opens the device in the local engine by the first matching kind; the engine's code (0 success).
int OpenDeviceOBS(uint32_t kind, DeviceInfoEx* device, const VelkanLiveSDKImpl::DeviceParam* param,
                  LocalFormats* formats) {
    // The shared pointer is held to the end of the function, which keeps the engine alive through
    // all the calls below even if it is uninstalled meanwhile.
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    if (!engine) return -1;
    const char* id = device->identifier.c_str();
    void* user = UserValue(device->numId);
    using Impl = VelkanLiveSDKImpl;
    if ((kind & (Impl::kKindSpeaker | Impl::kKindAccompany)) != 0) {
        const int result = engine->openSpeaker(id);
        // An accompaniment without the speaker bit ends here with the engine's code: its format is
        // not read, and openDevice registers the callback if the kind counts as audio.
        if (result != 0 || (kind & Impl::kKindSpeaker) == 0) return result;
        engine->setAudioCallback(id, &Impl::onAudioData, user);
        ReadAudio(*engine, kind, formats);
        return 0;
    }
    if ((kind & (Impl::kKindMic | Impl::kKindCoreMic)) != 0) {
        const int result = engine->openMic(id);
        if (result != 0) return result;
        engine->setAudioCallback(id, &Impl::onAudioData, user);
        ReadAudio(*engine, kind, formats);
        return 0;
    }
    if ((kind & Impl::kKindCamera) != 0) {
        const int result = engine->openCamera(id);
        if (result == 0) ReadVideo(*engine, kind, formats);
        return result;
    }
    if ((kind & Impl::kKindScreen) != 0) {
        // Without parameters the rectangle goes to the engine as four zeros; openScreenShare
        // always supplies one.
        const int result = param != nullptr
                               ? engine->openScreen(id, param->left, param->top, param->right, param->bottom)
                               : engine->openScreen(id, 0, 0, 0, 0);
        if (result == 0) ReadVideo(*engine, kind, formats);
        return result;
    }
    if ((kind & Impl::kKindWindow) != 0) {
        // The handle to capture comes from the parameters, so a window cannot be opened without
        // them, unlike a screen or a media file.
        if (param == nullptr) {
            ONAIR_LOGE(LOG_OPEN_OBS_NULL, kind);
            return -1;
        }
        const int result = engine->openWindow(param->window, param->fps, param->flag);
        if (result == 0) ReadVideo(*engine, kind, formats);
        return result;
    }
    if ((kind & (Impl::kKindMediaVideo | Impl::kKindMediaAudio)) != 0) {
        const int result =
            engine->openMediaFile(id, param != nullptr && param->loop, param != nullptr ? param->status : nullptr,
                                  param != nullptr ? param->userData : nullptr);
        if (result != 0) return result;
        // What the file holds is known only after it is open, so both media bits are dropped and
        // put back one by one as a format is found. An audio-only file opened as video, audio and
        // publish ends with audio and publish. openDevice reads kindBits afterwards for the
        // callbacks and the core library, so no video is announced for such a file.
        device->kindBits &= ~(Impl::kKindMediaVideo | Impl::kKindMediaAudio);
        LocalFormats media;
        ReadAudio(*engine, Impl::kKindMediaAudio, &media);
        ReadVideo(*engine, Impl::kKindMediaVideo, &media);
        if (media.hasAudio) {
            device->kindBits |= Impl::kKindMediaAudio;
            engine->setAudioCallback(id, &Impl::onAudioData, user);
        }
        if (media.hasVideo) device->kindBits |= Impl::kKindMediaVideo;
        *formats = media;
        return 0;
    }
    // A kind with none of the bits above counts as a failure, which openDevice reports as 9102.
    return -1;
}

// Closes the device in the local engine by the first matching kind; 0 success, 1 for a kind it does not know.
int CloseDeviceOBS(uint32_t kind, const std::string& id, const VelkanLiveSDKImpl::DeviceParam* param) {
    // The engine's close calls take no id, so the id given here serves only the log line.
    ONAIR_LOGI(LOG_CLOSE_OBS_BEGIN, kind, id.c_str());
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    using Impl = VelkanLiveSDKImpl;
    int result = 1;
    if (!engine) {
        result = -1;
    } else if ((kind & (Impl::kKindSpeaker | Impl::kKindAccompany)) != 0) {
        result = engine->closeSpeaker();
    } else if ((kind & (Impl::kKindMic | Impl::kKindCoreMic)) != 0) {
        result = engine->closeMic();
    } else if ((kind & Impl::kKindCamera) != 0) {
        result = engine->closeCamera();
    } else if ((kind & Impl::kKindScreen) != 0) {
        result = engine->closeScreen();
    } else if ((kind & Impl::kKindWindow) != 0) {
        // The parameters must be present for a window although none of their fields is read here.
        if (param == nullptr) {
            ONAIR_LOGE(LOG_CLOSE_OBS_NULL, kind);
            result = -1;
        } else {
            result = engine->closeWindow();
        }
    } else if ((kind & (Impl::kKindMediaVideo | Impl::kKindMediaAudio)) != 0) {
        result = engine->closeMediaFile();
    }
    ONAIR_LOGI(LOG_CLOSE_OBS_OVER, result);
    return result;
}

// Clears the local engine's frame callbacks of a device by its kinds.
void ClearEngineCallbacks(uint32_t kind, const std::string& id) {
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    if (!engine) return;
    if (VelkanLiveInternal::isAudioKind(kind)) engine->setAudioCallback(id.c_str(), nullptr, nullptr);
    if (VelkanLiveInternal::isVideoKind(kind)) engine->setVideoCallback(id.c_str(), nullptr, nullptr);
    // The pretreatment callback is registered for cameras only, so it is cleared for them only.
    // This function has to mirror the registrations in openDevice.
    if ((kind & VelkanLiveSDKImpl::kKindCamera) != 0)
        engine->setVideoPretreatmentCallback(id.c_str(), nullptr, nullptr);
}

}  // namespace

// ---- Common routines.

int VelkanLiveSDKImpl::openDevice(uint32_t kind, const std::string& deviceId, const DeviceParam* param) {
    // The work runs in a fixed order: settle the id, look for a slot, open the local half, then
    // the core half, register the callbacks, link the slot and finally describe the formats. A
    // failure before the linking step adds no slot to the list.
    if (!m_initSdk.load()) {
        ONAIR_LOGE(LOG_OPEN_NOT_INIT, kind, deviceId.c_str());
        return kErrNotInit;
    }
    std::string id = deviceId;
    if ((kind & kKindWindow) != 0) {
        // The window calls pass an empty id and rely on this step to fill it in. An unknown handle
        // answers 8000 as an uninitialised SDK does, so only the log line tells the two apart.
        switch (WindowDeviceId(m_sdkDeviceInfoMgr, param, &id)) {
            case WindowIdResult::kNoParam:
                ONAIR_LOGE(LOG_OPEN_PARAM, kind, id.c_str());
                return -1;
            case WindowIdResult::kUnknownHandle:
                ONAIR_LOGE(LOG_OPEN_HANDLE, kind, HandlePtr(param->window));
                return kErrNotInit;
            case WindowIdResult::kFound:
                break;
        }
    }
    if (id.empty()) {
        ONAIR_LOGE(LOG_OPEN_EMPTY_ID, kind, deviceId.c_str(), id.c_str());
        return kErrEmptyId;
    }

    VelkanLiveInternal::Link link;
    std::shared_ptr<DeviceInfoEx> device;
    {
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        // The publish bit is masked out of the search, so opening a device for preview and opening
        // it for publishing look for the same slot and cannot hold the device twice.
        link = VelkanLiveInternal::findByDevId(m_vtSDInfoList, id, kind & ~kKindPublish);
        if (link != nullptr) {
            // An open device answers 9100 before the stream is looked at; 9071 is for a slot whose
            // device is not open but whose stream is in use.
            if (VelkanLiveInternal::isOpened(link->device.get())) {
                ONAIR_LOGE(LOG_OPEN_OPENED, kind, id.c_str());
                return kErrOpened;
            }
            if (VelkanLiveInternal::isUsed(link->stream.get())) {
                ONAIR_LOGE(LOG_OPEN_USING, kind, id.c_str());
                return kErrOpenUsing;
            }
            // Taking a share of the record lets it be used after the lock is released.
            device = link->device;
        }
    }
    if (device != nullptr) {
        ONAIR_LOGW(LOG_OPEN_EXIST, kind, device->numId, id.c_str(), static_cast<const void*>(param));
        // A reused record keeps its number and gains the new kind bits on top of those it had.
        device->kindBits |= kind;
    } else {
        // The new record is known only to this call until the slot is linked below, so a failed
        // open simply lets it go.
        device = std::make_shared<DeviceInfoEx>();
        VelkanLiveInternal::makeIds(device.get(), id);
        device->kindBits |= kind;
        if ((kind & kKindWindow) != 0 && param != nullptr) device->handle = static_cast<intptr_t>(param->window);
        ONAIR_LOGI(LOG_OPEN, kind, device->numId, id.c_str());
    }

    const bool core = coreRoadActive();
    // False only for a core microphone on the core road, which the core library takes without the
    // local engine. closeDevice applies the same rule, and the two must stay alike so that closing
    // undoes the half that was opened.
    const bool local = !((kind & kKindCoreMic) != 0 && core);
    LocalFormats formats;
    bool ok = true;
    if (local) {
        ok = OpenDeviceOBS(kind, device.get(), param, &formats) == 0;
        ONAIR_LOGI(LOG_OPEN_OBS, Outcome(ok), local ? 1 : 0, kind, device->numId);
    }
    // A kind that does not publish leaves the core library alone and stays successful. The call
    // passes kindBits rather than kind because opening a media file may have narrowed them.
    if (ok && core) {
        if ((kind & kKindPublish) != 0)
            ok = VKL::AVCORE::EnableExternalCapture(device->idText.c_str(), static_cast<int>(device->kindBits), 1) == 0;
        ONAIR_LOGI(LOG_OPEN_AVCORE, Outcome(ok), kind, device->numId);
    }
    if (ok && local) {
        receiveFrames();
        std::shared_ptr<LiveControl> engine = GetLiveControl();
        void* user = UserValue(device->numId);
        // Read after the local open for the same reason: an audio-only media file must not get a
        // video callback.
        const uint32_t kinds = device->kindBits;
        if (!engine) {
            ok = false;
        } else {
            // Each registration runs only while ok holds, so the first failure skips the rest and
            // leads to the rollback below.
            if (ok && VelkanLiveInternal::isAudioKind(kinds))
                ok = engine->setAudioCallback(id.c_str(), &onAudioData, user) == 0;
            if (ok && VelkanLiveInternal::isVideoKind(kinds))
                ok = engine->setVideoCallback(id.c_str(), &onVedioDataCb, user) == 0;
            if (ok && (kinds & kKindCamera) != 0)
                ok = engine->setVideoPretreatmentCallback(id.c_str(), &onVideoPreTreatmentCB, user) == 0;
        }
    }
    // Reached when any half or any registration failed, so the local device may be open with some
    // callbacks set. The union of kindBits and kind covers the bits a media file lost on opening
    // as well as those it kept.
    if (!ok) {
        if (local) {
            CloseDeviceOBS(kind, id, param);
            ClearEngineCallbacks(device->kindBits | kind, id);
        }
        ONAIR_LOGE(LOG_OPEN_AV, kFailedText, kind, device->numId);
        return kErrOpenFailed;
    }
    ONAIR_LOGI(LOG_OPEN_AV, kSuccessText, kind, device->numId);
    {
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        // An existing slot is reused with its device set anew; only a device without one gets a
        // new entry. Both steps share one lock, so no other holder of the lock sees a slot of this
        // call without its device.
        if (link == nullptr) {
            link = std::make_shared<StreamDeviceInfo>();
            link->owner = this;
            m_vtSDInfoList.push_back(link);
        }
        VelkanLiveInternal::setLinkDevice(link, device);
    }
    ONAIR_LOGI(LOG_OPEN_PUSH_BACK, kind, device->numId);

    // What follows only describes the formats to the core library. The device is already open and
    // linked, so a failure from here on is logged and the result stays 0.
    if (!core || (kind & kKindPublish) == 0) return 0;
    if (formats.hasVideo) {
        const LocalVideoInfo& v = formats.video;
        // The core library gets sizes that are multiples of 8, and a negative height loses its
        // sign first: 1366 by -768 becomes 1360 by 768.
        const int width = RoundDown8(v.width);
        const int height = RoundDown8(std::abs(v.height));
        // Whole frames per second, rounded down: 30000 over 1001 gives 29. A zero denominator
        // would divide by zero, so the numerator is then taken as the rate.
        const int fps = v.fpsDen != 0 ? v.fpsNum / v.fpsDen : v.fpsNum;
        // The comparison is in bits per second, after the multiplication: 800 kbps gives 800000,
        // while 0 or a negative report falls back to 440000.
        const int bitrate = v.kbps * 1000 > kMinReportedBitrate ? v.kbps * 1000 : kDefaultVideoBitrate;
        bool set = false;
        // With either side zero nothing is stored or sent, and set stays false so that the error
        // line is written.
        if (v.width != 0 && v.height != 0) {
            {
                // The slot is already in the shared list, so its fields need the lock again. The
                // stored size is the rounded one, equal to what the core library is told.
                std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
                link->videoWidth = width;
                link->videoHeight = height;
            }
            VKL::AVCORE::ExternalVideoParam video;
            video.width = width;
            video.height = height;
            video.fps = fps;
            video.bitrate = bitrate;
            set = VKL::AVCORE::SetExternalVideoParam(device->idText.c_str(), static_cast<int>(device->kindBits),
                                                     video) == 0;
        }
        if (set) {
            ONAIR_LOGI(LOG_OPEN_VIDEO_PARAM, v.width, v.height, fps, static_cast<unsigned>(width),
                       static_cast<unsigned>(height), static_cast<unsigned>(width), static_cast<unsigned>(height));
        } else {
            ONAIR_LOGE(LOG_OPEN_VIDEO_PARAM, v.width, v.height, fps, static_cast<unsigned>(width),
                       static_cast<unsigned>(height), static_cast<unsigned>(width), static_cast<unsigned>(height));
        }
    }
    if (formats.hasAudio) {
        VKL::AVCORE::ExternalAudioParam audio;
        // The announced format is fixed and does not follow the local engine: a device reporting
        // 48000 Hz is still announced as 16000 Hz mono, and its own figures appear only in the log
        // line.
        audio.sampleRate = kCoreSampleRate;
        audio.channels = kCoreChannels;
        audio.bits = kCoreBits;
        VKL::AVCORE::SetExternalAudioParam(device->idText.c_str(), static_cast<int>(device->kindBits), audio);
        ONAIR_LOGI(LOG_OPEN_AUDIO_PARAM, formats.audio.sampleRate, formats.audio.speakers, formats.audio.format,
                   kCoreSampleRate, kCoreChannels, static_cast<unsigned>(kCoreBits));
    }
    return 0;
}

// Mirrors openDevice: the id is settled the same way, the slot must hold an open device, and then
// the local half, the core half, the callbacks and the slot are taken down in that order. A
// failure in either half does not stop the remaining steps.
int VelkanLiveSDKImpl::closeDevice(uint32_t kind, const std::string& deviceId, const DeviceParam* param) {
    if (!m_initSdk.load()) {
        ONAIR_LOGE(LOG_CLOSE_NOT_INIT, kind, deviceId.c_str(), static_cast<const void*>(param));
        return kErrNotInit;
    }
    std::string id = deviceId;
    if ((kind & kKindWindow) != 0) {
        switch (WindowDeviceId(m_sdkDeviceInfoMgr, param, &id)) {
            case WindowIdResult::kNoParam:
                ONAIR_LOGE(LOG_CLOSE_PARAM, kind, id.c_str());
                return -1;
            case WindowIdResult::kUnknownHandle:
                ONAIR_LOGE(LOG_CLOSE_HANDLE, kind, id.c_str(), static_cast<const void*>(param));
                return kErrNotInit;
            case WindowIdResult::kFound:
                break;
        }
    }
    if (id.empty()) {
        ONAIR_LOGE(LOG_CLOSE_EMPTY_ID, kind, id.c_str());
        return kErrEmptyId;
    }
    std::shared_ptr<DeviceInfoEx> device;
    {
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        VelkanLiveInternal::Link link = VelkanLiveInternal::findByDevId(m_vtSDInfoList, id, kind & ~kKindPublish);
        // A slot without an open device counts as not open, just like a missing slot; both answer
        // 9101.
        if (link == nullptr || !VelkanLiveInternal::isOpened(link->device.get())) {
            ONAIR_LOGE(LOG_CLOSE_NOT_OPEN, kind, id.c_str(), static_cast<const void*>(param));
            return kErrNotOpen;
        }
        // A device whose stream is still in use is refused with 9151 and left as it was, so the
        // stream has to let go of it first.
        if (VelkanLiveInternal::isUsed(link->stream.get())) {
            ONAIR_LOGE(LOG_CLOSE_USING, kind, id.c_str(), static_cast<const void*>(param));
            return kErrCloseUsing;
        }
        // This share keeps the record alive after its slot is removed; the last state change below
        // still needs it.
        device = link->device;
    }
    // Set before either engine is touched, so whoever reads openState meanwhile sees that closing
    // is under way.
    device->openState.exchange(DeviceInfoEx::kClosing);
    ONAIR_LOGI(LOG_CLOSE, kind, device->numId, id.c_str(), static_cast<const void*>(param));

    const bool core = coreRoadActive();
    const bool local = !((kind & kKindCoreMic) != 0 && core);
    int result = 0;
    if (local) {
        result = CloseDeviceOBS(kind, id, param);
        ONAIR_LOGI(LOG_CLOSE_OBS, Outcome(result == 0), 1, kind, device->numId, static_cast<const void*>(param));
    }
    if (core && (kind & kKindPublish) != 0) {
        // The id text and kindBits come from the record, as they did when capture was enabled, and
        // the final 0 switches it off. For a media file the bits are those found at opening, not
        // the ones the caller passed.
        result = VKL::AVCORE::EnableExternalCapture(device->idText.c_str(), static_cast<int>(device->kindBits), 0);
        ONAIR_LOGI(LOG_CLOSE_AVCORE, Outcome(result == 0), kind, device->numId);
    }
    ONAIR_LOGI(LOG_CLOSE_AV, Outcome(result == 0), kind, device->kindBits, device->numId,
               static_cast<const void*>(param));
    if (local) {
        // The recorded bits name the callbacks that were registered, which may be more than this
        // call's kind when a record gathered several.
        ClearEngineCallbacks(device->kindBits, id);
    }
    {
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        // The slot goes by the record's number and goes even when an engine reported a failure, so
        // the device can be opened afresh. The result may be null if the slot has already left the
        // list.
        VelkanLiveInternal::Link removed = VelkanLiveInternal::removeLinkByUseId(&m_vtSDInfoList, device->numId);
        ONAIR_LOGI(LOG_CLOSE_DEL, kind, id.c_str());
        if (removed != nullptr) VelkanLiveInternal::resetLinkDevice(removed);
    }
    device->openState.exchange(DeviceInfoEx::kClosed);
    // Any non-zero engine code becomes 9104 for the caller; the local engine's own number is found
    // only in the log.
    return result != 0 ? kErrCloseFailed : 0;
}

// ---- Device slots.

namespace {

// The engine id of a client id through the client-id cache; false (after the log line) when it is not there.

}  // namespace

// Serves the devices that need no parameters, cameras and microphones. A client id missing from
// the cache answers 0 although nothing is opened or closed, so 0 alone does not prove that the
// device changed state.
int VelkanLiveSDKImpl::clientDeviceOp(const char* clientId, uint32_t kind, bool open) {
    if (clientId == nullptr) return -1;
    std::string id;
    if (!mapClientId(clientId, &id)) return 0;
    return open ? openDevice(kind, id, nullptr) : closeDevice(kind, id, nullptr);
}

// The view handle is not used; the preview differs from openCamera only in its kind word, 0x8
// against 0x9.
int VelkanLiveSDKImpl::openCameraPreview(const char* szCameraId, WindowHandle /*hView*/) {
    ONAIR_LOGI(LOG_OPEN_CAMERA_PREVIEW, TextOf(szCameraId));
    return clientDeviceOp(szCameraId, kCameraPreview, true);
}

int VelkanLiveSDKImpl::closeCameraPreview(const char* szCameraId) {
    ONAIR_LOGI(LOG_CLOSE_CAMERA_PREVIEW, TextOf(szCameraId));
    return clientDeviceOp(szCameraId, kCameraPreview, false);
}

int VelkanLiveSDKImpl::openCamera(const char* szCameraId, WindowHandle /*hView*/) {
    ONAIR_LOGI(LOG_OPEN_CAMERA, TextOf(szCameraId));
    return clientDeviceOp(szCameraId, kCamera, true);
}

int VelkanLiveSDKImpl::closeCamera(const char* szCameraId) {
    ONAIR_LOGI(LOG_CLOSE_CAMERA, TextOf(szCameraId));
    return clientDeviceOp(szCameraId, kCamera, false);
}

int VelkanLiveSDKImpl::openMic(const char* szMicId) {
    ONAIR_LOGI(LOG_OPEN_MIC, TextOf(szMicId));
    return clientDeviceOp(szMicId, kMic, true);
}

int VelkanLiveSDKImpl::closeMic(const char* szMicId) {
    ONAIR_LOGI(LOG_CLOSE_MIC, TextOf(szMicId));
    return clientDeviceOp(szMicId, kMic, false);
}

int VelkanLiveSDKImpl::openSpeaker(const char* szSpeakerId) {
    ONAIR_LOGI(LOG_OPEN_SPEAKER, TextOf(szSpeakerId));
    if (szSpeakerId == nullptr) return -1;
    std::string id;
    if (!mapClientId(szSpeakerId, &id)) return 0;
    if (!m_initSdk.load()) {
        ONAIR_LOGE(LOG_OPEN_SPEAKER_NOT_INIT);
        return kErrNotInit;
    }
    return -1;
}

int VelkanLiveSDKImpl::closeSpeaker(const char* szSpeakerId) {
    ONAIR_LOGI(LOG_CLOSE_SPEAKER, TextOf(szSpeakerId));
    if (szSpeakerId == nullptr) return -1;
    std::string id;
    if (!mapClientId(szSpeakerId, &id)) return 0;
    if (!m_initSdk.load()) {
        ONAIR_LOGE(LOG_CLOSE_SPEAKER_NOT_INIT);
        return kErrNotInit;
    }
    return -1;
}

int VelkanLiveSDKImpl::openScreenShare(const char* szScreenId, int left, int top, int right, int bottom, int fps) {
    ONAIR_LOGI(LOG_OPEN_SCREEN, TextOf(szScreenId), left, top, right, bottom, fps);
    // The rectangle is checked ahead of everything else, so a bad one answers 9103 even before the
    // SDK is initialised.
    if (!checkScreenRect(left, top, right, bottom)) {
        ONAIR_LOGE(LOG_OPEN_SCREEN_BAD_RECT);
        return kErrBadRect;
    }
    DeviceParam param;
    param.left = left;
    param.top = top;
    param.right = right;
    param.bottom = bottom;
    // A null screen id becomes empty text, which openDevice refuses with 9150 once the SDK is
    // initialised.
    return openDevice(kScreen, TextOf(szScreenId), &param);
}

int VelkanLiveSDKImpl::closeScreenShare(const char* szScreenId) {
    ONAIR_LOGI(LOG_CLOSE_SCREEN, TextOf(szScreenId));
    const int result = closeDevice(kScreen, TextOf(szScreenId), nullptr);
    // The core library is told after the close attempt and whatever its result, so the value is
    // sent even when no screen was open.
    VKL::AVCORE::setRcInfo(kRcScreenClosed);
    return result;
}

int VelkanLiveSDKImpl::openWindowShare(WindowHandle window, int fps) {
    ONAIR_LOGI(LOG_OPEN_WINDOW_SHARE, HandlePtr(window), fps);
    DeviceParam param;
    param.window = window;
    param.fps = fps;
    // The empty id is a placeholder that openDevice replaces using the handle in the parameters.
    return openDevice(kWindow, "", &param);
}

int VelkanLiveSDKImpl::closeWindowShare(WindowHandle window) {
    ONAIR_LOGI(LOG_CLOSE_WINDOW_SHARE, HandlePtr(window));
    DeviceParam param;
    param.window = window;
    // Closing needs the parameters as well: the handle in them is the only way to the device's id.
    const int result = closeDevice(kWindow, "", &param);
    VKL::AVCORE::setRcInfo(kRcWindowClosed);
    return result;
}

int VelkanLiveSDKImpl::openWindow(WindowHandle window, int flag, int fps) {
    ONAIR_LOGI(LOG_OPEN_WINDOW, HandlePtr(window), flag, fps);
    DeviceParam param;
    param.window = window;
    // Makes the handle's number the id, so a window absent from the device records can be opened
    // too.
    param.handleIsId = 1;
    param.flag = flag;
    return openDevice(kWindow, "", &param);
}

int VelkanLiveSDKImpl::closeWindow(WindowHandle window) {
    ONAIR_LOGI(LOG_CLOSE_WINDOW, HandlePtr(window));
    DeviceParam param;
    param.window = window;
    // Must match openWindow; otherwise the id would be taken from the window records and could
    // miss the slot opened under the handle's number.
    param.handleIsId = 1;
    const int result = closeDevice(kWindow, "", &param);
    VKL::AVCORE::setRcInfo(kRcWindowClosed);
    return result;
}

bool VelkanLiveSDKImpl::OpenAccompany() {
    ONAIR_LOGI(LOG_OPEN_ACCOMPANY);
    if (!m_initSdk.load()) {
        ONAIR_LOGE(LOG_OPEN_ACCOMPANY_NOT_INIT);
        return true;
    }
    // The code shrinks to a bool, so an accompaniment that is already open, 9100 from openDevice,
    // comes back as false.
    return openDevice(kKindAccompany, kAccompanyId, nullptr) == 0;
}

bool VelkanLiveSDKImpl::CloseAccompany() {
    ONAIR_LOGI(LOG_CLOSE_ACCOMPANY);
    if (!m_initSdk.load()) {
        ONAIR_LOGE(LOG_CLOSE_ACCOMPANY_NOT_INIT);
        return true;
    }
    // Likewise false when the accompaniment was not open, which closeDevice answers with 9101.
    return closeDevice(kKindAccompany, kAccompanyId, nullptr) == 0;
}

}  // namespace NS_VelkanliveSdk
