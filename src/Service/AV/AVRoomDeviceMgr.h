// The in-room device manager: the strategy the audio/video service makes current while the user is inside a live
// room. It remembers the devices it opened in the room and the ids of the streams it pushes, keeps the room role in
// force and switches roles one at a time, in arrival order, before it opens a device or a share.
//
// Threads: the AV thread. Its operations run there, and every answer that reaches it from another thread (the SDK's
// completions, a switch that completed elsewhere) is posted there before it touches the manager; debug builds check
// it. Its completions run on the AV thread.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "Service/AV/AVDeviceMgrBase.h"
#include "Service/AV/AVRole.h"
#include "base/ThreadChecker.h"
#include "vk_sdk/AvSdkByVK.h"

class AVRoomDeviceMgr : public AVDeviceMgrBase {
public:
    AVRoomDeviceMgr();
    // Queued role requests are dropped unanswered: the manager ends with its service, at program end.
    ~AVRoomDeviceMgr();
    AVRoomDeviceMgr(const AVRoomDeviceMgr&) = delete;
    AVRoomDeviceMgr& operator=(const AVRoomDeviceMgr&) = delete;

    const char* GetName() override;
    // Keeps the service, chooses the room role (anchor when the room was entered as anchor, else live guest) and
    // changes to the guest role; answers the change's (code, text) on the AV thread.
    void OnActive(AVService* service, ResultCallback done) override;
    // Changes to the guest role; devices and pushes stay as they are.
    void OnDeactive(ResultCallback done) override;

    // ----- roles
    // Puts `role` in force: one change at a time, in arrival order; a request made inside the running change's
    // completion goes before the waiting ones. `done` gets (0, "success") at once when the role is already in force,
    // else the change's (code, text), once, on the AV thread. Only a change that succeeded puts the role in force; a
    // failed activation after the old role was deactivated leaves no role in force.
    void ChangeRole(AVRoleBase* role, ResultCallback done);

    AVService* Service() const { return m_pAVService; }
    AVRoleBase* CurrentRole() const { return m_pCurRole; }
    AVRoleBase* RoomRole() const { return m_pRoomRole; }
    AVRoleBase* AnchorRole() { return &m_anchorRole; }
    AVRoleBase* GuestRole() { return &m_guestRole; }
    AVRoleBase* LiveGuestRole() { return &m_liveGuestRole; }
    size_t PendingRoleRequests() const { return lstRestCallRequest.size(); }

    // ----- devices (AVRoomDeviceMgrDevice.cpp). Opening a camera or microphone first puts the room role in force;
    // a failed role change is answered unchanged and opens nothing. A close clears the manager's record whatever the
    // SDK answered; a device that is not open counts as nothing to close.
    void OpenCamera(const std::string& cameraId, bool flag, CameraCallback done) override;
    void OpenCameraWithHide(const std::string& cameraId, bool flag, CameraCallback done) override;
    void OpenCamera2(const std::string& cameraId, bool flag, CameraCallback done) override;
    void CloseCamera(ResultCallback done) override;
    void CloseCamera2(ResultCallback done) override;
    void GetCameraList(DeviceListCallback done) override;
    void OpenMic(const std::string& micId, bool flag, bool recordable, ResultCallback done) override;
    void CloseMic(ResultCallback done) override;
    unsigned int GetMicVolume() override;
    void SetMicVolume(unsigned int volume) override;
    void SetMicMute(bool mute) override;
    void GetMicList(DeviceListCallback done) override;
    bool EnableLoopback(bool enable) override;
    void SetSpeakerVolume(unsigned int volume) override;
    unsigned int GetSpeakerVolume() override;
    void CloseSpeaker(ResultCallback done) override;
    void OpenSystemAccompany(ResultCallback done) override;
    void CloseAccompany(ResultCallback done) override;

    // ----- pushes (AVRoomDeviceMgrPush.cpp). A start's completion stays with the SDK: a push the back end breaks
    // later is answered again with 8209. Start and stop answers are carried over to the AV thread before they touch
    // the manager.
    void StartPushCameraStream(ResultCallback done) override;
    void StopPushCameraStream(ResultCallback done) override;
    void StartPushScreenStream(ResultCallback done) override;
    void StopPushScreenStream(ResultCallback done) override;
    void StartPushWindowStream(ResultCallback done) override;
    void StopPushWindowStream(ResultCallback done) override;
    void StartPushMediaStream(ResultCallback done) override;
    // media: 0 audio and video, 1 audio, other values video.
    void HandleCameraStream(int media, bool pause, ResultCallback done) override;
    virtual void StopPushMediaStream(ResultCallback done);

    // ----- shares (AVRoomDeviceMgrShare.cpp). A screen, window or document share first puts the room role in force
    // (a failed change is answered unchanged), opens its source on the AV thread and starts its push through the
    // service, whose answer it hands on; a failed push start closes the share again, except a window push that
    // reports the stream broken (8209), which keeps it. A media file opens and closes without a role change.
    void OpenScreenshare(const AVRect* region, ResultCallback done) override;
    void OpenScreenshare(AVWindow window, ResultCallback done) override;
    void OpenShareDoc(AVWindow window, ResultCallback done) override;
    // Closes the screen share when one is held, else the window or document share; (-1, "not open device") when
    // neither is.
    void CloseScreenshare(ResultCallback done) override;
    void OpenMediaShare(std::string path, bool flag, MediaCallback done) override;
    // Answers (1, "Pause media file") when the file was paused, else (0, ...).
    void PauseMediaShare(ResultCallback done) override;
    bool ResumeMediaShare() override;
    bool SetMediaSharePos(int position) override;
    bool GetMediaShareProgress(int* position, int* duration) override;
    // Stops a running media push first. A file the SDK reports in use (9151) stays open; a later close tries again.
    void CloseMediaShare(ResultCallback done) override;

    // ----- what the manager holds open in the room
    const std::string& CameraId() const { return m_cameraId; }
    const std::string& MicId() const { return m_micId; }
    bool CameraPushStarted() const { return m_bStartCameraPush; }
    bool SecondPushStarted() const { return m_bStartSecondPush; }
    bool DocBoardShared() const { return m_bDocBoard; }
    AVWindow ShareWindow() const { return m_hShareWnd; }
    const std::string& ScreenId() const { return m_screenId; }
    const std::string& WindowId() const { return m_windowId; }
    const std::string& MediaFile() const { return m_mediaFile; }
    const std::string& CameraStreamKeyId() const { return m_CameraStreamKeyId; }
    // The sources of the second push, as the share operations set them when they open a share.
    void SetShareSourcesForTesting(std::string screenId, std::string windowId, std::string mediaFile);

private:
    using RoleRequest = std::pair<AVRoleBase*, ResultCallback>;

    // Queues the request; starts it when no change runs.
    void _ChangeRoleGuard(AVRoleBase* role, ResultCallback done);
    // Deactivates the role in force (when there is one and it is not `role`) and activates `role`.
    void _ChangeRole(AVRoleBase* role, ResultCallback done);
    // Runs `task` on the AV thread: posted there through the service (dropped once the service unloads).
    void PostToAv(std::function<void()> task);
    // What an SDK completion keeps to reach the manager: it may outlive the manager (a started push stays with the
    // SDK, which may answer it again at any time), so it names the manager only while the manager lives.
    struct SdkHop {
        // Recursive: when the AV thread is gone the post runs its task at once, which may start another push.
        std::recursive_mutex mutex;
        AVRoomDeviceMgr* manager = nullptr;  // under mutex; null once the manager is destroyed
    };
    // An SDK completion that carries (code, text) to `settle` on the AV thread while the manager lives.
    std::function<void(int, const char*)> HopToAv(std::function<void(int, std::string)> settle);

    // ----- devices and pushes
    // The adapter, through the service; null before the first activation.
    NS_VelkanliveSdk::AvSdkByVK* Sdk() const;
    // The devices of one kind as the SDK lists them, at most 150.
    std::list<AVDeviceInfo> FetchDevices(int kind);
    // OpenCamera and OpenCameraWithHide (`hide`: black frames, and no closer run or installed).
    void OpenCameraInRole(const std::string& cameraId, bool hide, CameraCallback done);
    void OpenCameraStep(const std::string& cameraId, bool hide, const CameraCallback& done);
    // Runs the closer of the camera opened last, then installs one for `cameraId`.
    void ReplaceCameraCloser(const std::string& cameraId, bool preview);
    // A closer of `cameraId` for m_closePrevCamera: closes it with closeCamera, or closeCameraPreview for `preview`.
    std::function<void(std::string)> CameraCloser(const std::string& cameraId, bool preview);
    void CloseCameraStep(int stopCode, const std::string& stopText, const ResultCallback& done);
    void CloseMicStep(int stopCode, const ResultCallback& done);
    void SetServiceCameraPushState(int state);
    // Starts a push of `source`; its stream id lands in `streamId`; `settle` gets every answer on the AV thread.
    void StartPush(const std::string& source, std::string& streamId, std::function<void(int, std::string)> settle);
    // Stops the push of `streamId`; `settle` gets the answer on the AV thread.
    void StopPush(const std::string& streamId, std::function<void(int, std::string)> settle);
    // ----- shares
    // A completion that hands its answer on to `done` on the AV thread.
    ResultCallback AnswerOnAv(ResultCallback done);
    void OpenScreenStep(const AVRect* region, const std::string& screenId, const ResultCallback& done);
    void OpenWindowStep(const AVDeviceInfo& window, const ResultCallback& done);
    void OpenDocStep(AVWindow window, const ResultCallback& done);
    void CloseScreenStep(int stopCode, const ResultCallback& done);
    void CloseWindowStep(int stopCode, const std::string& stopText, const ResultCallback& done);
    // Closes the media file; 9151 (in use) keeps it.
    void CloseMediaFileStep(const ResultCallback& done);

    AVService* m_pAVService = nullptr;
    bool m_bDocBoard = false;
    bool m_bStartCameraPush = false;
    bool m_bStartSecondPush = false;
    AVWindow m_hShareWnd = 0;
    std::string m_micId;
    std::string m_cameraId;
    std::string m_windowId;
    std::string m_screenId;
    std::string m_mediaFile;
    std::string m_CameraStreamKeyId;
    std::string m_WindowStreamKeyId;
    std::string m_ScreenStreamKeyId;
    std::string m_MediaStreamKeyId;
    // Role requests in arrival order; while not empty, the first is the change that runs.
    std::list<RoleRequest> lstRestCallRequest;
    // The role that opening a device needs (anchor or live guest), chosen by OnActive.
    AVRoleBase* m_pRoomRole = nullptr;
    // The role in force; null until a change succeeds.
    AVRoleBase* m_pCurRole = nullptr;
    AVRoleAnchor m_anchorRole;
    AVRoleGuest m_guestRole;
    AVRoleLiveGuest m_liveGuestRole;
    // Closes the camera opened last (called with the id of the camera opened next); empty when none.
    std::function<void(std::string)> m_closePrevCamera;
    std::shared_ptr<SdkHop> sdkHop_ = std::make_shared<SdkHop>();

    VK_THREAD_CHECKER(avThread_);
};
