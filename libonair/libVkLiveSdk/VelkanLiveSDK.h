// The media library's SDK interface towards the client program: the SDK class with its 133 operations in
// virtual-table order, the client's callback interfaces, the records and callback types that cross the boundary, and
// the result codes with their texts. The library and the client are both compiled against this header; the order of
// every virtual table here is part of the contract and never changes, reserved entries included.
//
// Conventions of every operation:
// - Texts are zero-terminated UTF-8, borrowed for the call; the callee copies what it keeps. A null text argument
//   counts as an empty text. A text handed to a callback is valid only during that callback.
// - A completion (SdkCompletion) is taken by value; code 0 is success, any other code is one of the codes below or a
//   code of the back end passed through unchanged. It may run on another thread than the caller's, and before the
//   operation returns. An empty completion is allowed and is not called.
// - An int or bool result of an operation that carries nothing else is 0 / true once the request is accepted; its
//   outcome goes to the completion.
// - Callback objects, functions and their user data stay owned by the caller, who keeps them alive until they are
//   replaced or the SDK is uninitialised. The SDK never deletes a callback object.
// - Window handles are opaque pointer-sized values (WindowHandle); 0 is no window.
//
// Threads: the SDK object may be called from any thread and guards its own state. Callbacks arrive on the thread
// that produced the event (IM, back-end, core-library, player or engine threads), never on a thread of the client's
// unless the client made the call there.
#pragma once

#include <cstdint>
#include <functional>

#include "libVkLiveSdk/UploadTokenInfo.h"
#include "libim/IMTypes.h"
#include "liveapi/RecordInfo.h"

#if defined(__GNUC__)
#define VKSDK_API __attribute__((visibility("default")))
#else
#define VKSDK_API
#endif

namespace NS_VelkanliveSdk {

class IVKLivePlayer;
using liveapi::RecordInfo;

// ---------------------------------------------------------------------------------------------------------------
// Plain types

// An opaque, pointer-sized window handle; 0 is no window.
using WindowHandle = uintptr_t;

// (code, text): code 0 is success. The text may be null and is valid only during the call.
using SdkCompletion = std::function<void(int code, const char* text)>;

// What happened to the streams of an OnStreamUpdated event.
enum RoomStreamUpdateType : int32_t {
    ROOM_STREAM_ADDED = 1,
    ROOM_STREAM_REMOVED = 2,
    ROOM_STREAM_BROKEN = 3,  // the stream stopped unexpectedly
};

// Transcoding level asked for when a remote stream is pulled; also the level bits of RoomStreamInfo.
enum ELiveStreamTC : int32_t {
    LIVE_STREAM_TC_ORIGINAL = 0,  // the stream as pushed
    LIVE_STREAM_TC_1 = 1,
    LIVE_STREAM_TC_2 = 2,
    LIVE_STREAM_TC_4 = 4,
};

// Device kinds of getDeviceList and of device-change notices (bits).
enum AVDeviceType : int32_t {
    AV_DEVICE_NONE = 0,
    AV_DEVICE_MICROPHONE = 1,
    AV_DEVICE_SPEAKER = 2,
    AV_DEVICE_CAMERA = 4,
    AV_DEVICE_SCREEN = 8,
    AV_DEVICE_WINDOW = 16,
    AV_DEVICE_MEDIA = 32,
};

// Play status of a pulled stream (PlayVideoStatusCallback). 156 (retrying, timed out or failed) is part of the
// contract but no road of this library reports it.
enum PlayVideoStatus : int32_t {
    PLAY_VIDEO_READY = 0,
    PLAY_VIDEO_PLAYING = 1,
    PLAY_VIDEO_PAUSED = 2,
    PLAY_VIDEO_FINISHED = 3,
    PLAY_VIDEO_FAILED = 156,
};

// Pixel formats of VideoFrame, named by the libyuv FourCC they convert from.
enum VideoFrameFormat : int32_t {
    VIDEO_FORMAT_I420 = 1,
    VIDEO_FORMAT_NV12 = 2,
    VIDEO_FORMAT_YU16 = 3,
    VIDEO_FORMAT_YUY2 = 4,
    VIDEO_FORMAT_UYVY = 5,
    VIDEO_FORMAT_RGBA = 6,
    VIDEO_FORMAT_ARGB = 7,
    VIDEO_FORMAT_ARGB_180 = 8,  // ARGB turned by 180 degrees
    VIDEO_FORMAT_ARGB32 = 9,    // B, G, R, A in memory: the 32-bit format the client asks for
    VIDEO_FORMAT_ABGR = 10,
    VIDEO_FORMAT_RGB3 = 11,  // 24 bits
    VIDEO_FORMAT_BGR3 = 12,  // 24 bits
};

// Source kinds of frames.
enum FrameSourceKind : int32_t {
    FRAME_SOURCE_OTHER = 0,
    FRAME_SOURCE_CAMERA = 1,
    FRAME_SOURCE_SCREEN = 2,
    FRAME_SOURCE_MEDIA = 3,
    FRAME_SOURCE_WINDOW = 4,
    FRAME_SOURCE_MIXED = 5,
};

// ---------------------------------------------------------------------------------------------------------------
// Records

// One stream of a room, handed as an array with OnStreamUpdated and copied field for field by the C API.
struct RoomStreamInfo {
    char userId[512] = {};    // owner of the stream, zero-terminated
    char streamId[512] = {};  // the stream's name, zero-terminated; the client looks streams up by it
    int32_t state = 0;        // 1, 2 or 3 from the back end's stream state; 0 for any other state
    int32_t nStreamId = 0;    // numeric stream id
    // Content bits: 1 camera video, 2 audio, 8 screen, 16 window, 32 media file, 64 mixed stream.
    int32_t streamtype = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t levels = 0;    // transcoding levels on offer, bits 1, 2 and 4 (ELiveStreamTC values)
    uint8_t hasAudio = 0;  // 1 when the stream carries audio
    int32_t di = 0;        // reserved: the back end's direction value, filled by the core road; not read by the client
    int32_t switchLM = 0;  // join-live switch mark of a removed stream: 0 none, 1 or 2
    int32_t mainSub = 0;   // reserved: main or auxiliary stream; not read by the client
};

// One video frame handed to every video callback. The engine's raw video frame is the same record.
struct VideoFrame {
    int32_t format = 0;       // VideoFrameFormat
    int32_t width = 0;        // pixels
    int32_t height = 0;       // pixels
    int32_t sourceKind = 0;   // FrameSourceKind
    int32_t size = 0;         // bytes of pixel data
    uint8_t* data = nullptr;  // tightly packed pixels, valid only during the callback
};
using RawVideoFrame = VideoFrame;

// One block of audio handed to the audio callbacks: the head of the engine's RawAudioBlock.
struct AudioFrame {
    int32_t sampleRate = 0;  // Hz
    int32_t channels = 0;
    int32_t frames = 0;       // samples per channel
    int32_t format = 0;       // the engine's audio format code (libobs numbering: 2 16-bit, 3 32-bit integer)
    int32_t sourceKind = 0;   // source bits: 1 microphone, 2 speaker, 4 media file took part
    int32_t size = 0;         // bytes of sample data
    uint8_t* data = nullptr;  // interleaved samples, valid only during the callback
};

// The engine's audio block: the audio frame record followed by fields that stay zero. A pointer to `frame` is what the
// audio callbacks receive.
struct RawAudioBlock {
    AudioFrame frame;
    int32_t reserved[4] = {};
};

// The local engine's video information of a device (GetLocalVideoInfo, GetVideoOutPutInfo).
struct LocalVideoInfo {
    int32_t format = 0;  // the engine's video format code
    int32_t fpsNum = 0;
    int32_t fpsDen = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t kbps = 0;
};

// The local engine's audio information of a device (GetLocalAudioInfo, GetAudioOutPutInfo).
struct LocalAudioInfo {
    int32_t sampleRate = 0;
    int32_t format = 0;    // the engine's audio format code
    int32_t speakers = 0;  // speaker layout
};

// What the player of a pulled stream found (GetRemoteVideoInfo, GetRemoteAudioInfo).
struct RemoteVideoInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t fps = 0;
};

struct RemoteAudioInfo {
    int32_t sampleRate = 0;
    int32_t channels = 0;
};

// One capture or playback device as getDeviceList and getDeviceInfo fill it.
class DeviceInfo {
public:
    virtual ~DeviceInfo() = default;

    char id[1024] = {};    // the client's device id; when empty the C API shows numId as decimal text
    char name[1024] = {};  // display name
    char desc[1024] = {};  // a path or description that the producing engine fills
    int32_t type = 0;      // copied by the C API as the device's fourth field
    intptr_t numId = 0;    // the engine's numeric device id
};

// ---------------------------------------------------------------------------------------------------------------
// Callback function types (called on the producing library's threads)

// Local frames of cameras, screens, windows and media files (operations 37-40, 91); `extra` is the engine's second
// argument (for media files and the media player: a pointer to an int32 holding the position in seconds).
typedef void (*VideoFrameCallback)(VideoFrame* frame, void* extra, void* userData);
// Media-file audio (operation 92).
typedef void (*AudioFrameCallback)(AudioFrame* frame, void* extra, void* userData);
// A device appeared (isNew true) or went (operation 44).
typedef void (*DeviceChangeCallback)(const char* deviceId, AVDeviceType type, bool isNew, void* userData);
// Frames of a pulled stream (operation 102).
typedef void (*PlayVideoCallback)(const char* userId, const char* streamId, VideoFrame* frame, void* userData);
// Play status (PlayVideoStatus) of a pulled stream (operation 103).
typedef void (*PlayVideoStatusCallback)(int status, const char* userId, const char* streamId, void* userData);
// State of a shared media file (operation 81) and of a media-file share's playback (operation 93).
typedef void (*MediaFileStatusCallback)(int state, const char* text, void* userData);
typedef MediaFileStatusCallback MediaFilePlayStatusCallback;
// The upload token (operation 128): a copy valid during the call, and the user value.
typedef void (*UploadTokenCallback)(const UploadTokenInfo* token, void* userData);

// ---------------------------------------------------------------------------------------------------------------
// Client callback interfaces. The client implements them; the library only calls them and never deletes them.

// Room, stream-list, join-live and merge-switch events (operation 47). Entries 0-10 are pure, 11 and 12 have empty
// default bodies, 13 is the destructor.
class ILiveRoomEvent {
public:
    // Streams of the room appeared, were removed or broke; the array lives only during the call.
    virtual void OnStreamUpdated(RoomStreamUpdateType type, const char* roomId, const RoomStreamInfo* streams,
                                 int count) = 0;
    // The own push was stopped from outside.
    virtual void OnPushStop() = 0;
    // A join-live (mic-link) step finished.
    virtual void OnCompleteJoinLive(int result) = 0;
    virtual void OnChangeRoleJoinLive(int result) = 0;
    virtual void OnChangeRoleRound(int result) = 0;
    // Never raised by this library.
    virtual void OnReserved5(int, int) = 0;
    virtual void OnReserved6(int, int) = 0;
    // A viewer asks to join the live.
    virtual void OnJoinLiveRequest(const char* fromUserId, const char* roomId) = 0;
    // The anchor answered a join request.
    virtual void OnJoinLiveRespond(int result, const char* fromUserId) = 0;
    // Audience monitoring was granted.
    virtual void OnMonitor(const char* pushUrl) = 0;
    // A round change was announced.
    virtual void OnRound(int value) = 0;
    // Publishing starts to move from the core road to a media vendor.
    virtual void OnMergeSwitchStart() {}
    // A media-vendor switch finished: 1 switched, 0 failed.
    virtual void OnMergeSwitch(int /*ok*/) {}
    virtual ~ILiveRoomEvent() = default;
};

// Live messages received inside a pulled stream (operation 130). Two entries, no destructor entry.
class ILiveQuestionEvent {
public:
    // `userData` is the pointer given with the registration.
    virtual void OnReceiveLiveMessage(const char* data, int size, void* userData) = 0;
    // The same message with the id of the played stream it came in, as the room's stream reports name it (empty when
    // the library cannot tell): the library calls this entry. A listener that does not take it hears the message
    // through OnReceiveLiveMessage.
    virtual void OnReceiveStreamLiveMessage(const char* /*streamId*/, const char* data, int size, void* userData) {
        OnReceiveLiveMessage(data, size, userData);
    }

protected:
    ~ILiveQuestionEvent() = default;
};

// IM messages for the client (operation 6), called on the IM library's threads.
class TVelkanExIMCallback {
public:
    virtual void onTextMessage(const IMSender* sender, const char* text) = 0;
    // A custom IM element that is not a live command; the message is a copy that lives during the call.
    virtual void onCustomMessage(const IMSender* sender, const IMCustomMsg* msg) = 0;
    // `value` is always 0.
    virtual void onGroupReportMessage(int reportType, const char* groupId, int value) = 0;
    virtual void onGroupTipsMessage(const char* groupId, int tipType, int memberCount) = 0;
    virtual ~TVelkanExIMCallback() = default;
};

// The account was logged in elsewhere (operation 8).
class TVelkanIMForceOfflineCallBack {
public:
    virtual ~TVelkanIMForceOfflineCallBack() = default;
    virtual void OnForceOffline() = 0;
};

// IM connection notices (SetConnCallback): called on an IM thread when the connection is lost and when it comes back.
class TIMConnCallBack {
public:
    virtual ~TIMConnCallBack() = default;
    virtual void OnConnected() = 0;
    virtual void OnDisconnected() = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Settings: the one way the client's settings reach the library.
//
// The library reads its settings (the live back end's hosts and scheme, the extra CA file, the IM senders allowed to
// send platform commands, its time limits, ...) from keys that begin with "vksdk." or "im.". They belong to the
// client's configuration; the client hands every such key to the library before the first initSdk, and each one
// again whenever it changes, so that the library never works from a value the client does not have. Without a key,
// the library's built-in default applies.
//
// SetSdkSetting(key, value): takes `value` for `key`; a null `value` forgets the key (the default applies again).
// Answers 0 when taken, -1 for a null key or a key of another prefix (nothing changes then). The value is used from
// the next operation that reads it; values are logged by key only. Any thread, also before getInstance.

VKSDK_API int SetSdkSetting(const char* key, const char* value);

// ---------------------------------------------------------------------------------------------------------------
// The SDK interface. Every operation is pure; the number before each is its position in the virtual table. The
// class has no data and no destructor entry: the SDK object is the process's own and is never deleted through it.

class VKSDK_API VelkanLiveSDK {
public:
    // The process-wide SDK object, created on first use.
    static VelkanLiveSDK* getInstance();

    /*   0 */ virtual void SetEnvMode(int env) = 0;
    /*   1 */ virtual int getSdkState() = 0;
    /*   2 */ virtual void SetLogPath(const char* path) = 0;
    /*   3 */ virtual const char* GetLogPath() = 0;
    /*   4 */ virtual int SetLogLevel(int level) = 0;
    /*   5 */ virtual int GetLogLevel() = 0;
    /*   6 */ virtual void SetIMCallback(TVelkanExIMCallback* callback) = 0;
    /*   7 */ virtual void SetDisConnectCallBack(SdkCompletion callback) = 0;
    /*   8 */ virtual void SetForceOfflineCallback(TVelkanIMForceOfflineCallBack* callback) = 0;
    /*   9 */ virtual int initSdk(const char* appId, const char* userId, const char* token, const char* account,
                                  SdkCompletion done) = 0;
    /*  10 */ virtual int unInitSdk(SdkCompletion done) = 0;
    /*  11 */ virtual const char* getVersion() = 0;
    // type: AVDeviceType bits; count: in, the room in `list` (150); out, the entries filled.
    /*  12 */ virtual int getDeviceList(int type, DeviceInfo* list, int* count) = 0;
    /*  13 */ virtual int getDeviceInfo(const char* deviceId, DeviceInfo* info) = 0;
    /*  14 */ virtual int getDeviceState(const char* deviceId) = 0;
    /*  15 */ virtual int openCameraPreview(const char* szCameraId, WindowHandle hView) = 0;
    /*  16 */ virtual int closeCameraPreview(const char* szCameraId) = 0;
    /*  17 */ virtual int openCamera(const char* szCameraId, WindowHandle hView) = 0;
    /*  18 */ virtual int closeCamera(const char* szCameraId) = 0;
    /*  19 */ virtual int openMic(const char* szMicId) = 0;
    /*  20 */ virtual int closeMic(const char* szMicId) = 0;
    /*  21 */ virtual int openSpeaker(const char* szSpeakerId) = 0;
    /*  22 */ virtual int closeSpeaker(const char* szSpeakerId) = 0;
    /*  23 */ virtual int openScreenShare(const char* szScreenId, int left, int top, int right, int bottom,
                                          int fps) = 0;
    /*  24 */ virtual int closeScreenShare(const char* szScreenId) = 0;
    /*  25 */ virtual int openWindowShare(WindowHandle window, int fps) = 0;
    /*  26 */ virtual int closeWindowShare(WindowHandle window) = 0;
    /*  27 */ virtual int openWindow(WindowHandle window, int flag, int fps) = 0;
    /*  28 */ virtual int closeWindow(WindowHandle window) = 0;
    // deviceIds: ids joined by ";"; count above 0; streamKey: the caller's buffer, receives the new push's key.
    /*  29 */ virtual void startPushStream(const char* deviceIds, int count, char* streamKey, SdkCompletion done) = 0;
    /*  30 */ virtual int stopPushStream(const char* streamId, SdkCompletion done) = 0;
    /*  31 */ virtual bool LoopbackMic(const char* micId, bool loop) = 0;
    /*  32 */ virtual int GetMicVolume(const char* szMicId) = 0;
    /*  33 */ virtual void setMicVolume(const char* szMicId, int value) = 0;
    /*  34 */ virtual void SetMicMute(const char* szMicId, bool mute) = 0;
    /*  35 */ virtual void SetSpeakerVolume(const char* playerId, int value) = 0;
    /*  36 */ virtual int GetSpeakerVolume(const char* playerId) = 0;
    /*  37 */ virtual int setScreenCallBack(const char* szDeviceId, VideoFrameCallback callback, void* userData) = 0;
    /*  38 */ virtual int setCameraCallBack(const char* szCameraId, VideoFrameCallback callback, void* userData) = 0;
    /*  39 */ virtual int setCameraPreTreatmentCallBack(const char* szDeviceId, VideoFrameCallback callback,
                                                        void* userData) = 0;
    /*  40 */ virtual int setWindowCallBack(const char* szWindowId, VideoFrameCallback callback, void* userData) = 0;
    // 41-43: placeholders; they do nothing and answer 0.
    /*  41 */ virtual int Reserved41(int, int, int, int) = 0;
    /*  42 */ virtual int Reserved42() = 0;
    /*  43 */ virtual void Reserved43(int, int) = 0;
    /*  44 */ virtual void SetDeviceChangeCallback(DeviceChangeCallback callback, void* userData) = 0;
    /*  45 */ virtual int StartPullStream(const char* pszStreamId, ELiveStreamTC level) = 0;
    /*  46 */ virtual int StopPullStream(const char* pszStreamId) = 0;
    /*  47 */ virtual void SetLiveRoomEventCallback(ILiveRoomEvent* callback) = 0;
    /*  48 */ virtual void RespondJoinLiveRequest(const char* userId, int result) = 0;
    /*  49 */ virtual void startJoinLive() = 0;
    /*  50 */ virtual int RequestJoinLive() = 0;
    /*  51 */ virtual int RequestUnJoinLive() = 0;
    /*  52 */ virtual int SendCustomMessage(const IMCustomMsg* msg, int sendValue) = 0;
    /*  53 */ virtual int SendC2CCustomMessage(const char* userId, const IMCustomMsg* msg, int sendValue) = 0;
    /*  54 */ virtual int SendC2CMessage(const char* userId, const char* text, int sendValue) = 0;
    /*  55 */ virtual int SendGroupMessage(const char* text, int sendValue) = 0;
    /*  56 */ virtual int entryRoom(const char* roomId, int type, int flag, int needRecord, const char* userId,
                                    const char* phone, const char* companyId, const char* companyName,
                                    const char* liveSubject, SdkCompletion done) = 0;
    /*  57 */ virtual int leaveRoom(const char* roomId, SdkCompletion done) = 0;
    /*  58 */ virtual bool OpenVideoDeviceTest(const char* deviceName, WindowHandle window) = 0;
    /*  59 */ virtual bool CloseVideoDeviceTest() = 0;
    /*  60 */ virtual bool OpenAudioDeviceTest(const char* deviceName) = 0;
    /*  61 */ virtual bool CloseAudioDeviceTest() = 0;
    // 62, 63: placeholders; they answer false.
    /*  62 */ virtual bool Reserved62(int) = 0;
    /*  63 */ virtual bool Reserved63() = 0;
    /*  64 */ virtual int startDeviceTest(void* callback, void* userData) = 0;
    /*  65 */ virtual int stopDeviceTest(void* callback, void* userData) = 0;
    // 66, 67, 70, 71: the local engine's records of the device; null when unknown.
    /*  66 */ virtual const LocalVideoInfo* GetLocalVideoInfo(const char* deviceId) = 0;
    /*  67 */ virtual const LocalAudioInfo* GetLocalAudioInfo(const char* deviceId) = 0;
    // 68, 69: valid until the pull of the stream stops; null without a player.
    /*  68 */ virtual const RemoteVideoInfo* GetRemoteVideoInfo(const char* streamId) = 0;
    /*  69 */ virtual const RemoteAudioInfo* GetRemoteAudioInfo(const char* streamId) = 0;
    /*  70 */ virtual const LocalVideoInfo* GetVideoOutPutInfo(const char* deviceId) = 0;
    /*  71 */ virtual const LocalAudioInfo* GetAudioOutPutInfo(const char* deviceId) = 0;
    // 72-74 and 126 answer only what was measured: -1 while a figure is not measured (yet), never a made-up one.
    // The pushed stream's last video and audio encode time in milliseconds.
    /*  72 */ virtual int GetVideoEncodeMS(const char* streamId) = 0;
    /*  73 */ virtual int GetAudioEncodeMS(const char* streamId) = 0;
    // The push bit rate in kbit/s of one pushed stream, or of all of them (null or empty id: the sum of those measured;
    // 0 without a push).
    /*  74 */ virtual int GetPushBandwidth(const char* streamId) = 0;
    /*  75 */ virtual int GetPushStreamStat(const char* streamId) = 0;
    // Each output may be null.
    /*  76 */ virtual void GetSysStatusInfo(int* systemCpu, int* reserved1, int* processCpu, int* reserved2) = 0;
    /*  77 */ virtual double GetDroppedFramesPercent(const char* streamId) = 0;
    /*  78 */ virtual int setRcInfo(int value) = 0;
    /*  79 */ virtual void EnableStreamRecord(const char* streamId, bool enable) = 0;
    /*  80 */ virtual int SetMediaFilePosition(const char* fileName, int position) = 0;
    /*  81 */ virtual int ShareMediaFile(const char* fileName, bool loop, MediaFileStatusCallback callback,
                                         void* userData) = 0;
    /*  82 */ virtual int CloseMediaFile(const char* fileName) = 0;
    /*  83 */ virtual bool PauseShareMediaFile() = 0;
    /*  84 */ virtual bool ResumeShareMediaFile() = 0;
    /*  85 */ virtual int GetMediaFileBitrate() = 0;
    /*  86 */ virtual bool SeekSharedMediaFile(int seconds) = 0;
    /*  87 */ virtual int GetMediaFileDuration() = 0;
    /*  88 */ virtual int GetMediaFilePosition() = 0;
    /*  89 */ virtual bool SetMediaFileVolume(float volume) = 0;
    /*  90 */ virtual float GetMediaFileVolume() = 0;
    /*  91 */ virtual int setMediaFileVideoFrameCallBack(const char* szFileName, VideoFrameCallback callback,
                                                         void* userData) = 0;
    /*  92 */ virtual int SetMediaFileAudioFrameCallback(const char* fileName, AudioFrameCallback callback,
                                                         void* userData) = 0;
    /*  93 */ virtual int SetMediaFilePlayStatusCallback(const char* fileName, MediaFilePlayStatusCallback callback,
                                                         void* userData) = 0;
    /*  94 */ virtual int StartRecord(const char* szRoomId, const char* szStreamIds, SdkCompletion done) = 0;
    /*  95 */ virtual int endRecord(const char* szRoomId, const char* szStreamIds, SdkCompletion done) = 0;
    // list: room for 32 entries (null is refused); answers the number filled.
    /*  96 */ virtual int GetRecordInfos(RecordInfo* list) = 0;
    /*  97 */ virtual bool MonitorAudience(const char* appId, const char* szUserId, const char* szRoomId,
                                           SdkCompletion done) = 0;
    /*  98 */ virtual bool StopMonitorAudience(const char* szUserId, const char* szRoomId, const char* szAudienceId,
                                               SdkCompletion done) = 0;
    /*  99 */ virtual void SetJoinLiveInfo(const char* server) = 0;
    /* 100 */ virtual void changeRole(int role) = 0;
    /* 101 */ virtual void saveSlave(const char* slaveUserId, bool flag) = 0;
    // format: the VideoFrameFormat the client wants (it asks for 9).
    /* 102 */ virtual bool SetPlayVideoCallback(const char* streamId, int format, PlayVideoCallback callback,
                                                void* userData) = 0;
    /* 103 */ virtual bool SetPlayVideoStatusCallback(const char* streamId, PlayVideoStatusCallback callback,
                                                      void* userData) = 0;
    // window 0 takes the picture off the window.
    /* 104 */ virtual bool SetPullStreamRender(const char* streamId, WindowHandle window) = 0;
    /* 105 */ virtual bool SetPullStreamVolume(float volume) = 0;
    /* 106 */ virtual float GetPullStreamVolume() = 0;
    // 107, 109: placeholders; they do nothing.
    /* 107 */ virtual void Reserved107(int) = 0;
    // The listener told of a lost and a regained IM connection, on an IM thread; null clears it. The client keeps it
    // alive while it is set.
    /* 108 */ virtual void SetConnCallback(TIMConnCallBack* callback) = 0;
    /* 109 */ virtual void Reserved109(int) = 0;
    /* 110 */ virtual int ChangeRoleWhenRound(bool anchor, SdkCompletion done) = 0;
    /* 111 */ virtual bool OpenAccompany() = 0;
    /* 112 */ virtual bool CloseAccompany() = 0;
    /* 113 */ virtual int SetJoinActionFlag() = 0;
    /* 114 */ virtual void StartSlaveJoinLive() = 0;
    /* 115 */ virtual int Release() = 0;
    /* 116 */ virtual int pausePushStream(const char* streamId, int flag) = 0;
    /* 117 */ virtual int resumePushStream(const char* streamId, int flag) = 0;
    /* 118 */ virtual int pausePullStream(const char* streamId, int flag) = 0;
    /* 119 */ virtual int resumePullStream(const char* streamId, int flag) = 0;
    // 120: placeholder; does nothing.
    /* 120 */ virtual void Reserved120(int, int, int, int) = 0;
    /* 121 */ virtual void SetIMSDK(const char* szImToken, const char* szBizNo, const char* szAccountType,
                                    const char* szImAppId) = 0;
    /* 122 */ virtual void SetBizType(int type) = 0;
    // A new player, owned by the caller until DestroyMediaPlayer.
    /* 123 */ virtual IVKLivePlayer* CreateMediaPlayer() = 0;
    // Deletes the player through its virtual destructor; null does nothing.
    /* 124 */ virtual void DestroyMediaPlayer(IVKLivePlayer* player) = 0;
    /* 125 */ virtual bool GetRoomPullStreams() = 0;
    // The latest round-trip time in milliseconds (at most 500), -1 while none is measured; `grade` (may be null)
    // receives the network grade (0 good, 1 fair, 2 poor; poor while nothing is measured).
    /* 126 */ virtual double GetPingLatency(int* grade) = 0;
    // Stores the value and hands it to the local engine.
    /* 127 */ virtual int SetConfigValue(int value) = 0;
    /* 128 */ virtual bool GetFileUploadToken(UploadTokenCallback callback, void* userData) = 0;
    /* 129 */ virtual int ChangePullStreamQuality(const char* streamId, ELiveStreamTC level) = 0;
    // A null listener keeps the previous one.
    /* 130 */ virtual void SetLiveQuestionCallback(ILiveQuestionEvent* callback, void* userData) = 0;
    /* 131 */ virtual void sendLiveMessage(const char* userdata, int datasize) = 0;
    /* 132 */ virtual void UpLoadSDKLogs() = 0;

protected:
    VelkanLiveSDK() = default;
    VelkanLiveSDK(const VelkanLiveSDK&) = default;
    VelkanLiveSDK(VelkanLiveSDK&&) = default;
    VelkanLiveSDK& operator=(const VelkanLiveSDK&) = default;
    VelkanLiveSDK& operator=(VelkanLiveSDK&&) = default;
    ~VelkanLiveSDK() = default;
};

// ---------------------------------------------------------------------------------------------------------------
// Result codes, returned by int-status operations or handed to completions with the texts beside them. Texts with
// placeholders are formatted with the values the producing operation names. Codes without a text are only returned.

namespace SdkCode {

constexpr int kOk = 0;
constexpr char kTextSuccess[] = "success";
constexpr char kTextUninitSuccess[] = "uninit success";
constexpr char kTextStopPushOk[] = "stopPushStream ok";
constexpr char kTextEnterRoomSucc[] = "enter live room succ";
constexpr char kTextLeaveRoomSucc[] = "leave live room succ";

// An argument is missing or empty (an empty stream id), or the operation failed without a code of its own.
constexpr int kInvalidArgument = -1;
constexpr char kTextStopPushInvalidId[] = "sdk:stopPushStream stream id invalid.";

// The core library or the start-up configuration request failed during initSdk.
constexpr int kInitCoreFailed = 7000;
constexpr char kTextInitCoreFailed[] = "sdk:init AVCore av sdk fail";

// initSdk while already initialised.
constexpr int kRepeatInit = 7001;
constexpr char kTextRepeatInit[] = "repeat init";

// IM login failed during initSdk.
constexpr int kImLoginFailed = 7004;
constexpr char kTextImLoginFailed[] = "onError login fail";

// getDeviceList without an output array, or out of memory for the list.
constexpr int kDeviceListFailed = 7005;

// The SDK is not initialised; also every C API function when no SDK object exists.
constexpr int kNotInit = 8000;
constexpr char kTextNotInit[] = "SDK not init";
constexpr char kTextEntryRoomNotInit[] = "sdk:entryRoom SDK not init. rId:'%s'";
constexpr char kTextStartPushNotInit[] = "sdk:startPushStream SDK not init.";
constexpr char kTextStopPushNotInit[] = "sdk:stopPushStream SDK not init.";
constexpr char kTextOpenRecordNotInit[] = "open record SDK not init";
constexpr char kTextCloseRecordNotInit[] = "close record SDK not init";
constexpr char kTextApiNotCreated[] = "api.c sdk not create.";

// An IM send while IM is not logged in.
constexpr int kImNotLoggedIn = 8001;

// The core library's or the local engine's audio/video start failed.
constexpr int kAvInitFailed = 8002;
constexpr char kTextAvInitFailed[] = "av init failed";

// Entering a room or stopping monitoring while not logged in to IM.
constexpr int kNotLoginIm = 8007;
constexpr char kTextEntryRoomNotLoginIm[] = "sdk:entryRoom not login IM";
constexpr char kTextEntryRoomExNotLoginIm[] = "sdk:entryRoomEx not login IM";
constexpr char kTextNotLoginIm[] = "not login IM";

// Entering a room while entering or already inside.
constexpr int kAlreadyInRoom = 8008;
constexpr char kTextEntryRoomEntering[] = "sdk:entryRoom entering live room";
constexpr char kTextEntryRoomAlreadyIn[] = "sdk:entryRoom already in live room";
constexpr char kTextEntryRoomExEntering[] = "sdk:entryRoomEx entering live room";
constexpr char kTextEntryRoomExAlreadyIn[] = "sdk:entryRoomEx already in live room";

// Entering a room while still pushing; starting a recording without a push.
constexpr int kStillPushing = 8010;
constexpr char kTextEntryRoomStillPushing[] = "sdk:entryRoom still in pushing state in live room";
constexpr char kTextOpenRecordNotPushing[] = "open record not in pushing state in live room";

// Entering the room failed (core library or back end).
constexpr int kEnterRoomFailed = 8012;
constexpr char kTextEnterAvcFailed[] = "enter avc fail";
constexpr char kTextEnterLiveFailed[] = "enter live failed";
constexpr char kTextEnterLiveFail[] = "enter live fail";
constexpr char kTextEntryRoomExApiFailed[] = "entryRoomEx room api failed";

// Not in a room; IM error while entering.
constexpr int kNotInRoom = 8014;
constexpr char kTextNotEnterRoom[] = "not enter live room";
constexpr char kTextImEnterRoomFailed[] = "onError enter live room fail";

// Stopping monitoring that was not started.
constexpr int kNotMonitoring = 8015;
constexpr char kTextNotMonitoring[] = "not monitor audience";

// Recording while not logged in to IM.
constexpr int kRecordNotLoginIm = 8097;
constexpr char kTextOpenRecordNotLoginIm[] = "open record not login IM";
constexpr char kTextCloseRecordNotLoginIm[] = "close record not login IM";

// Recording while not in a room.
constexpr int kRecordNotInRoom = 8098;
constexpr char kTextOpenRecordNotInRoom[] = "open record not in live room";
constexpr char kTextCloseRecordNotInRoom[] = "close record not in live room";

// Leaving the room failed at the back end.
constexpr int kLeaveRoomFailed = 8101;
constexpr char kTextLeaveRoomFailed[] = "leave live room fail";

// IM error while leaving the room.
constexpr int kImLeaveRoomFailed = 8102;
constexpr char kTextImLeaveRoomFailed[] = "on error leave live room fail";

// Pushing while not logged in to IM (text kTextNotLoginIm).
constexpr int kPushNotLoginIm = 8200;

// Pushing while not in a room (text kTextNotEnterRoom).
constexpr int kPushNotInRoom = 8201;

// A device of that kind is already pushing.
constexpr int kKindAlreadyPushing = 8202;
constexpr char kTextAlreadyPushCamera[] = "already in push camera";
constexpr char kTextAlreadyPushMic[] = "sdk:stopPushStream already in push Mic.";
constexpr char kTextAlreadyPushSpeaker[] = "sdk:stopPushStream already in push Speaker.";
constexpr char kTextAlreadyPushScreen[] = "sdk:stopPushStream already in push Screen.";
constexpr char kTextAlreadyPushWindow[] = "sdk:stopPushStream already in push Window.";
constexpr char kTextAlreadyPushMedia[] = "sdk:stopPushStream already in push Media.";

// The local push failed or was stopped.
constexpr int kLocalPushFailed = 8203;
constexpr char kTextLocalPushFailed[] = "local push failed";
constexpr char kTextPushLocalApiFailed[] = "push local api failed";
constexpr char kTextLocalPushStoppedOutside[] = "local push failed,stopped by outside stopstream";

// Two devices of one kind in one push.
constexpr int kSameTypeDevice = 8205;
constexpr char kTextSameTypeDevice[] = "not allow same type device";

// A listed device is not open.
constexpr int kDeviceNotOpen = 8206;
constexpr char kTextVideoDeviceNotOpen[] = "current video device not open.";
constexpr char kTextAudioDeviceNotOpen[] = "current audio device not open.";

// The user is not the anchor.
constexpr int kNotAnchor = 8207;
constexpr char kTextNotAnchor[] = "current role is not anchor.";

// A listed device is already pushing, or a push is starting.
constexpr int kDevicePushing = 8208;
constexpr char kTextVideoDevicePushing[] = "current video device pushing.";
constexpr char kTextAudioDevicePushing[] = "current audio device pushing.";
constexpr char kTextStartingPush[] = "starting push now";

// The stream broke (also to the disconnect listener).
constexpr int kStreamDisconnected = 8209;
constexpr char kTextStreamDisconnected[] = "stream disconnected";

// The stream failed to connect.
constexpr int kStreamConnectFailed = 8210;
constexpr char kTextStreamConnectFailed[] = "stream connect failed";

// No open device for the push; also a failed core-library publish.
constexpr int kNoDevice = 8211;
constexpr char kTextNotOpenDevice[] = "not open device.";
constexpr char kTextStartPushNoDevice[] = "sdk:startPushStream no device. list:'%s'";

// A device whose push type is not recognised.
constexpr int kUnknownPushType = 8212;
constexpr char kTextUnknownPushType[] = "unknown device pushtype";

// The stream, or its push address, is invalid.
constexpr int kStreamInvalid = 8213;
constexpr char kTextStreamInvalid[] = "stream invalided";

// Applying for a push stream at the back end failed (or the back end's apply text).
constexpr int kApplyStreamFailed = 8230;
constexpr char kTextApplyStreamFailed[] = "apply stream failed";
constexpr char kTextApplyPreset[] = "preset";

// Stopping the local stream failed.
constexpr int kStopStreamFailed = 8305;
constexpr char kTextStopStreamFailed[] = "stop stream local failed";

// A frame callback could not be installed: the device is in use, or the local engine refused it.
constexpr int kCallbackRefused = 9000;

// A back-end reply was unreadable.
constexpr int kParseFailed = 9020;
constexpr char kTextParseDataFailed[] = "parse data failed";
constexpr char kTextFailed[] = "failed";

// The stream is not pushing (also RequestJoinLive refused; pause and resume of a push that is not running).
constexpr int kNotPushing = 9030;
constexpr char kTextStopPushNotStarted[] = "sdk:stopPushStream not start push stream. sId:'%s'";

// Device operations.
constexpr int kDeviceInUse = 9071;        // opening a device that is in use
constexpr int kDeviceAlreadyOpen = 9100;  // opening a device that is already open
constexpr int kDeviceNotOpened = 9101;    // closing a device that is not open
constexpr int kDeviceOpenFailed = 9102;   // the engine failed to open the device
constexpr int kScreenRectInvalid = 9103;  // a screen share with a bad rectangle
constexpr char kTextScreenRectInvalid[] = "open screen fail[param error]";
constexpr int kDeviceCloseFailed = 9104;  // the engine failed to close the device
constexpr int kDeviceIdInvalid = 9150;    // the id is empty or names no device of the engine
constexpr int kDeviceCloseInUse = 9151;   // closing a device that is in use

// Ending a recording without a push.
constexpr int kCloseRecordNotPushing = 9257;
constexpr char kTextCloseRecordNotPushing[] = "close record not in pushing state in live room";

// initSdk while the IM login is still in progress, or with a token that does not parse.
constexpr int kInitEnvParam = 9300;
constexpr char kTextInitEnvParam[] = "sdk:init env param fail";

// The back end refused the room (its codes 20003 and 20004).
constexpr int kRoomRefused = 9700;

}  // namespace SdkCode

}  // namespace NS_VelkanliveSdk
