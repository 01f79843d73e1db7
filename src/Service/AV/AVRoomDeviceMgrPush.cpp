// The room device manager's pushes: starting and stopping the camera stream (camera and microphone together) and the
// second stream (screen, window or media file), and pausing or resuming part of the camera stream.
#include <cstring>
#include <utility>

#include "Service/AV/AVRoomDeviceMgr.h"
#include "Service/AV/AVService.h"
#include "Util/Log.h"

namespace {

// Turns the selected devices or share source into an SDK push and keeps the id the SDK gives it,
// one per kind of stream, for the later stop, pause or resume. The starts and stops go through
// StartPush and StopPush, whose answers hop back to the AV thread before they change any state.
// m_bStartCameraPush tracks the camera stream, while screen, window and media share
// m_bStartSecondPush. The camera and screen stops and HandleCameraStream also consult the
// service's push state, so a push counts as running when either side says so.
constexpr char kTag[] = "AVRoomDeviceMgr";
constexpr char kLogCameraNoSource[] = "AVRoomDeviceMgr Start Push NOT select camera:%s or mic:%s!";
constexpr char kLogScreenNoSource[] = "AVRoomDeviceMgr Start push screen NOT select screen!";
constexpr char kLogScreenStart[] = "AVRoomDeviceMgr Start push screen Stream!";
constexpr char kLogScreenStarted[] = "AVRoomDeviceMgr Start push screen code: %d !";
constexpr char kLogWindowNoSource[] = "AVRoomDeviceMgr Start push windows NOT select window!";
constexpr char kLogWindowStart[] = "AVRoomDeviceMgr Start push window Stream!";
constexpr char kLogWindowStarted[] = "AVRoomDeviceMgr Start push windows code:%d!";
constexpr char kLogMediaNoSource[] = "Start push Media file is not open";
constexpr char kLogMediaStart[] = "AVRoomDeviceMgr Start push media Stream!";
constexpr char kLogMediaStarted[] = "AVRoomDeviceMgr end Start push Media code:%d!";
constexpr char kLogCameraStop[] =
    "AVRoomDeviceMgr::StopPushCameraStream:m_bStartCameraPush: %d,m_pAVService->m_camPushState=%d ,"
    "m_CameraStreamKeyId: '%s'";
constexpr char kLogCameraStopped[] = "AVRoomDeviceMgr Stop Push Camera code:%d!";
constexpr char kLogScreenNotPush[] = "AVRoomDeviceMgr Stop push screen stream is not push!";
constexpr char kLogScreenStopNoId[] = "AVRoomDeviceMgr Stop push screen stream screenId is empty!";
constexpr char kLogScreenStop[] = "AVRoomDeviceMgr Stop push screen Stream!";
constexpr char kLogScreenStopped[] = "AVRoomDeviceMgr Stop push screen code:%d!";
constexpr char kLogWindowStopNoId[] = "AVRoomDeviceMgr Stop push window stream windowId is empty!";
constexpr char kLogWindowStop[] = "AVRoomDeviceMgr Stop push window Stream!";
constexpr char kLogWindowStopped[] = "AVRoomDeviceMgr Stop push window code:%d!";
constexpr char kLogMediaStopNoId[] = "AVRoomDeviceMgr Stop push Media filename is empty!";
constexpr char kLogMediaStop[] = "AVRoomDeviceMgr Stop push media Stream!";
constexpr char kLogMediaStopped[] = "AVRoomDeviceMgr Stop push Media code:%d!";
constexpr char kLogHandle[] = "HandleCameraStream. %s %s";
constexpr char kLogHandled[] = "OnHandleCameraStream. ec:%d/'%s'";

constexpr char kTextCameraNoSource[] = "not select device(Camera/Mic)";
constexpr char kTextScreenNoSource[] = "NOT select screen share";
constexpr char kTextWindowNoSource[] = "not select window share";
constexpr char kTextMediaNoSource[] = "mediafile is not open";
constexpr char kTextCameraNotPush[] = "camera stream is not push";
constexpr char kTextCameraNoKey[] = "push camera stream m_cameraStreamKeyId is empty";
constexpr char kTextScreenNotPush[] = "screen stream is not push";
constexpr char kTextScreenNoId[] = "push screen stream screenId is empty";
constexpr char kTextWindowNoId[] = "push window stream windowId is empty";
constexpr char kTextMediaNoId[] = "push media stream filename is empty";
constexpr char kTextCameraStopped[] = "stop push camera stream";
constexpr char kTextScreenStopped[] = "stop push screen stream";
constexpr char kTextWindowStopped[] = "stop push window stream";
constexpr char kTextMediaStopped[] = "stop push media stream";
constexpr char kTextHandled[] = "handle finished.";
constexpr char kTextNoSdk[] = "sdk context not created";

constexpr int kStreamDisconnected = NS_VelkanliveSdk::SdkCode::kStreamDisconnected;
constexpr int kStreamInvalid = NS_VelkanliveSdk::SdkCode::kStreamInvalid;
constexpr size_t kStreamIdSize = 1024;

void Answer(const ResultCallback& done, int code, const std::string& text) {
    if (done) done(code, text);
}

// An id as the SDK's texts carry it: up to its first NUL (ids from the service end with one).
std::string CText(const std::string& id) { return std::string(id.c_str()); }

// Names the media number for the log: 0 is both, 1 is audio and any other value reads as video.
// The number itself goes to the SDK unchanged.
const char* MediaLabel(int media) {
    if (media == 0) return "audio&video";
    if (media == 1) return "audio";
    return "video";
}

}  // namespace

// Starts a push of source and stores its id in streamId. The result arrives later through settle,
// which HopToAv brings to the AV thread, so the callers may change members in it. Without a
// context settle runs at once, inside this call, and streamId keeps its old value.
void AVRoomDeviceMgr::StartPush(const std::string& source, std::string& streamId,
                                std::function<void(int, std::string)> settle) {
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    if (sdk == nullptr) {
        settle(-1, kTextNoSdk);
        return;
    }
    // The SDK writes the new push's id before it returns; the buffer is read up to its first NUL, never past it.
    char buffer[kStreamIdSize] = {};
    sdk->startPushStream(source.c_str(), static_cast<int>(source.size()), buffer, HopToAv(std::move(settle)));
    // Overwrites the id of an earlier push, also when the SDK wrote nothing and the result is
    // empty; the stops then refuse with a "no id" answer. The bound matters if the buffer holds no
    // NUL: at most 1024 characters are taken.
    streamId.assign(buffer, strnlen(buffer, sizeof buffer));
}

// Takes the id that StartPush stored. The id is not cleared here, so it stays available after a
// failed stop and the stop can be tried again.
void AVRoomDeviceMgr::StopPush(const std::string& streamId, std::function<void(int, std::string)> settle) {
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    if (sdk == nullptr) {
        settle(-1, kTextNoSdk);
        return;
    }
    sdk->stopPushStream(streamId.c_str(), HopToAv(std::move(settle)));
}

// Sets the three share sources directly, without opening a share. The starts test these same
// members, so an empty string makes the matching start answer -1.
void AVRoomDeviceMgr::SetShareSourcesForTesting(std::string screenId, std::string windowId, std::string mediaFile) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    m_screenId = std::move(screenId);
    m_windowId = std::move(windowId);
    m_mediaFile = std::move(mediaFile);
}

// ----- starts

void AVRoomDeviceMgr::StartPushCameraStream(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    const std::string camera = CText(m_cameraId);
    const std::string mic = CText(m_micId);
    if (camera.empty() && mic.empty()) {
        VKLOG_ERROR(kTag, kLogCameraNoSource, camera.c_str(), mic.c_str());
        Answer(done, -1, kTextCameraNoSource);
        return;
    }
    // A microphone alone pushes ";" and its id.
    const std::string source = mic.empty() ? camera : camera + ";" + mic;
    StartPush(source, m_CameraStreamKeyId, [this, done](int code, std::string message) {
        VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
        if (code == 0) m_bStartCameraPush = true;
        Answer(done, code, message);
    });
}

// Needs a screen chosen beforehand. Any failed start also closes the share, so the user has to
// choose a screen again before the next try.
void AVRoomDeviceMgr::StartPushScreenStream(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    if (m_screenId.empty()) {
        VKLOG_ERROR(kTag, "%s", kLogScreenNoSource);
        Answer(done, -1, kTextScreenNoSource);
        return;
    }
    VKLOG_INFO(kTag, "%s", kLogScreenStart);
    StartPush(CText(m_screenId), m_ScreenStreamKeyId, [this, done](int code, std::string message) {
        VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
        VKLOG_INFO(kTag, kLogScreenStarted, code);
        if (code == 0) {
            m_bStartSecondPush = true;
        } else {
            // The close gets an empty callback because the caller is to hear the push's code, not
            // the result of this clean-up.
            CloseScreenshare([](int, std::string) {});
        }
        Answer(done, code, message);
    });
}

void AVRoomDeviceMgr::StartPushWindowStream(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    if (m_windowId.empty()) {
        VKLOG_ERROR(kTag, "%s", kLogWindowNoSource);
        Answer(done, -1, kTextWindowNoSource);
        return;
    }
    VKLOG_INFO(kTag, "%s", kLogWindowStart);
    StartPush(CText(m_windowId), m_WindowStreamKeyId, [this, done](int code, std::string message) {
        VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
        VKLOG_INFO(kTag, kLogWindowStarted, code);
        if (code == 0) {
            // The same flag serves screen, window and media, so it tells that a second stream runs
            // but not which one. The stream ids are kept apart for that reason.
            m_bStartSecondPush = true;
        } else if (code != kStreamDisconnected) {
            // A disconnected stream keeps the window share open.
            CloseScreenshare([](int, std::string) {});
        }
        Answer(done, code, message);
    });
}

// Needs an open media file. Unlike the screen and window starts, a failure leaves the source as it
// is, so the same file can be pushed again.
void AVRoomDeviceMgr::StartPushMediaStream(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    if (m_mediaFile.empty()) {
        VKLOG_ERROR(kTag, "%s", kLogMediaNoSource);
        Answer(done, -1, kTextMediaNoSource);
        return;
    }
    VKLOG_INFO(kTag, "%s", kLogMediaStart);
    StartPush(CText(m_mediaFile), m_MediaStreamKeyId, [this, done](int code, std::string message) {
        VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
        VKLOG_INFO(kTag, kLogMediaStarted, code);
        if (code == 0) m_bStartSecondPush = true;
        Answer(done, code, message);
    });
}

// ----- stops

void AVRoomDeviceMgr::StopPushCameraStream(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    const int servicePush = m_pAVService ? m_pAVService->GetCameraPushState() : AVCAMERA_PUSH_STOP;
    VKLOG_INFO(kTag, kLogCameraStop, m_bStartCameraPush ? 1 : 0, servicePush, m_CameraStreamKeyId.c_str());
    // Both sides must say "not pushing" to skip the stop. If the flag is false but the service
    // still reports a push, the stop goes ahead with the stored id.
    if (!m_bStartCameraPush && servicePush == AVCAMERA_PUSH_STOP) {
        Answer(done, 0, kTextCameraNotPush);
        return;
    }
    if (m_CameraStreamKeyId.empty()) {
        Answer(done, -1, kTextCameraNoKey);
        return;
    }
    StopPush(m_CameraStreamKeyId, [this, done](int code, std::string) {
        VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
        VKLOG_INFO(kTag, kLogCameraStopped, code);
        // A failed stop leaves the flag set, so the stream still counts as pushed and a further
        // call tries again. The SDK's message is dropped; the caller gets a fixed text with the
        // code.
        if (code == 0) m_bStartCameraPush = false;
        Answer(done, code, kTextCameraStopped);
    });
}

// Checks the push state before the ids: with no second stream running it answers 0 even when no
// screen is selected. Once a push is reported, both the screen id and its stream id are required.
void AVRoomDeviceMgr::StopPushScreenStream(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    const int servicePush = m_pAVService ? m_pAVService->GetSharePushState() : 0;
    if (!m_bStartSecondPush && servicePush == 0) {
        VKLOG_INFO(kTag, "%s", kLogScreenNotPush);
        Answer(done, 0, kTextScreenNotPush);
        return;
    }
    if (m_screenId.empty() || m_ScreenStreamKeyId.empty()) {
        VKLOG_ERROR(kTag, "%s", kLogScreenStopNoId);
        Answer(done, -1, kTextScreenNoId);
        return;
    }
    VKLOG_INFO(kTag, "%s", kLogScreenStop);
    StopPush(m_ScreenStreamKeyId, [this, done](int code, std::string) {
        VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
        VKLOG_INFO(kTag, kLogScreenStopped, code);
        if (code == 0) m_bStartSecondPush = false;
        Answer(done, code, kTextScreenStopped);
    });
}

// Goes by the ids alone and does not look at m_bStartSecondPush. Without a window or a stream id
// the answer is -1, where the screen stop answers 0 when nothing is pushed.
void AVRoomDeviceMgr::StopPushWindowStream(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    if (m_windowId.empty() || m_WindowStreamKeyId.empty()) {
        VKLOG_ERROR(kTag, "%s", kLogWindowStopNoId);
        Answer(done, -1, kTextWindowNoId);
        return;
    }
    VKLOG_INFO(kTag, "%s", kLogWindowStop);
    StopPush(m_WindowStreamKeyId, [this, done](int code, std::string) {
        VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
        VKLOG_INFO(kTag, kLogWindowStopped, code);
        if (code == 0) m_bStartSecondPush = false;
        Answer(done, code, kTextWindowStopped);
    });
}

void AVRoomDeviceMgr::StopPushMediaStream(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    if (m_mediaFile.empty() || m_MediaStreamKeyId.empty()) {
        VKLOG_ERROR(kTag, "%s", kLogMediaStopNoId);
        Answer(done, -1, kTextMediaNoId);
        return;
    }
    VKLOG_INFO(kTag, "%s", kLogMediaStop);
    StopPush(m_MediaStreamKeyId, [this, done](int code, std::string) {
        VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
        VKLOG_INFO(kTag, kLogMediaStopped, code);
        // The media push counts as stopped whatever the SDK answered.
        m_bStartSecondPush = false;
        // The service's own second push state is reset together with the flag, so neither keeps
        // reporting a stream after the media stop.
        if (m_pAVService) m_pAVService->SetSecondPushState(0);
        Answer(done, code, kTextMediaStopped);
    });
}

// ----- pause and resume

void AVRoomDeviceMgr::HandleCameraStream(int media, bool pause, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    VKLOG_INFO(kTag, kLogHandle, MediaLabel(media), pause ? "pause" : "resume");
    // Logs and answers in one place so that each exit leaves a log line. It holds done by
    // reference, so it must be used only within this call and never be handed to a later callback.
    auto answer = [&done](int code, const std::string& text) {
        if (code != 0) {
            VKLOG_ERROR(kTag, kLogHandled, code, text.c_str());
        } else {
            VKLOG_INFO(kTag, kLogHandled, code, text.c_str());
        }
        Answer(done, code, text);
    };
    const int servicePush = m_pAVService ? m_pAVService->GetCameraPushState() : AVCAMERA_PUSH_STOP;
    if (!m_bStartCameraPush && servicePush == AVCAMERA_PUSH_STOP) {
        answer(-1, kTextCameraNotPush);
        return;
    }
    if (m_CameraStreamKeyId.empty()) {
        answer(kStreamInvalid, kTextCameraNoKey);
        return;
    }
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    if (sdk == nullptr) {
        answer(-1, kTextNoSdk);
        return;
    }
    const int r = pause ? sdk->pausePushStream(m_CameraStreamKeyId.c_str(), media)
                        : sdk->resumePushStream(m_CameraStreamKeyId.c_str(), media);
    answer(r, kTextHandled);
}
