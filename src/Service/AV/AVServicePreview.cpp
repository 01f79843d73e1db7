// The audio/video service's local preview frames: the frame callbacks the device managers register for the camera
// (device test, shown camera, preview-only camera), the screen or window share and the media file. Each source keeps
// one staging frame that its SDK thread overwrites and one display frame that the UI thread shows, so a slow UI drops
// frames instead of queueing them. Also the camera's size notice and the media file's status.
#include "Service/AV/AVFrameCheck.h"
#include "Service/AV/AVService.h"
#include "Service/UserSession/IUserSession.h"
#include "Util/Log.h"

namespace {

// Carries local preview frames from the SDK's threads to the UI. A callback gets the service back
// from its userData, lets AcceptFrame judge the frame and hands it to StagePreview, which copies
// it into its lane and posts ShowPreview. On the UI thread ShowPreview checks that the lane's
// device or share is in a fitting state, takes the staged frame and passes it to
// NotifyVideoDataIncoming. Parts and LaneShows hold what differs between lanes, so a new lane
// needs an entry in both.
constexpr char kTag[] = "AVService";
constexpr char kLogNullFrame[] = "Device Test Local Video frame is NULL";
constexpr char kLogNoPush[] = "LocalCameraPreviewCallback faild m_camPushState != AVCAMERA_PUSH_START";
constexpr char kLogMediaStatus[] = "Local Media share Status Callback:%d";
constexpr char kLostDeviceTest[] = "Device Test Local video Callback|Dispatch|UI. lose one frame";
constexpr char kLostCamera[] = "LocalCameraPreviewCallback|Dispatch|UI. lose one frame";
constexpr char kLostCamera2[] = "LocalCameraPreviewCallback2|Dispatch|UI. lose one frame";
constexpr char kLostScreen[] = "LocalScreensharePreviewCallback|Dispatch|UI. lose one frame";
constexpr char kLostMedia[] = "LocalMediasharePreviewCallback|Dispatch|UI. lose one frame";
// The media-file player's statuses that end its reading: the file did not open, a read broke off, the file ended.
constexpr int kMediaOpenError = -1;
constexpr int kMediaPlayError = -2;
constexpr int kMediaFinished = 3;

// Each callback has a pacer of its own, so the frames of one source do not affect the pacing of
// another.
AVFrameLogPacer g_testFrames;     // DoDeviceTestLocalVideo
AVFrameLogPacer g_cameraFrames;   // LocalCameraPreviewCallback
AVFrameLogPacer g_camera2Frames;  // LocalCameraPreviewCallback2
AVFrameLogPacer g_screenFrames;   // LocalScreensharePreviewCallback
AVFrameLogPacer g_mediaFrames;    // LocalMediasharePreviewCallback

}  // namespace

// ----- the callbacks (SDK threads)

void AVService::DoDeviceTestLocalVideo(NS_VelkanliveSdk::VideoFrame* frame, void*, void* userData) {
    if (frame == nullptr) {
        VKLOG_INFO(kTag, "%s", kLogNullFrame);
        return;
    }
    auto* service = static_cast<AVService*>(userData);
    if (service == nullptr || !AcceptFrame(frame, g_testFrames, "DoDeviceTestLocalVideo")) return;
    service->StagePreview(PreviewLane::kDeviceTest, *frame);
}

void AVService::LocalCameraPreviewCallback(NS_VelkanliveSdk::VideoFrame* frame, void*, void* userData) {
    auto* service = static_cast<AVService*>(userData);
    if (service == nullptr || !AcceptFrame(frame, g_cameraFrames, "LocalCameraPreviewCallback")) return;
    // Frames that arrive before the camera push has started, or after it has left that state, are
    // dropped here. LocalCameraPreviewCallback2 has no such condition.
    if (service->camPushState_.load() != AVCAMERA_PUSH_START) {
        VKLOG_DEBUG(kTag, "%s", kLogNoPush);
        return;
    }
    service->StagePreview(PreviewLane::kCamera, *frame);
}

void AVService::LocalCameraPreviewCallback2(NS_VelkanliveSdk::VideoFrame* frame, void*, void* userData) {
    auto* service = static_cast<AVService*>(userData);
    if (service == nullptr || !AcceptFrame(frame, g_camera2Frames, "LocalCameraPreviewCallback2")) return;
    service->StagePreview(PreviewLane::kCamera2, *frame);
}

void AVService::LocalScreensharePreviewCallback(NS_VelkanliveSdk::VideoFrame* frame, void*, void* userData) {
    auto* service = static_cast<AVService*>(userData);
    if (service == nullptr || !AcceptFrame(frame, g_screenFrames, "LocalScreensharePreviewCallback")) return;
    service->StagePreview(PreviewLane::kScreen, *frame);
}

void AVService::LocalMediasharePreviewCallback(NS_VelkanliveSdk::VideoFrame* frame, void*, void* userData) {
    auto* service = static_cast<AVService*>(userData);
    if (frame == nullptr || service == nullptr || !AcceptFrame(frame, g_mediaFrames, "LocalMediasharePreviewCallback"))
        return;
    service->StagePreview(PreviewLane::kMedia, *frame);
}

void AVService::LocalMediashareStatusCallback(const int status, const char*, void* userData) {
    VKLOG_INFO(kTag, kLogMediaStatus, status);
    auto* service = static_cast<AVService*>(userData);
    if (service == nullptr) return;
    if (status == kMediaOpenError || status == kMediaPlayError || status == kMediaFinished) {
        // Set before the UI task is posted, so GetMediaShareProgress already returns false when
        // OnMediaShareStatus runs. OpenMediaShare clears it just before it asks the manager to
        // open a file.
        service->mediaReadEnded_.store(true);
    }
    service->PostUi([service, status] { service->OnMediaShareStatus(status); });
}

// ----- staging and showing

AVService::PreviewParts AVService::Parts(PreviewLane lane) {
    // The three camera lanes share one mutex, one staging frame and one display frame, and differ
    // in their new-frame flag and log text. A frame from one of them therefore overwrites what
    // another has staged. The parts refer to the service's own members, so writing through them
    // changes the service.
    switch (lane) {
        case PreviewLane::kDeviceTest:
            return {cameraFrameMutex_, cameraStaging_, cameraDisplay_, cameraNewFrame_, kLostDeviceTest};
        case PreviewLane::kCamera:
            return {cameraFrameMutex_, cameraStaging_, cameraDisplay_, cameraPreviewNewFrame_, kLostCamera};
        case PreviewLane::kCamera2:
            return {cameraFrameMutex_, cameraStaging_, cameraDisplay_, cameraPreview2NewFrame_, kLostCamera2};
        case PreviewLane::kScreen:
            return {screenFrameMutex_, screenStaging_, screenDisplay_, screenNewFrame_, kLostScreen};
        case PreviewLane::kMedia:
            break;
    }
    return {mediaFrameMutex_, mediaStaging_, mediaDisplay_, mediaNewFrame_, kLostMedia};
}

// Asked when the UI task runs, not when the frame arrived: a frame still queued when its device or
// share closes is not shown.
bool AVService::LaneShows(PreviewLane lane) const {
    switch (lane) {
        case PreviewLane::kDeviceTest:
            return true;
        case PreviewLane::kCamera:
        case PreviewLane::kCamera2:
            return cameraState_ == AV_DEVICE_OPEN;
        case PreviewLane::kScreen:
            return shareState_ == AV_SHARE_FULL_SCREEN_OK || shareState_ == AV_SHARE_REGION_SCREEN_OK ||
                   shareState_ == AV_SHARE_WINDOW_SCREEN_OK;
        case PreviewLane::kMedia:
            break;
    }
    // The blocking state counts too, because the media share stays in it until the open's answer
    // reaches the UI thread, and frames may come before that. Frames also go on showing while a
    // close is pending.
    return shareState_ == AV_SHARE_MEDIA_FILE_OK || shareState_ == AV_SHARE_BLOCKING;
}

void AVService::StagePreview(PreviewLane lane, const NS_VelkanliveSdk::VideoFrame& frame) {
    const bool camera = lane == PreviewLane::kCamera || lane == PreviewLane::kCamera2;
    // After 640x480, a first 1280x720 frame posts one OnLocalVideoSize(1280, 720), and later
    // frames of that size post none. Both camera lanes compare with the same remembered size; the
    // device test neither reads nor changes it.
    if (camera && (frame.width != lastFrameWidth_.load() || frame.height != lastFrameHeight_.load())) {
        // The size notice goes before the frame's own task.
        lastFrameWidth_.store(frame.width);
        lastFrameHeight_.store(frame.height);
        // The task captures these two numbers instead of the frame, which it must not rely on once
        // the callback has returned.
        const int width = frame.width;
        const int height = frame.height;
        PostUi([this, width, height] { OnLocalVideoSize(width, height); });
    }
    PreviewParts parts = Parts(lane);
    {
        std::lock_guard<std::mutex> lock(parts.mutex);
        CopyVideoFrame(parts.staging, frame);
        // Set under the same lock as the copy, so ShowPreview never sees the flag without the
        // complete frame that belongs to it.
        parts.newFrame = true;
    }
    PostUi([this, lane] { ShowPreview(lane); });
}

void AVService::ShowPreview(PreviewLane lane) {
    if (!LaneShows(lane)) return;
    PreviewParts parts = Parts(lane);
    bool taken = false;
    {
        std::lock_guard<std::mutex> lock(parts.mutex);
        if (parts.newFrame) {
            // Copying to the display frame lets the lock go before the frame is shown, so an SDK
            // thread can stage the next one meanwhile and does not wait for the UI.
            parts.display.CopyFrom(parts.staging);
            parts.newFrame = false;
            taken = true;
        }
    }
    // Each staged frame posts its own task. If three frames arrive before the UI runs, the first
    // task takes the third frame and clears the flag; the other two tasks find nothing new and end
    // here, one log line each.
    if (!taken) {
        VKLOG_INFO(kTag, "%s", parts.lostText);
        return;
    }
    // The record lives on this stack frame, so its address is valid only during the
    // NotifyVideoDataIncoming call. Without a session its userId is not filled in.
    USR_FRAMEVIDEO record;
    if (session_ != nullptr) record.userId = session_->GetUserInfo().userId;
    record.frame = parts.display.Get();
    NotifyVideoDataIncoming(&record);
}
