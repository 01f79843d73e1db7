// The device, volume and media-file operations of the SDK object and its VKDeviceHandler: on the vendor road devices
// open through the room engine's door and the room engine's frames reach the client's kept callbacks, video converted
// to ARGB; on the core road every operation is the core-library engine's operation of the same number.
#include <cinttypes>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libVKLive/IAdaptQb.h"
#include "libVKLive/IVKLive.h"
#include "libVKLive_qb/impl/CVKLiveQb.h"
#include "libVkLiveSdk/ArgbConverter.h"
#include "util/OnairLog.h"

namespace NS_VelkanliveSdk {

namespace {

// These formats are printf-style, so each argument must match its conversion: PRIuPTR takes a
// pointer-sized unsigned integer and so fits a window handle on 32-bit and 64-bit builds alike, %p
// takes a void pointer and %f a double. That is why the log calls below cast callbacks and floats
// first.
#define LOG_GET_DEVICE_LIST "getDeviceList devicetype=%d"
#define LOG_GET_DEVICE_INFO "getDeviceInfo szDeviceId='%s'"
#define LOG_GET_DEVICE_STATE "getDeviceState szDeviceId='%s'"
#define LOG_OPEN_CAMERA_PREVIEW "openCameraPreview szCameraId='%s' hView=%" PRIuPTR
#define LOG_CLOSE_CAMERA_PREVIEW "closeCameraPreview szCameraId='%s'"
#define LOG_OPEN_CAMERA "openCamera szCameraId='%s' hView=%" PRIuPTR
#define LOG_CLOSE_CAMERA "closeCamera szCameraId='%s'"
#define LOG_OPEN_MIC "openMic szMicId='%s'"
#define LOG_CLOSE_MIC "closeMic szMicId='%s'"
#define LOG_OPEN_SPEAKER "openSpeaker szSpeakerId='%s'"
#define LOG_CLOSE_SPEAKER "closeSpeaker szSpeakerId='%s'"
#define LOG_OPEN_SCREEN_SHARE "openScreenShare szScreenId='%s' left=%d top=%d right=%d bottom=%d fps=%d"
#define LOG_CLOSE_SCREEN_SHARE "closeScreenShare szScreenId='%s'"
#define LOG_OPEN_WINDOW_SHARE "openWindowShare hWnd=%" PRIuPTR " fps=%d"
#define LOG_CLOSE_WINDOW_SHARE "closeWindowShare hWnd=%" PRIuPTR
#define LOG_OPEN_WINDOW "openWindow hWnd=%" PRIuPTR " flag=%d fps=%d"
#define LOG_CLOSE_WINDOW "closeWindow hWnd=%" PRIuPTR
#define LOG_GET_MIC_VOLUME "GetMicVolume szMicId='%s'"
#define LOG_SET_MIC_VOLUME "setMicVolume szMicId='%s' value=%d"
#define LOG_SET_MIC_MUTE "SetMicMute szMicId='%s' value=%d"
#define LOG_SET_SPEAKER_VOLUME "SetSpeakerVolume playerId='%s' value=%d"
#define LOG_GET_SPEAKER_VOLUME "GetSpeakerVolume playerId='%s'"
#define LOG_SET_SCREEN_CALLBACK "setScreenCallBack szDeviceId='%s' callback=%p"
#define LOG_SET_CAMERA_CALLBACK "setCameraCallBack szCameraId='%s' callback=%p"
#define LOG_SET_PRETREATMENT_CALLBACK "setCameraPreTreatmentCallBack szDeviceId='%s' callback=%p"
#define LOG_SET_WINDOW_CALLBACK "setWindowCallBack szWindowId='%s' callback=%p"
#define LOG_SET_DEVICE_CHANGE_CALLBACK "SetDeviceChangeCallback callback=%p"
#define LOG_SET_MEDIA_FILE_POSITION "SetMediaFilePosition position=%d"
#define LOG_SHARE_MEDIA_FILE "ShareMediaFile fileName='%s' value=%d"
#define LOG_CLOSE_MEDIA_FILE "CloseMediaFile fileName='%s'"
#define LOG_PAUSE_MEDIA_FILE "PauseShareMediaFile"
#define LOG_RESUME_MEDIA_FILE "ResumeShareMediaFile"
#define LOG_SEEK_MEDIA_FILE "SeekSharedMediaFile position=%d"
#define LOG_SET_MEDIA_FILE_VOLUME "SetMediaFileVolume volume=%f"
#define LOG_SET_MEDIA_VIDEO_CALLBACK "setMediaFileVideoFrameCallBack szFileName='%s' callback=%p"
#define LOG_SET_MEDIA_AUDIO_CALLBACK "SetMediaFileAudioFrameCallback fileName='%s' callback=%p"
#define LOG_SET_PULL_STREAM_VOLUME "SetPullStreamVolume volume=%f"
#define LOG_GET_PULL_STREAM_VOLUME "GetPullStreamVolume"
#define LOG_OPEN_ACCOMPANY "OpenAccompany"
#define LOG_CLOSE_ACCOMPANY "CloseAccompany"
#define LOG_DEVICE_OPEN "CVKLiveQb::onDeviceOpen type:%d,deviceId:'%s'"
#define LOG_DEVICE_CLOSE "CVKLiveQb::onDeviceClose type:%d,deviceId:'%s'"

// Device lists are read with room for this many entries, the SDK's documented size.
constexpr int kDeviceListRoom = 150;
// The fifth area value openWindowShare hands the door.
constexpr int kWindowShareAreaValue = 10;
// The device kinds a device list refresh lists, in its order: camera, microphone, speaker, window, screen.
constexpr int kRefreshKinds[] = {AV_DEVICE_CAMERA, AV_DEVICE_MICROPHONE, AV_DEVICE_SPEAKER, AV_DEVICE_WINDOW,
                                 AV_DEVICE_SCREEN};
// The source bit of an audio frame that comes from a media file.
constexpr int kAudioSourceMediaFile = 4;
// The text of a media play-status report.
constexpr char kMediaStatusText[] = "media";

// A null string passed to %s is undefined behaviour, so ids and file names go through here before
// they are logged. In the opening and closing calls the engines still receive the client's
// original pointer, null included.
const char* TextOf(const char* text) { return text != nullptr ? text : ""; }

// The %p conversion takes a void pointer, and a function pointer does not convert to one
// implicitly, hence the reinterpret_cast. The device-change and audio callbacks have other types
// and are cast where they are logged.
void* FunctionPtr(VideoFrameCallback callback) { return reinterpret_cast<void*>(callback); }

// The device kind a device-change report passes on: a known kind bit, else 0.
AVDeviceType ReportedKind(int kind) {
    // The match is on the whole value and not bit by bit: a report that combined the camera and
    // microphone bits would equal none of these cases and come out as AV_DEVICE_NONE.
    switch (kind) {
        case AV_DEVICE_MICROPHONE:
        case AV_DEVICE_SPEAKER:
        case AV_DEVICE_CAMERA:
        case AV_DEVICE_SCREEN:
        case AV_DEVICE_WINDOW:
        case AV_DEVICE_MEDIA:
            return static_cast<AVDeviceType>(kind);
        default:
            return AV_DEVICE_NONE;
    }
}

// The frame format a pre-treatment callback sees: YUY2, ARGB32 and ABGR as they are, anything else I420.
int PreprocessFormat(int format) {
    switch (format) {
        case VIDEO_FORMAT_YUY2:
        case VIDEO_FORMAT_ARGB32:
        case VIDEO_FORMAT_ABGR:
            return format;
        default:
            return VIDEO_FORMAT_I420;
    }
}

// The room engine's frame as the client's record, over the engine's own buffer.
VideoFrame Borrowed(const VKLIVE::EngineVideoFrame& frame, int format) {
    // The record is filled field by field but the pixels are not copied: data is the engine's own
    // pointer. A client that writes through it changes the engine's buffer, while changes to the
    // record's width, height or size stay in this copy and do not reach the engine's frame.
    VideoFrame out;
    out.format = format;
    out.width = frame.width;
    out.height = frame.height;
    out.sourceKind = FRAME_SOURCE_CAMERA;
    out.size = frame.length;
    out.data = frame.data;
    return out;
}

// A frame converted for the client: ARGB32 of the given kind, holding the converted pixels. A format the converter
// does not take leaves the record empty; false when the conversion failed (its line is logged) and the frame is to be
// dropped.
struct ArgbFrame {
    VideoFrame frame;
    // The converted pixels must live as long as the record, since frame.data points into this
    // vector. Copying an ArgbFrame would leave the copy's frame pointing at the first object's
    // pixels, so the callers build it on the stack and pass its frame by address.
    std::vector<uint8_t> pixels;

    // Format and source kind are set before the early return, so even the record of a format the
    // converter does not take tells the client where it came from. Size and data are read from the
    // vector only after the conversion, because the converter may resize it and so move its
    // buffer.
    bool convert(const VKLIVE::EngineVideoFrame& source, int sourceKind) {
        frame.format = VIDEO_FORMAT_ARGB32;
        frame.sourceKind = sourceKind;
        // True here means "deliver", not "converted": the callers go on to call the client with a
        // record that has no dimensions or pixels filled in from the source.
        if (!ArgbConverter::converts(source.format)) return true;
        if (!ArgbConverter::convert(source.format, source.width, source.height, source.length, source.data, pixels))
            return false;
        frame.width = source.width;
        frame.height = source.height;
        frame.size = static_cast<int32_t>(pixels.size());
        frame.data = pixels.data();
        return true;
    }
};

}  // namespace

// ---- Devices.

int CVKLiveQb::getDeviceList(int type, DeviceInfo* list, int* count) {
    // The type is an AV_DEVICE_* kind. On the vendor road the count is both input and output: it
    // carries the room on the way in and the number of entries on the way back.
    ONAIR_LOGI(LOG_GET_DEVICE_LIST, type);
    if (!vendorSelected()) return VelkanLiveSDKImpl::getDeviceList(type, list, count);
    // The caller's own count is not read on the vendor road but replaced by 150, so the list must
    // have room for 150 entries whatever count held on entry. A null count is passed on as it is.
    if (count != nullptr) *count = kDeviceListRoom;
    return door().getDeviceList(type, list, count);
}

int CVKLiveQb::getDeviceInfo(const char* deviceId, DeviceInfo* info) {
    ONAIR_LOGI(LOG_GET_DEVICE_INFO, TextOf(deviceId));
    if (!vendorSelected()) return VelkanLiveSDKImpl::getDeviceInfo(deviceId, info);
    return door().getDeviceInfo(deviceId, info);
}

int CVKLiveQb::getDeviceState(const char* deviceId) {
    ONAIR_LOGI(LOG_GET_DEVICE_STATE, TextOf(deviceId));
    if (!vendorSelected()) return VelkanLiveSDKImpl::getDeviceState(deviceId);
    // The vendor road has no state query here: the answer is 0 for whatever id is given, and the
    // door is not asked.
    return 0;
}

// A preview on the vendor road is an ordinary camera opening with view 0 and no callbacks, so
// neither hView nor the kept callbacks travel with it. Unlike openCamera it does not test
// joinLivePending.
int CVKLiveQb::openCameraPreview(const char* szCameraId, WindowHandle hView) {
    ONAIR_LOGI(LOG_OPEN_CAMERA_PREVIEW, TextOf(szCameraId), hView);
    if (vendorSelected()) return door().openCamera(szCameraId, 0, nullptr, nullptr, nullptr, nullptr);
    const int result = VelkanLiveSDKImpl::openCameraPreview(szCameraId, hView);
    // The kept callback has no camera id attached, so it is registered again for the camera just
    // opened. The base-class call is qualified on purpose: the override would keep the same
    // callback a second time and log it. The returned result is that of the opening alone.
    const KeptCallback<VideoFrameCallback> pre = kept(m_cameraPreTreatment);
    if (pre.callback != nullptr)
        VelkanLiveSDKImpl::setCameraPreTreatmentCallBack(szCameraId, pre.callback, pre.userData);
    return result;
}

int CVKLiveQb::closeCameraPreview(const char* szCameraId) {
    ONAIR_LOGI(LOG_CLOSE_CAMERA_PREVIEW, TextOf(szCameraId));
    if (!vendorSelected()) return VelkanLiveSDKImpl::closeCameraPreview(szCameraId);
    return door().closeCamera(szCameraId);
}

int CVKLiveQb::openCamera(const char* szCameraId, WindowHandle hView) {
    ONAIR_LOGI(LOG_OPEN_CAMERA, TextOf(szCameraId), hView);
    if (vendorSelected()) {
        // While joinLivePending holds, the request ends here with 0, the same value a client sees
        // for success, and the door is not called. The other camera, microphone, screen and window
        // operations that make this test behave the same way.
        if (joinLivePending("openCamera")) return 0;
        // The vendor door takes the callbacks as part of the opening, so they are fetched first.
        // On the core road the order is reversed: the camera is opened and its frame callback
        // registered afterwards.
        const KeptCallback<VideoFrameCallback> frame = kept(m_cameraFrame);
        const KeptCallback<VideoFrameCallback> pre = kept(m_cameraPreTreatment);
        return door().openCamera(szCameraId, hView, frame.callback, frame.userData, pre.callback, pre.userData);
    }
    const int result = VelkanLiveSDKImpl::openCamera(szCameraId, hView);
    const KeptCallback<VideoFrameCallback> frame = kept(m_cameraFrame);
    // With nothing kept, the registration is skipped, so opening a camera does not overwrite the
    // core-library engine's callback with null. The pre-treatment callback is not registered again
    // here, only in openCameraPreview.
    if (frame.callback != nullptr) VelkanLiveSDKImpl::setCameraCallBack(szCameraId, frame.callback, frame.userData);
    return result;
}

int CVKLiveQb::closeCamera(const char* szCameraId) {
    ONAIR_LOGI(LOG_CLOSE_CAMERA, TextOf(szCameraId));
    if (!vendorSelected()) return VelkanLiveSDKImpl::closeCamera(szCameraId);
    // A close that arrives while joinLivePending holds is answered with 0 and not queued, so the
    // door still has the camera open afterwards and the client has to close it again.
    if (joinLivePending("closeCamera")) return 0;
    return door().closeCamera(szCameraId);
}

int CVKLiveQb::openMic(const char* szMicId) {
    ONAIR_LOGI(LOG_OPEN_MIC, TextOf(szMicId));
    if (!vendorSelected()) return VelkanLiveSDKImpl::openMic(szMicId);
    if (joinLivePending("openMic")) return 0;
    return door().openMic(szMicId);
}

int CVKLiveQb::closeMic(const char* szMicId) {
    ONAIR_LOGI(LOG_CLOSE_MIC, TextOf(szMicId));
    if (!vendorSelected()) return VelkanLiveSDKImpl::closeMic(szMicId);
    if (joinLivePending("closeMic")) return 0;
    return door().closeMic(szMicId);
}

// Speakers differ from microphones on the vendor road: opening and closing them does not test
// joinLivePending, so these calls reach the door during a pending join as well.
int CVKLiveQb::openSpeaker(const char* szSpeakerId) {
    ONAIR_LOGI(LOG_OPEN_SPEAKER, TextOf(szSpeakerId));
    if (!vendorSelected()) return VelkanLiveSDKImpl::openSpeaker(szSpeakerId);
    return door().openSpeaker(szSpeakerId);
}

int CVKLiveQb::closeSpeaker(const char* szSpeakerId) {
    ONAIR_LOGI(LOG_CLOSE_SPEAKER, TextOf(szSpeakerId));
    if (!vendorSelected()) return VelkanLiveSDKImpl::closeSpeaker(szSpeakerId);
    return door().closeSpeaker(szSpeakerId);
}

int CVKLiveQb::openScreenShare(const char* szScreenId, int left, int top, int right, int bottom, int fps) {
    ONAIR_LOGI(LOG_OPEN_SCREEN_SHARE, TextOf(szScreenId), left, top, right, bottom, fps);
    if (!vendorSelected()) return VelkanLiveSDKImpl::openScreenShare(szScreenId, left, top, right, bottom, fps);
    if (joinLivePending("openScreenShare")) return 0;
    // The 0 in second place is where openCamera passes its view, so no window is given for a local
    // picture. The four edges and the frame rate follow in the client's order, unchanged.
    return door().openScreen(szScreenId, 0, left, top, right, bottom, fps);
}

int CVKLiveQb::closeScreenShare(const char* szScreenId) {
    ONAIR_LOGI(LOG_CLOSE_SCREEN_SHARE, TextOf(szScreenId));
    if (!vendorSelected()) return VelkanLiveSDKImpl::closeScreenShare(szScreenId);
    if (joinLivePending("closeScreenShare")) return 0;
    return door().closeScreen(szScreenId);
}

int CVKLiveQb::openWindowShare(WindowHandle window, int fps) {
    ONAIR_LOGI(LOG_OPEN_WINDOW_SHARE, window, fps);
    if (!vendorSelected()) return VelkanLiveSDKImpl::openWindowShare(window, fps);
    if (joinLivePending("openWindowShare")) return 0;
    return door().openWindow(window, 0, fps, kWindowShareAreaValue);
}

int CVKLiveQb::closeWindowShare(WindowHandle window) {
    ONAIR_LOGI(LOG_CLOSE_WINDOW_SHARE, window);
    if (!vendorSelected()) return VelkanLiveSDKImpl::closeWindowShare(window);
    if (joinLivePending("closeWindowShare")) return 0;
    return door().closeWindow(window);
}

// The door's third place is the vendor's window-capture method: the client's flag goes there, its frame rate into the
// area value.
int CVKLiveQb::openWindow(WindowHandle window, int flag, int fps) {
    ONAIR_LOGI(LOG_OPEN_WINDOW, window, flag, fps);
    if (!vendorSelected()) return VelkanLiveSDKImpl::openWindow(window, flag, fps);
    if (joinLivePending("openWindow")) return 0;
    // For example, openWindow(w, 1, 15) reaches the door as (w, 0, 1, 15): no view, 1 as the
    // capture method and 15 as the area value.
    return door().openWindow(window, 0, flag, fps);
}

int CVKLiveQb::closeWindow(WindowHandle window) {
    ONAIR_LOGI(LOG_CLOSE_WINDOW, window);
    if (!vendorSelected()) return VelkanLiveSDKImpl::closeWindow(window);
    if (joinLivePending("closeWindow")) return 0;
    return door().closeWindow(window);
}

// ---- Volumes.

int CVKLiveQb::GetMicVolume(const char* szMicId) {
    ONAIR_LOGI(LOG_GET_MIC_VOLUME, TextOf(szMicId));
    if (!vendorSelected()) return VelkanLiveSDKImpl::GetMicVolume(szMicId);
    // Volumes go to the room engine's live interface directly and not through the door that opens
    // and closes the devices. A value from the client is handed on without being clamped or
    // scaled.
    return liveApi().getMicVolume(szMicId);
}

void CVKLiveQb::setMicVolume(const char* szMicId, int value) {
    ONAIR_LOGI(LOG_SET_MIC_VOLUME, TextOf(szMicId), value);
    if (!vendorSelected()) {
        VelkanLiveSDKImpl::setMicVolume(szMicId, value);
        return;
    }
    liveApi().setMicVolume(szMicId, value);
}

void CVKLiveQb::SetMicMute(const char* szMicId, bool mute) {
    // The flag is written as 1 or 0 because the format takes %d.
    ONAIR_LOGI(LOG_SET_MIC_MUTE, TextOf(szMicId), mute ? 1 : 0);
    if (!vendorSelected()) {
        VelkanLiveSDKImpl::SetMicMute(szMicId, mute);
        return;
    }
    liveApi().muteMic(szMicId, mute);
}

void CVKLiveQb::SetSpeakerVolume(const char* playerId, int value) {
    ONAIR_LOGI(LOG_SET_SPEAKER_VOLUME, TextOf(playerId), value);
    if (!vendorSelected()) {
        VelkanLiveSDKImpl::SetSpeakerVolume(playerId, value);
        return;
    }
    liveApi().setSpeakerVolume(playerId, value);
}

int CVKLiveQb::GetSpeakerVolume(const char* playerId) {
    ONAIR_LOGI(LOG_GET_SPEAKER_VOLUME, TextOf(playerId));
    if (!vendorSelected()) return VelkanLiveSDKImpl::GetSpeakerVolume(playerId);
    return liveApi().getSpeakerVolume(playerId);
}

// ---- Frame callbacks: kept for whichever engine is current, and given to the core-library engine as well.

int CVKLiveQb::setScreenCallBack(const char* szDeviceId, VideoFrameCallback callback, void* userData) {
    ONAIR_LOGI(LOG_SET_SCREEN_CALLBACK, TextOf(szDeviceId), FunctionPtr(callback));
    // The slot holds one callback and its user data but no device id, so on the vendor road the
    // last callback set serves the frames of every screen. Keeping a null callback makes
    // onLocalVideo drop them.
    keep(m_screenFrame, callback, userData);
    const int result = VelkanLiveSDKImpl::setScreenCallBack(szDeviceId, callback, userData);
    // The core-library engine is told on both roads, but its result counts only on its own. On the
    // vendor road keeping the callback is all that is needed, so the answer is 0. The camera and
    // window setters below return the core-library engine's result on both roads.
    return vendorSelected() ? 0 : result;
}

int CVKLiveQb::setCameraCallBack(const char* szCameraId, VideoFrameCallback callback, void* userData) {
    ONAIR_LOGI(LOG_SET_CAMERA_CALLBACK, TextOf(szCameraId), FunctionPtr(callback));
    keep(m_cameraFrame, callback, userData);
    return VelkanLiveSDKImpl::setCameraCallBack(szCameraId, callback, userData);
}

int CVKLiveQb::setCameraPreTreatmentCallBack(const char* szDeviceId, VideoFrameCallback callback, void* userData) {
    ONAIR_LOGI(LOG_SET_PRETREATMENT_CALLBACK, TextOf(szDeviceId), FunctionPtr(callback));
    // Besides serving onVideoPreprocess, this slot is read again by openCamera and
    // openCameraPreview, so a callback may be set before the camera is opened.
    keep(m_cameraPreTreatment, callback, userData);
    return VelkanLiveSDKImpl::setCameraPreTreatmentCallBack(szDeviceId, callback, userData);
}

int CVKLiveQb::setWindowCallBack(const char* szWindowId, VideoFrameCallback callback, void* userData) {
    ONAIR_LOGI(LOG_SET_WINDOW_CALLBACK, TextOf(szWindowId), FunctionPtr(callback));
    keep(m_windowFrame, callback, userData);
    return VelkanLiveSDKImpl::setWindowCallBack(szWindowId, callback, userData);
}

// Kept only: the core-library engine receives it at room entry and at a change of road.
void CVKLiveQb::SetDeviceChangeCallback(DeviceChangeCallback callback, void* userData) {
    ONAIR_LOGI(LOG_SET_DEVICE_CHANGE_CALLBACK, reinterpret_cast<void*>(callback));
    keep(m_deviceChange, callback, userData);
}

// ---- Media files: on the vendor road the operations without a file name act on the shared file.

int CVKLiveQb::SetMediaFilePosition(const char* fileName, int position) {
    ONAIR_LOGI(LOG_SET_MEDIA_FILE_POSITION, position);
    if (!vendorSelected()) return VelkanLiveSDKImpl::SetMediaFilePosition(fileName, position);
    // On the vendor road fileName is not used; the position applies to the file ShareMediaFile
    // recorded. The engine's own result is returned, whereas SeekSharedMediaFile makes the same
    // engine call and turns it into a bool.
    return liveApi().seekMedia(mediaFile().c_str(), position);
}

int CVKLiveQb::ShareMediaFile(const char* fileName, bool loop, MediaFileStatusCallback callback, void* userData) {
    ONAIR_LOGI(LOG_SHARE_MEDIA_FILE, TextOf(fileName), loop ? 1 : 0);
    if (!vendorSelected()) return VelkanLiveSDKImpl::ShareMediaFile(fileName, loop, callback, userData);
    if (joinLivePending("ShareMediaFile")) return 0;
    // The name and the status callback are stored before the door opens the file, so that an event
    // raised during the opening already finds its callback in onMediaEvent, and the calls without
    // a file name already find their file.
    setMediaFile(TextOf(fileName));
    keep(m_mediaPlayStatus, callback, userData);
    door().openMedia(fileName, loop ? 1 : 0, callback, userData);
    // The vendor road answers 0 whatever the door did, so a client learns about playback through
    // the status callback and not from this value.
    return 0;
}

int CVKLiveQb::CloseMediaFile(const char* fileName) {
    ONAIR_LOGI(LOG_CLOSE_MEDIA_FILE, TextOf(fileName));
    if (!vendorSelected()) return VelkanLiveSDKImpl::CloseMediaFile(fileName);
    // The pending state is read straight from the counter here: a value above 0 leaves the file
    // open and its name recorded, and the client gets 0.
    if (m_bRequestingLianmainew.load() > 0) return 0;
    door().closeMedia(fileName);
    // The name is cleared after the close, for whatever fileName was given. Until the next
    // ShareMediaFile, pause, resume, seek and volume calls then pass the engine an empty name.
    setMediaFile(std::string());
    return 0;
}

bool CVKLiveQb::PauseShareMediaFile() {
    ONAIR_LOGI(LOG_PAUSE_MEDIA_FILE);
    if (!vendorSelected()) return VelkanLiveSDKImpl::PauseShareMediaFile();
    // The engine reports 0 for success while the client expects a bool, so the result is compared
    // and not cast: a cast would turn success into false. The name's c_str() is used within the
    // same full expression, so even a temporary string lives until the call returns.
    return liveApi().pauseMedia(mediaFile().c_str()) == 0;
}

bool CVKLiveQb::ResumeShareMediaFile() {
    ONAIR_LOGI(LOG_RESUME_MEDIA_FILE);
    if (!vendorSelected()) return VelkanLiveSDKImpl::ResumeShareMediaFile();
    return liveApi().resumeMedia(mediaFile().c_str()) == 0;
}

// The bitrate comes from the core-library engine on both roads, unlike duration and position,
// which ask the room engine on the vendor road.
int CVKLiveQb::GetMediaFileBitrate() { return VelkanLiveSDKImpl::GetMediaFileBitrate(); }

bool CVKLiveQb::SeekSharedMediaFile(int seconds) {
    ONAIR_LOGI(LOG_SEEK_MEDIA_FILE, seconds);
    if (!vendorSelected()) return VelkanLiveSDKImpl::SeekSharedMediaFile(seconds);
    return liveApi().seekMedia(mediaFile().c_str(), seconds) == 0;
}

int CVKLiveQb::GetMediaFileDuration() {
    if (!vendorSelected()) return VelkanLiveSDKImpl::GetMediaFileDuration();
    // The engine's value is narrowed to int and otherwise passed on as it is, an error value
    // included.
    return static_cast<int>(liveApi().getMediaDuration(mediaFile().c_str()));
}

int CVKLiveQb::GetMediaFilePosition() {
    if (!vendorSelected()) return VelkanLiveSDKImpl::GetMediaFilePosition();
    return static_cast<int>(liveApi().getMediaPosition(mediaFile().c_str()));
}

bool CVKLiveQb::SetMediaFileVolume(float volume) {
    ONAIR_LOGI(LOG_SET_MEDIA_FILE_VOLUME, static_cast<double>(volume));
    if (!vendorSelected()) return VelkanLiveSDKImpl::SetMediaFileVolume(volume);
    liveApi().setMediaVolume(mediaFile().c_str(), volume);
    // True says that the volume was handed over; the engine's answer, if it has one, is not
    // examined.
    return true;
}

float CVKLiveQb::GetMediaFileVolume() {
    if (!vendorSelected()) return VelkanLiveSDKImpl::GetMediaFileVolume();
    return liveApi().getMediaVolume(mediaFile().c_str());
}

int CVKLiveQb::setMediaFileVideoFrameCallBack(const char* szFileName, VideoFrameCallback callback, void* userData) {
    ONAIR_LOGI(LOG_SET_MEDIA_VIDEO_CALLBACK, TextOf(szFileName), FunctionPtr(callback));
    if (!vendorSelected()) return VelkanLiveSDKImpl::setMediaFileVideoFrameCallBack(szFileName, callback, userData);
    // This callback is kept on the vendor road only, unlike the camera, screen and window ones.
    // Two handlers read the slot: onLocalVideo delivers media frames as ARGB32, onMediaVideoFrame
    // in the engine's own format, so the client must go by the record's format field.
    keep(m_mediaFileVideoFrame, callback, userData);
    door().setMediaFileVideoFrameCallBack(szFileName, callback, userData);
    return 0;
}

int CVKLiveQb::SetMediaFileAudioFrameCallback(const char* fileName, AudioFrameCallback callback, void* userData) {
    ONAIR_LOGI(LOG_SET_MEDIA_AUDIO_CALLBACK, TextOf(fileName), reinterpret_cast<void*>(callback));
    if (!vendorSelected()) return VelkanLiveSDKImpl::SetMediaFileAudioFrameCallback(fileName, callback, userData);
    // Nothing is registered with the door: onMediaAudioFrame looks the callback up for each frame,
    // so a replacement takes effect from the next frame on.
    keep(m_mediaFileAudioFrame, callback, userData);
    return 0;
}

int CVKLiveQb::SetMediaFilePlayStatusCallback(const char* fileName, MediaFilePlayStatusCallback callback,
                                              void* userData) {
    return VelkanLiveSDKImpl::SetMediaFilePlayStatusCallback(fileName, callback, userData);
}

// ---- Pulled-stream volume and the accompaniment.

std::string CVKLiveQb::firstSpeaker() {
    std::vector<DeviceInfo> speakers(kDeviceListRoom);
    int count = kDeviceListRoom;
    if (door().getDeviceList(AV_DEVICE_SPEAKER, speakers.data(), &count) != 0) return {};
    if (count <= 0 || count > kDeviceListRoom) return {};
    const DeviceInfo& first = speakers.front();
    // The id is a fixed-size array, so the length search stops at its end: an id that fills the
    // array without a terminator is copied whole and nothing beyond it is read.
    return std::string(first.id, strnlen(first.id, sizeof first.id));
}

bool CVKLiveQb::SetPullStreamVolume(float volume) {
    ONAIR_LOGI(LOG_SET_PULL_STREAM_VOLUME, static_cast<double>(volume));
    if (!vendorSelected()) return VelkanLiveSDKImpl::SetPullStreamVolume(volume);
    const std::string speaker = firstSpeaker();
    if (speaker.empty()) return false;
    // This sets the volume of the speaker itself, so everything played on it is affected. The cast
    // drops the fraction: 75.9 is set as 75, and 0.5 as 0.
    liveApi().setSpeakerVolume(speaker.c_str(), static_cast<int>(volume));
    return true;
}

float CVKLiveQb::GetPullStreamVolume() {
    ONAIR_LOGI(LOG_GET_PULL_STREAM_VOLUME);
    if (!vendorSelected()) return VelkanLiveSDKImpl::GetPullStreamVolume();
    const std::string speaker = firstSpeaker();
    // Without a speaker the getter falls back to the core-library engine's value, while the setter
    // above returns false and changes nothing.
    if (speaker.empty()) return VelkanLiveSDKImpl::GetPullStreamVolume();
    return static_cast<float>(liveApi().getSpeakerVolume(speaker.c_str()));
}

bool CVKLiveQb::OpenAccompany() {
    ONAIR_LOGI(LOG_OPEN_ACCOMPANY);
    if (!vendorSelected()) return VelkanLiveSDKImpl::OpenAccompany();
    // The operation is started with a null argument, and true is returned without looking at the
    // engine's result.
    liveApi().openSysAccompany(nullptr);
    return true;
}

bool CVKLiveQb::CloseAccompany() {
    ONAIR_LOGI(LOG_CLOSE_ACCOMPANY);
    if (!vendorSelected()) return VelkanLiveSDKImpl::CloseAccompany();
    liveApi().closeSysAccompany();
    return true;
}

// The lists are read and thrown away; what matters is that the current engine is asked once for
// each kind. Going through getDeviceList picks the road and logs the request.
void CVKLiveQb::refreshDeviceLists() {
    std::vector<DeviceInfo> entries;
    for (const int kind : kRefreshKinds) {
        // Entries and count are reset on each round: the call may have overwritten both, and a
        // count left at 3 by the cameras would otherwise be the room offered to the core-library
        // engine for the microphones.
        entries.assign(kDeviceListRoom, DeviceInfo());
        int count = kDeviceListRoom;
        getDeviceList(kind, entries.data(), &count);
    }
}

// ---- VKDeviceHandler.

void CVKLiveQb::onDeviceChange(const char* deviceId, int kind, int state) {
    // The core-library engine is given this same callback for its own reports, so a report from
    // the room engine is dropped while that road is selected.
    if (!vendorSelected()) return;
    const KeptCallback<DeviceChangeCallback> change = kept(m_deviceChange);
    if (change.callback == nullptr) return;
    // The client gets a bool in place of the state: 1 and 3 become true, and another value, such
    // as 0 or 2, becomes false.
    change.callback(deviceId, ReportedKind(kind), state == 1 || state == 3, change.userData);
}

void CVKLiveQb::onDeviceOpen(int kind, const char* deviceId, int /*code*/) {
    ONAIR_LOGI(LOG_DEVICE_OPEN, kind, TextOf(deviceId));
}

void CVKLiveQb::onDeviceClose(int kind, const char* deviceId, int /*code*/) {
    ONAIR_LOGI(LOG_DEVICE_CLOSE, kind, TextOf(deviceId));
}

void CVKLiveQb::onVideoPreprocess(int kind, const char* /*deviceId*/, VKLIVE::EngineVideoFrame* frame) {
    if (kind != AV_DEVICE_CAMERA || frame == nullptr) return;
    const KeptCallback<VideoFrameCallback> pre = kept(m_cameraPreTreatment);
    if (pre.callback == nullptr) return;
    // The callback works on the engine's buffer itself and before it returns: changes to the
    // pixels are made in place, and the record is a local that ends with this method, so the
    // client must not keep its address.
    VideoFrame out = Borrowed(*frame, PreprocessFormat(frame->format));
    pre.callback(&out, nullptr, pre.userData);
}

void CVKLiveQb::onLocalVideo(int kind, const char* /*deviceId*/, VKLIVE::EngineVideoFrame* frame) {
    if (frame == nullptr) return;
    // The callback and its user data are copied into a local, so the null test and the later call
    // use the same pair even if the client sets another one in between.
    KeptCallback<VideoFrameCallback> target;
    int sourceKind = FRAME_SOURCE_OTHER;
    switch (kind) {
        case AV_DEVICE_CAMERA:
            target = kept(m_cameraFrame);
            sourceKind = FRAME_SOURCE_CAMERA;
            break;
        case AV_DEVICE_SCREEN:
            target = kept(m_screenFrame);
            sourceKind = FRAME_SOURCE_SCREEN;
            break;
        case AV_DEVICE_WINDOW:
            target = kept(m_windowFrame);
            sourceKind = FRAME_SOURCE_WINDOW;
            break;
        case AV_DEVICE_MEDIA:
            target = kept(m_mediaFileVideoFrame);
            sourceKind = FRAME_SOURCE_MEDIA;
            break;
        default:
            // Kinds that have no picture, such as a microphone, have no slot and end here.
            return;
    }
    // The test comes before the conversion so that no pixels are converted when nobody listens.
    // The converted frame lives on this stack, and the client must copy what it wants to keep
    // beyond the callback.
    if (target.callback == nullptr) return;
    ArgbFrame argb;
    if (!argb.convert(*frame, sourceKind)) return;
    target.callback(&argb.frame, nullptr, target.userData);
}

// Local and remote audio frames are not passed to the client; the audio that does reach it is that
// of media files, through onMediaAudioFrame.
void CVKLiveQb::onLocalAudio(int /*kind*/, const char* /*deviceId*/, VKLIVE::EngineAudioFrame* /*frame*/) {}

void CVKLiveQb::onRemoteVideo(const char* userId, int streamKind, const char* streamId,
                              VKLIVE::EngineVideoFrame* frame) {
    if (frame == nullptr) return;
    std::shared_ptr<cbBLock> entry;
    {
        // The lock covers the lookup alone. The copied shared pointer keeps the entry alive if it
        // is removed from the map meanwhile, and calling the client without the lock lets its
        // callback use methods that take the same lock without a deadlock.
        std::lock_guard<std::mutex> lock(m_lock);
        // A null stream id is looked up as empty text, since building a string key from a null
        // pointer is undefined. The callback below still receives the original pointer.
        const auto it = m_mapPlayVideoCallback.find(TextOf(streamId));
        if (it != m_mapPlayVideoCallback.end()) entry = it->second;
    }
    if (!entry || entry->callback == nullptr) return;
    ArgbFrame argb;
    // The stream kind serves as the source kind when it lies between FRAME_SOURCE_CAMERA and
    // FRAME_SOURCE_WINDOW, both included; anything outside that range is reported as 0.
    const int sourceKind = streamKind >= FRAME_SOURCE_CAMERA && streamKind <= FRAME_SOURCE_WINDOW ? streamKind : 0;
    if (!argb.convert(*frame, sourceKind)) return;
    entry->callback(userId, streamId, &argb.frame, entry->userData);
}

void CVKLiveQb::onRemoteAudio(const char* /*userId*/, int /*streamKind*/, const char* /*streamId*/,
                              VKLIVE::EngineAudioFrame* /*frame*/) {}

void CVKLiveQb::onMediaVideoFrame(VKLIVE::EngineVideoFrame* frame, int /*value*/) {
    if (frame == nullptr || !vendorSelected()) return;
    const KeptCallback<VideoFrameCallback> target = kept(m_mediaFileVideoFrame);
    if (target.callback == nullptr) return;
    // No conversion here: the client gets the engine's buffer in the engine's format, valid for
    // the length of the call.
    VideoFrame out = Borrowed(*frame, frame->format);
    target.callback(&out, nullptr, target.userData);
}

// The engine's audio frame carries the vendor's sample rate, channels, format and length in its first four words.
void CVKLiveQb::onMediaAudioFrame(VKLIVE::EngineAudioFrame* frame, int /*value*/) {
    if (frame == nullptr || !vendorSelected()) return;
    const KeptCallback<AudioFrameCallback> target = kept(m_mediaFileAudioFrame);
    if (target.callback == nullptr) return;
    AudioFrame out;
    out.sampleRate = frame->third;
    out.channels = frame->fourth;
    out.format = frame->first;
    out.sourceKind = kAudioSourceMediaFile;
    out.size = frame->second;
    // The samples stay in the engine's buffer and are lent to the client for this call only, so a
    // callback that queues audio has to copy size bytes first.
    out.data = frame->data;
    target.callback(&out, nullptr, target.userData);
}

void CVKLiveQb::onMediaEvent(int code) {
    if (!vendorSelected()) return;
    // The callback is the one ShareMediaFile kept, and the code is passed on untranslated.
    // CloseMediaFile does not clear the slot, so an event that arrives after the close still
    // reaches the client.
    const KeptCallback<MediaFilePlayStatusCallback> status = kept(m_mediaPlayStatus);
    if (status.callback == nullptr) return;
    status.callback(code, kMediaStatusText, status.userData);
}

}  // namespace NS_VelkanliveSdk
