// The Zego adapter: the media-vendor layer's implementation over the Zego LiveRoom SDK and its screen-capture
// library. It starts and stops the SDK, enters and leaves vendor rooms, lists and opens devices, captures screens and
// windows into the auxiliary channel, publishes and plays streams, shares media files, sends side information,
// filters the camera's frames, and turns every vendor callback into an IMergeCallback event.
//
// Results: 0 success, -1 failure, through completions or the IMergeCallback entry named after the request. Each
// completion runs exactly once: init's when the vendor answers the start (or at once on a refusal; a later init or
// uninit answers a replaced or stranded one with -1); EnterRoom's with the vendor's login result (every completion
// pending for that login, in order), or at once before the SDK is started, when already in the room or when the
// vendor refuses; uninit answers the pending ones with -1.
//
// Threads: operations come from the room engine's threads; vendor callbacks arrive on the SDK's event, render and
// player threads and the screen-capture thread. Flags shared with those threads are atomics; every list and group of
// ids has its own lock, and no lock is held while the SDK or the merge callback is called. Event workers (a login's
// stream list, added streams, the reconnect wait) run on threads of the adapter's own group: uninit and destruction
// wake the reconnect wait and join them all. Three threads of its own: the camera frame filter (construction to
// destruction), the side-information sender (first queued message to LeaveRoom or uninit) and the MP3 still-picture
// feeder (media publication to its stop or uninit); their waits are on the clock layer and a stop wakes them. The
// proxy runs uninit before it destroys the adapter; destruction stops and joins every thread and unregisters the
// adapter's vendor callbacks but does not stop the SDK.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "liveMerge/impl_zego/PlayRecord.h"
#include "liveMerge/impl_zego/STREAM_INFO.h"
#include "liveMerge/impl_zego/VKDeviceMgr.h"
#include "liveMerge/impl_zego/ZegoExternalCaptureFactory.h"
#include "liveMerge/proxy/IMergeCallback.h"
#include "liveMerge/proxy/iVKLiveAPI.h"
#include "liveMerge/proxy/iVKLiveAPIBusiness.h"
#include "liveMerge/proxy/iVKLiveAPIPre.h"
#include "win/Clock.h"
#include "win/ThreadGroup.h"
#include "zego/AVCallbacks.h"
#include "zego/ExternalRender.h"
#include "zego/LiveRoomCallbacks.h"
#include "zego/MediaPlayer.h"
#include "zego/MediaSideInfo.h"
#include "zego/ScreenCapture.h"
#include "zego/VideoCapture.h"

namespace VKLIVE_COMMON {
class SystemStatus;
}

namespace VKLiveMergeInter {

class CVKLiveAPI_ZegoTestPeer;

// The screen-capture library's method for a window: windowMethod 0 chooses by the window's class (3, bit-blit, for the
// classes whose contents only it sees; else 2), 1 gives 1, 2 gives 3, any other value 2.
int ZegoWindowCaptureMethod(int windowMethod, uintptr_t window);

class CVKLiveAPI_Zego : public VKLiveMerge::iVKLiveAPI,
                        public VKLiveMerge::iVKLiveAPIPre,
                        public VKLiveMerge::iVKLiveAPIBusiness,
                        public ZEGO::LIVEROOM::IRoomCallback,
                        public ZEGO::LIVEROOM::ILivePublisherCallback,
                        public ZEGO::LIVEROOM::ILivePlayerCallback,
                        public ZEGO::LIVEROOM::IIMCallback,
                        public ZEGO::AV::IZegoLiveEventCallback,
                        public ZEGO::AV::IZegoDeviceStateCallback,
                        public ZEGO::EXTERNAL_RENDER::IZegoExternalRenderCallback2,
                        public ZEGO::EXTERNAL_RENDER::IZegoVideoRenderCallback,
                        public AVE::VideoFilter,
                        public AVE::VideoBufferPool,
                        public AVE::VideoFilterFactory,
                        public ZEGO::MEDIASIDEINFO::IZegoMediaSideCallback,
                        public ZEGO::MEDIAPLAYER::IZegoMediaPlayerEventCallback,
                        public ZEGO::MEDIAPLAYER::IZegoMediaPlayerVideoDataCallback {
public:
    using MergeCompletion = VKLiveMerge::MergeCompletion;

    CVKLiveAPI_Zego();
    ~CVKLiveAPI_Zego() override;
    CVKLiveAPI_Zego(const CVKLiveAPI_Zego&) = delete;
    CVKLiveAPI_Zego& operator=(const CVKLiveAPI_Zego&) = delete;

    // ---- iVKLiveAPI: set-up and rooms ----
    void init(const VKLiveMerge::MergeInitRecord& record, MergeCompletion completion) override;
    void uninit(MergeCompletion completion) override;
    // The vendor log folder is path joined with "zegoLog/" by one "/".
    void SetLogPath(const char* path) override;
    void SetLogLevel(int level) override;
    // Restarts the SDK with the last init record when it is not started.
    void login(MergeCompletion completion) override;
    void logout(MergeCompletion completion) override;
    void setCallback(VKLiveMerge::IMergeCallback* callback) override;
    void EnterRoom(VKLiveMerge::MergeRoomRecord room, MergeCompletion completion) override;
    void LeaveRoom() override;

    // ---- iVKLiveAPI: devices ----
    void openCamera(const char* deviceId, void* view) override;
    void closeCamera(const char* deviceId) override;
    void openMic(const char* deviceId) override;
    void closeMic(const char* deviceId) override;
    void openSpeaker(const char* deviceId) override;
    void closeSpeaker(const char* deviceId) override;
    void openScreen(const char* deviceId, const win::RECT* region, void* view) override;
    void closeScreen(const char* deviceId) override;
    void openWindow(const char* deviceId, win::HWND window, int windowMethod, void* view) override;
    void closeWindow(const char* deviceId) override;
    bool muteMic(const char* deviceId, bool mute) override;
    bool openSystemAccompany(const char* path) override;
    bool closeSystemAccompany() override;
    int getDeviceCount(int kind, int* count) override;
    int getDeviceList(int kind, std::vector<VKLiveMerge::MergeDeviceItem>* list) override;
    int getDeviceVolume(const char* deviceId, int kind) override;
    int setDeviceVolume(const char* deviceId, int kind, int volume) override;

    // ---- iVKLiveAPI: frame callbacks (each pair stored under one lock) ----
    void SetPreVideoCallback(VKLiveMerge::MergeFrameCallback callback, void* user) override;
    void SetLocalVideoCallback(VKLiveMerge::MergeFrameCallback callback, void* user) override;
    void SetRemoteVideoCallback(VKLiveMerge::MergeFrameCallback callback, void* user) override;
    void SetLocalAudioCallback(VKLiveMerge::MergeFrameCallback, void*) override {}
    void SetRemoteAudioCallback(VKLiveMerge::MergeFrameCallback, void*) override {}

    // ---- iVKLiveAPI: publishing, playing, media files and side information ----
    // A publish answers through onStartPublish: at once with -1 when refused, else with the vendor's first publish
    // state. One relay target is kept per stream id until that stream's publication stops.
    void openMediaFile(const char* fileName, void* view) override;
    void closeMediaFile(const char* fileName) override;
    void pauseMediaFile(const char* fileName) override;
    void resumeMediaFile(const char* fileName) override;
    int64_t getMediaDuration(const char* fileName) override;
    int64_t getMediaPos(const char* fileName) override;
    int setMediaPos(const char* fileName, int64_t seconds) override;
    int setCameraEncParam(VKLiveMerge::MergeEncParam* param) override;
    int setStreamEncParam(const char* streamId, VKLiveMerge::MergeEncParam* param) override;
    void startPublish(std::vector<std::string> deviceIds, const char* streamId) override;
    void stopPublish(const char* streamId) override;
    int pausePublish(const char* streamId, int type) override;
    int resumePublish(const char* streamId, int type) override;
    void startPublishCDN(const VKLiveMerge::MergeStreamRecord* target) override;
    int startPlay(const char* streamId, const char* streamInfo) override;
    void stopPlay(const char* streamInfo) override;
    int sendSEIMsg(const void* data, int size, int repeatCount) override;

    // ---- iVKLiveAPI: nothing behind them ----
    void openBGMusic(const char*) override {}
    void closeBGMusic(const char*) override {}
    void pauseBGMusic(const char*) override {}
    void resumeBGMusic(const char*) override {}
    int64_t GetBGMusicDuration(const char*) override { return 0; }
    int64_t GetBGMusicPos(const char*) override { return 0; }
    int SetBGMusicPos(const char*, int64_t) override { return 0; }
    int SetBGMusicVolume(const char*, int) override { return 0; }
    bool setSystemAccompanyVolume(int) override { return false; }
    int reservedQuery(int) override { return 0; }
    void stopPublishCDN(const char*) override {}
    void reservedNotify(int) override {}
    void reservedSet(int) override {}
    // A WARN line each, nothing else.
    int pausePlay(const char* streamId, int type) override;
    int resumePlay(const char* streamId, int type) override;
    int switchResolution() override;
    int sendCustomData(const char* data) override;

    // ---- iVKLiveAPIPre, iVKLiveAPIBusiness ----
    void setBeautyStyle(int32_t a, int32_t b, int32_t c, int32_t d) override;
    void setGreenScreenFile(int32_t a, int32_t b) override;
    void enterRoom(VKLiveMerge::MergeRoomRecord room, MergeCompletion completion) override;
    void leaveRoom() override;
    void ChangeRole(int role) override;
    void startRecord() override;
    void stopRecord() override;

    // Starts playing a stream without a view and switches its external rendering on; false when refused.
    bool startPullRemoteStream(const std::string& streamId);
    // Publishes deviceIds under streamId on the channel that type (a set of device kinds) belongs to.
    void startPush(const std::vector<std::string>& deviceIds, const std::string& streamId, int type);
    // Sets target's URL as the custom publish target of the channel of type.
    void applyRelayTarget(const VKLiveMerge::MergeStreamRecord& target, int type);
    // Decodes the picture file and hands it, as I420 to the local video callback (kind 32) and as BGRA to the
    // auxiliary channel's capture client. An unreadable file does nothing.
    void pushPictureFile(const std::string& path);

    // ---- vendor callbacks (the SDK's threads) ----
    // IRoomCallback
    void OnInitSDK(int errorCode) override;
    void OnLoginRoom(int errorCode, const char* roomId, const ZEGO::AV::ZegoStreamInfo* streams,
                     unsigned int count) override;
    void OnLogoutRoom(int errorCode, const char* roomId) override;
    void OnKickOut(int reason, const char* roomId) override;
    void OnDisconnect(int errorCode, const char* roomId) override;
    void OnReconnect(int errorCode, const char* roomId) override;
    void OnTempBroken(int errorCode, const char* roomId) override;
    void OnStreamUpdated(ZEGO::AV::StreamUpdateType type, const ZEGO::AV::ZegoStreamInfo* streams, unsigned int count,
                         const char* roomId) override;
    // ILivePublisherCallback
    void OnPublishStateUpdate(int stateCode, const char* streamId,
                              const ZEGO::AV::ZegoPublishingStreamInfo& info) override;
    void OnPublishQualityUpdate(const char* streamId, const ZEGO::AV::ZegoPublishQuality& quality) override;
    void OnRelayCDNStateUpdate(const char* streamId, const ZEGO::AV::ZegoStreamRelayCDNInfo* states,
                               unsigned int count) override;
    // ILivePlayerCallback
    void OnPlayStateUpdate(int stateCode, const char* streamId) override;
    // IZegoLiveEventCallback
    void OnAVKitEvent(int event) override;
    // IZegoDeviceStateCallback
    void OnAudioDeviceStateChanged(ZEGO::AV::AudioDeviceType type, ZEGO::AV::DeviceInfo* device,
                                   ZEGO::AV::DeviceState state) override;
    void OnVideoDeviceStateChanged(ZEGO::AV::DeviceInfo* device, ZEGO::AV::DeviceState state) override;
    void OnDeviceError(const char* deviceName, int errorCode) override;
    // IZegoVideoRenderCallback
    void OnVideoRenderCallback(unsigned char** planes, int* lengths, const char* streamId, int width, int height,
                               int* strides, ZEGO::AV::PixelFormat format) override;
    // IZegoMediaSideCallback
    void OnRecvMediaSideInfo(const char* streamId, const unsigned char* data, int length) override;
    // IZegoMediaPlayerEventCallback
    void OnPlayStart(int index) override;
    void OnPlayError(int errorCode, int index) override;
    void OnPlayEnd(int index) override;
    void OnSeekComplete(int errorCode, long positionMs, int index) override;
    void OnPlayPause(int index) override;
    void OnPlayResume(int index) override;
    void OnPlayStop(int index) override;
    void OnLoadComplete(int index) override;
    // IZegoMediaPlayerVideoDataCallback
    void OnPlayVideoData(const char** planes, int* lengths,
                         const ZEGO::MEDIAPLAYER::ZegoMediaPlayerVideoDataFormat& format, int index) override;

    // ---- the camera frame filter (the main channel's; the vendor's capture thread) ----
    // AVE::VideoFilterFactory: the adapter is its own filter.
    AVE::VideoFilter* Create() override;
    void Destroy(AVE::VideoFilter* filter) override;
    // AVE::VideoFilter
    void AllocateAndStart(AVE::VideoFilter::Client* client) override;
    void StopAndDeAllocate() override;
    int SupportBufferType() override;
    void* GetInterface() override;
    // AVE::VideoBufferPool: a two-slot ring; reserve refuses while the filter thread is stopped or both slots wait.
    int ReserveBuffer(int width, int height, int stride) override;
    void* BufferMemory(int index) override;
    void CommitBuffer(int index, int width, int height, int stride, uint64_t timestamp) override;

    // Bytes of an I420 frame, chroma planes ((width + 1) / 2) x ((height + 1) / 2).
    static size_t I420Size(int width, int height);
    // Makes an I420 frame black: Y 0, U and V 128 over at most size bytes.
    static void BlankI420(uint8_t* data, size_t size, int width, int height);

private:
    friend class CVKLiveAPI_ZegoTestPeer;

    // One frame of the filter ring.
    struct RingSlot {
        int width = 0;
        int height = 0;
        int stride = 0;
        size_t size = 0;
        uint64_t timestamp = 0;
        std::vector<uint8_t> data;
    };

    // A frame callback and its user pointer.
    struct FramePair {
        VKLiveMerge::MergeFrameCallback fn = nullptr;
        void* user = nullptr;
    };
    // A publish record of one channel, with the mark "waiting for its first state" set when the vendor took the
    // publish call.
    struct PublishRecord {
        STREAM_INFO info;
        bool awaitingFirstState = false;
    };
    // A queued side-information message: the 16 id bytes, then the payload.
    struct SeiMessage {
        int remaining = 0;  // sends left
        std::vector<uint8_t> bytes;
    };
    // A received side-information id and when it arrived.
    struct SideInfoId {
        uint8_t bytes[16] = {};
        uint64_t atMs = 0;
    };

    // The merge callback, or null.
    VKLiveMerge::IMergeCallback* Sink() const { return callback_.load(); }

    // ---- set-up and rooms ----
    // Answers an EnterRoom: the log line, the completion (code, "") and onEnterRoom(code).
    void AnswerEnterRoom(const std::string& roomId, int code, const MergeCompletion& completion);
    // Takes out every pending enter-room completion.
    std::vector<MergeCompletion> TakeEnterCompletions();
    // Registers (this) or unregisters (null) the vendor callbacks of init step 5, and the render callback.
    void RegisterVendorCallbacks(bool on);
    // The side-information sender and the picture feeder; both stop with uninit, LeaveRoom (sender) and destruction.
    void StopSeiSender();
    void SeiSendThread();
    void StartPictureFeeder();
    // True when a feeder ran.
    bool StopPictureFeeder();
    // Takes the adapter's event and video-data callbacks off the vendor's media player (set by openMediaFile); once
    // it returns none of them runs.
    void DetachMediaPlayer();
    void PictureFeedThread();
    // Wakes the reconnect wait and joins every event worker.
    void JoinWorkers();

    // ---- the filter thread ----
    void BeautifyProcess();
    void FilterSlot(RingSlot& slot, AVE::VideoFilter::Client* client);
    void StopFilterThread();
    // Bytes a ring slot holds for a frame: width x height x the bytes-per-pixel factor, never less than I420.
    size_t SlotBytes(int width, int height) const;

    // ---- publishing ----
    void RaiseStartPublish(const std::string& streamId, int code);
    // pausePublish (pause true) and resumePublish.
    int SwitchPublish(const char* streamId, int type, bool pause);
    std::string DefaultPicture() const;

    // ---- devices ----
    bool selectDevice(int kind, const std::string& deviceId);
    // openMic/openSpeaker and closeMic/closeSpeaker (kind 1 or 2).
    void OpenAudio(int kind, const char* deviceId);
    void CloseAudio(int kind, const char* deviceId);
    // Gives the auxiliary channel to a screen or window capture (capturing: its flag) and starts the capture; a
    // refused start frees the channel again. FreeAuxChannel clears the channel and the flag.
    bool StartAuxCapture(const std::string& id, std::atomic<bool>& capturing);
    void FreeAuxChannel(std::atomic<bool>& capturing);
    // The handle the local engine lists for a screen of exactly that name, 0 when none.
    static uintptr_t getScreenHandle(const std::string& name);
    static void getWindowList(std::vector<VKLiveMerge::MergeDeviceItem>* list);
    // Clears the open microphone (kind 1) or camera (kind 4) when deviceId is the open one.
    void ForgetRemovedDevice(int kind, const std::string& deviceId);
    void OnDeviceState(int kind, const ZEGO::AV::DeviceInfo* device, ZEGO::AV::DeviceState state);

    // ---- events ----
    // An announced stream: plays it when it was asked for, else files it as announced.
    void AnnounceStream(const std::string& streamId);
    // The reconnect wait's worker.
    void ReconnectWait();
    FramePair LocalPair() const;
    FramePair RemotePair() const;
    // Screen and window frames of the screen-capture library (user = the adapter).
    static void OnCapturedFrame(const char* data, uint32_t length, const zego_screencapture_frame_format* format,
                                uint64_t referenceTime, uint32_t referenceTimeScale, void* user);
    void CapturedFrame(const char* data, uint32_t length, const zego_screencapture_frame_format& format,
                       uint64_t referenceTime, uint32_t referenceTimeScale);
    static void OnCaptureError(int error, void* user);
    static void OnWindowMoved(void* window, int left, int top, int width, int height, void* user);
    std::string MediaFileName() const;
    float SystemCpuPercent();

    // Result sink.
    std::atomic<VKLiveMerge::IMergeCallback*> callback_{nullptr};
    // Set from init step 5 until uninit: the vendor holds this adapter's callbacks and capture factory.
    std::atomic<bool> vendorRegistered_{false};

    // SDK and room.
    std::atomic<bool> bInit{false};
    std::atomic<bool> bEnterRoom{false};
    std::atomic<int> roomState_{0};  // 0 out, 1 entering, 2 in the room
    std::mutex enterMutex_;          // guards enterCompletions_
    std::vector<MergeCompletion> enterCompletions_;
    mutable std::mutex setupMutex_;  // guards the texts and records below
    std::string userId_;             // the own user id in the vendor room
    std::string roomId_;
    VKLiveMerge::MergeInitRecord initRecord_;
    bool hasInitRecord_ = false;
    MergeCompletion initCompletion_;

    // Devices: deviceOpMutex_ serialises the device operations; deviceMutex_ guards the ids the handlers read.
    std::mutex deviceOpMutex_;
    mutable std::mutex deviceMutex_;
    bool cameraOpen_ = false;
    std::string cameraId_;
    bool micOpen_ = false;
    std::string micId_;
    bool speakerOpen_ = false;
    std::string speakerId_;
    std::string subDeviceId_;
    std::atomic<bool> accompany_{false};
    std::atomic<bool> subDeviceOpen_{false};
    std::atomic<bool> m_isScreenCapturing{false};
    std::atomic<bool> m_isWindowCapturing{false};

    // Publishing and playing.
    std::mutex publishMutex_;  // guards the two publish records (the auxiliary one's stream id is m_sid)
    PublishRecord mainPublish_;
    PublishRecord auxPublish_;
    std::mutex playMutex_;
    std::vector<PlayRecord> plays_;
    std::mutex relayMutex_;
    std::map<std::string, VKLiveMerge::MergeStreamRecord> pendingRelays_;  // by stream id
    std::mutex encMutex_;
    std::map<std::string, VKLiveMerge::MergeEncParam> encParams_;

    // Media file, side information and frames.
    mutable std::mutex mediaMutex_;  // guards mediaFileName_, defaultPicture_
    std::string mediaFileName_;
    std::string defaultPicture_;
    std::atomic<ZEGO::MEDIAPLAYER::ZegoMediaPlayerHandle*> m_pVodPlayer{nullptr};
    std::atomic<int> mediaState_{0};  // 0 none, 1 opening, 2 playing, 3 paused
    std::atomic<int64_t> mediaDuration_{0};
    std::atomic<bool> mediaStopping_{false};
    std::atomic<bool> mediaEnded_{false};
    std::atomic<bool> mediaStarted_{false};
    std::atomic<bool> mediaCallbacksSet_{false};
    std::atomic<bool> cameraBlank_{false};
    mutable std::mutex seiMutex_;  // guards the queue, the sender's flag and handle
    std::deque<SeiMessage> seiQueue_;
    bool seiRunning_ = false;
    std::thread seiThread_;
    win::TimedCondition seiWake_;
    std::mutex pictureMutex_;  // guards the feeder's flag and handle
    bool pictureRunning_ = false;
    std::thread pictureThread_;
    win::TimedCondition pictureWake_;
    std::mutex sideIdsMutex_;
    std::deque<SideInfoId> sideIds_;
    mutable std::mutex frameMutex_;  // guards the three frame pairs
    FramePair prePair_;
    FramePair localPair_;
    FramePair remotePair_;

    // Statistics.
    std::atomic<bool> statWarned_{false};
    std::atomic<uint64_t> lastStatWarnMs_{0};
    VKLIVE_COMMON::SystemStatus* systemStatus_ = nullptr;

    // Reconnect wait.
    std::mutex waitMutex_;  // guards the three below
    win::TimedCondition waitChanged_;
    int retryCount_ = 0;
    bool reconnected_ = false;
    bool stopWait_ = false;

    // The frame ring: write_index_ is written by the vendor's side only, readIndex_ by the filter thread only.
    std::array<RingSlot, 2> ring_;
    std::atomic<int> write_index_{0};
    std::atomic<int> readIndex_{0};
    std::atomic<int> PendingCount{0};
    std::atomic<float> bytesPerPixel_{4.0f};
    std::atomic<AVE::VideoFilter::Client*> filterClient_{nullptr};
    std::atomic<bool> filterRunning_{false};
    std::mutex ringMutex_;  // guards the two flags below, with ringWake_
    bool filterReady_ = false;
    bool filterStop_ = false;
    win::TimedCondition ringWake_;

    // Owned members.
    VKDeviceMgr book_;
    ZegoExternalCaptureFactory captureFactory_;
    // Last: the event workers and the filter thread end before the members they use.
    win::ThreadGroup workers_{"zego-events"};
    std::thread beautifyThread_;
};

}  // namespace VKLiveMergeInter
