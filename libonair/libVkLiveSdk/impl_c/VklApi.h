/* The media library's SDK as plain C functions: fixed C records, C callback functions with a user-data pointer, and
   one function per SDK operation, each working on the process's SDK object that VKL_CreateInstance obtains. This
   header is C and C++ alike; no C++ type crosses it.

   Order of use: VKL_CreateInstance, the callback setters, VKL_Init, room, device and stream functions, VKL_Uninit,
   VKL_Distroy. Without an SDK object every function logs "api.c sdk not create." and answers 8000 (or the value its
   comment names); a function with a completion reports (8000, "api.c sdk not create.") through its callback.
   Required pointer arguments answer -1 when null.

   Texts in the records are zero-terminated; a text that fills its whole field is read up to the field's end and no
   further. Texts handed to callbacks, and the arrays and frames they receive, are valid only during the call.

   Threads: the functions may be called from any thread; callbacks arrive on the SDK's threads (IM, core library,
   media, worker). */
#ifndef VKL_API_H
#define VKL_API_H

#include <stdint.h>

#include "common/OnairExport.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VKL_TEXT_FIELD 512

/* An opaque, pointer-sized window handle; 0 is no window. */
typedef uintptr_t VKL_Window;

/* ------------------------------------------------------------------------------------------------------------
   Records */

/* VKL_Init's arguments. */
typedef struct VKL_InitInfo {
    int32_t env; /* back-end environment number */
    char aId[VKL_TEXT_FIELD];
    char uId[VKL_TEXT_FIELD];
    char key[VKL_TEXT_FIELD]; /* the init token: a secret */
    char acc[VKL_TEXT_FIELD];
} VKL_InitInfo;

/* VKL_EnterLiveRoom's arguments. liveSubject ends the record and runs on past it (allocate room for it); it is read
   up to VKL_TEXT_FIELD - 1 characters. */
typedef struct VKL_RoomInfo {
    int32_t type;
    int32_t flag;
    int32_t needRecord;
    char roomId[VKL_TEXT_FIELD];
    char userId[VKL_TEXT_FIELD];
    char phone[VKL_TEXT_FIELD];
    char companyId[VKL_TEXT_FIELD];
    char companyName[VKL_TEXT_FIELD];
    int32_t reserved;
    char liveSubject[];
} VKL_RoomInfo;

/* One device of VKL_GetDeviceList and VKL_GetDeviceInfo. */
typedef struct VKL_DeviceInfo {
    char id[VKL_TEXT_FIELD]; /* the SDK's id; when that is empty, the numeric device id as decimal text */
    char name[VKL_TEXT_FIELD];
    char desc[VKL_TEXT_FIELD]; /* a path or description of the device */
    int32_t type;
} VKL_DeviceInfo;

/* One stream of a room (the SDK's RoomStreamInfo, field for field). */
typedef struct VKL_StreamInfo {
    char userId[VKL_TEXT_FIELD];
    char streamId[VKL_TEXT_FIELD];
    int32_t state;
    int32_t nStreamId;
    int32_t streamtype; /* 1 camera video, 2 audio, 8 screen, 16 window, 32 media file, 64 mixed stream */
    int32_t width;
    int32_t height;
    int32_t levels; /* transcoding levels on offer: bits 1, 2, 4 */
    uint8_t hasAudio;
    int32_t di;
    int32_t switchLM;
    int32_t mainSub;
} VKL_StreamInfo;

/* The sender of an IM text or custom message. */
typedef struct VKL_IMSender {
    int32_t serverTime; /* seconds */
    char userId[VKL_TEXT_FIELD];
    char userName[VKL_TEXT_FIELD];
    char userExtra[VKL_TEXT_FIELD];
} VKL_IMSender;

/* A custom message to send: the data text, then the description text, which ends the record and runs on past it
   (read up to 8191 characters). */
typedef struct VKL_CustomMessage {
    char data[1024];
    char desc[];
} VKL_CustomMessage;

/* A received custom message (the IM payload of kind 2). */
typedef struct VKL_IMCustomMsg {
    char data[8192];
    char desc[8192];
} VKL_IMCustomMsg;

/* IM payloads of kinds 3 and 4. A group id of 512 characters or more stays empty. */
typedef struct VKL_GroupReport {
    int32_t reportType;
    char groupId[VKL_TEXT_FIELD];
} VKL_GroupReport;

typedef struct VKL_GroupTips {
    int32_t tipType;
    int32_t memberCount;
    char groupId[VKL_TEXT_FIELD];
} VKL_GroupTips;

/* A video frame (a copy of the SDK's VideoFrame); data is valid during the callback only. */
typedef struct VKL_VideoFrame {
    int32_t format; /* 1 I420, 2 NV12, ..., 9 32-bit B, G, R, A */
    int32_t width;
    int32_t height;
    int32_t sourceKind; /* 1 camera, 2 screen, 3 media file, 4 window, 5 mixed stream, 0 other */
    int32_t size;
    uint8_t* data;
} VKL_VideoFrame;

/* A block of media-file audio (a copy of the SDK's audio frame). */
typedef struct VKL_AudioFrame {
    int32_t sampleRate;
    int32_t channels;
    int32_t frames;
    int32_t format;
    int32_t sourceKind;
    int32_t size;
    uint8_t* data;
} VKL_AudioFrame;

/* The information records the six information functions hand back. */
typedef struct VKL_LocalVideoInfo {
    int32_t format;
    int32_t fpsNum;
    int32_t fpsDen;
    int32_t width;
    int32_t height;
    int32_t kbps;
} VKL_LocalVideoInfo;

typedef struct VKL_LocalAudioInfo {
    int32_t sampleRate;
    int32_t format;
    int32_t speakers;
} VKL_LocalAudioInfo;

typedef struct VKL_RemoteVideoInfo {
    int32_t width;
    int32_t height;
    int32_t fps;
} VKL_RemoteVideoInfo;

typedef struct VKL_RemoteAudioInfo {
    int32_t sampleRate;
    int32_t channels;
} VKL_RemoteAudioInfo;

/* ------------------------------------------------------------------------------------------------------------
   Callbacks */

/* SDK events: 1 init result, 2 uninit result, 3 forced offline (code 0, text "forece offline"), 4 connection broken
   (the disconnect's code and text). */
#define VKL_SDK_EVENT_INIT 1
#define VKL_SDK_EVENT_UNINIT 2
#define VKL_SDK_EVENT_FORCE_OFFLINE 3
#define VKL_SDK_EVENT_DISCONNECT 4
typedef void (*VKL_SdkEventCallback)(int event, int code, const char* text, void* userData);

/* IM messages: 1 text (VKL_IMSender*, const char*), 2 custom (VKL_IMSender*, VKL_IMCustomMsg*), 3 group report (null,
   VKL_GroupReport*), 4 group tips (null, VKL_GroupTips*). */
typedef void (*VKL_IMCallback)(int kind, const void* sender, const void* payload, void* userData);

/* Room events: 1 room entered (value the result, text its text), 2 room left, 3 join-live completed or round-change
   role, 4 join-live role change, 5 join-live answer (value the result), 6 VKL_Round's result. */
#define VKL_ROOM_EVENT_ENTERED 1
#define VKL_ROOM_EVENT_LEFT 2
#define VKL_ROOM_EVENT_JOIN_LIVE 3
#define VKL_ROOM_EVENT_JOIN_LIVE_ROLE 4
#define VKL_ROOM_EVENT_JOIN_LIVE_RESPOND 5
#define VKL_ROOM_EVENT_ROUND 6
typedef void (*VKL_RoomEventCallback)(const char* roomId, int event, int value, const char* text, void* userData);

/* Streams of the room were added (1), removed (2) or broke (3); array is null when count is 0. */
typedef void (*VKL_StreamUpdatedCallback)(const char* roomId, int updateType, VKL_StreamInfo* array, int count,
                                          void* userData);

/* Push status: action 0 start (stream is the new push's key), 1 stop (stream is the id given). */
typedef void (*VKL_PushStatusCallback)(const char* stream, int action, int code, const char* text, void* userData);

typedef void (*VKL_VideoFrameCallback)(VKL_VideoFrame* frame, void* userData);
typedef void (*VKL_AudioFrameCallback)(VKL_AudioFrame* frame, void* userData);
/* A device appeared (isNew 1) or went (0); type: 1 microphone, 2 speaker, 4 camera, 8 screen, 16 window. */
typedef void (*VKL_DeviceChangeCallback)(const char* deviceId, int type, int isNew, void* userData);
/* A media-file share's state as code; value is 0. */
typedef void (*VKL_MediaFileStatusCallback)(int code, int value, void* userData);
typedef void (*VKL_PullVideoCallback)(const char* userId, const char* streamId, VKL_VideoFrame* frame, void* userData);
/* Play status of a pulled stream: 0 ready, 1 playing, 2 paused, 3 finished; text is empty. */
typedef void (*VKL_PullStatusCallback)(const char* streamId, const char* userId, int status, const char* text,
                                       void* userData);

/* ------------------------------------------------------------------------------------------------------------
   Functions */

/* One of the client's "vksdk." or "im." settings for the library (SetSdkSetting of the SDK header): call it for each
   before VKL_Init and again when one changes; a null value forgets the key. 0 when taken, -1 when refused. Needs no
   SDK object. */
ONAIR_EXPORT int VKL_SetSetting(const char* key, const char* value);
/* The SDK object: 0, or -1 when none came back. */
ONAIR_EXPORT int VKL_CreateInstance(void);
/* Releases the SDK object; device and media-file functions answer 8000 afterwards. */
ONAIR_EXPORT void VKL_Distroy(void);
/* Initialises; the result arrives as SDK event 1. A null record reports (1, -1, "api.c parametrization is
   invalid"). */
ONAIR_EXPORT void VKL_Init(const VKL_InitInfo* info);
/* Uninitialises; the result arrives as SDK event 2. */
ONAIR_EXPORT void VKL_Uninit(void);
ONAIR_EXPORT void VKL_SetSdkEventCallback(VKL_SdkEventCallback fn, void* userData);
ONAIR_EXPORT void VKL_SetLogPath(const char* path);
/* Without an SDK object: "". */
ONAIR_EXPORT const char* VKL_GetLogPath(void);
ONAIR_EXPORT int VKL_SetLogLevel(int level);
/* Without an SDK object: 300. */
ONAIR_EXPORT int VKL_GetLogLevel(void);
/* Without an SDK object: "". */
ONAIR_EXPORT const char* VKL_GetVersion(void);

ONAIR_EXPORT void VKL_ChangeRole(int role);
ONAIR_EXPORT void VKL_SaveSlave(const char* slaveUserId, int flag);
ONAIR_EXPORT void VKL_SlaveJoinLive(void);
/* Takes the string member "lmip" of a JSON root that has an object member "data". */
ONAIR_EXPORT void VKL_SetJoinLiveInfo(const char* json);

/* Status figures; without an SDK object 0 (0.0). */
ONAIR_EXPORT int VKL_GetVideoEncodeMS(const char* streamId);
ONAIR_EXPORT int VKL_GetAudioEncodeMS(const char* streamId);
ONAIR_EXPORT double VKL_GetDroppedFramesPercent(const char* streamId);
ONAIR_EXPORT double VKL_GetPushBandwidth(const char* streamId);

/* The SDK's information records, valid as the SDK states (null when it has none, or without an SDK object). */
ONAIR_EXPORT const VKL_LocalVideoInfo* VKL_GetLocalVideoInfo(const char* deviceId);
ONAIR_EXPORT const VKL_LocalAudioInfo* VKL_GetLocalAudioInfo(const char* deviceId);
ONAIR_EXPORT const VKL_RemoteVideoInfo* VKL_GetRemoteVideoInfo(const char* streamId);
ONAIR_EXPORT const VKL_RemoteAudioInfo* VKL_GetRemoteAudioInfo(const char* streamId);
ONAIR_EXPORT const VKL_LocalVideoInfo* VKL_GetVideoOutPutInfo(const char* deviceId);
ONAIR_EXPORT const VKL_LocalAudioInfo* VKL_GetAudioOutPutInfo(const char* deviceId);

ONAIR_EXPORT int VKL_SendCustomMessage(const VKL_CustomMessage* msg, int sendValue);
ONAIR_EXPORT int VKL_SendC2CCustomMessage(const char* userId, const VKL_CustomMessage* msg, int sendValue);
ONAIR_EXPORT int VKL_SendC2CMessage(const char* userId, const char* text, int sendValue);
ONAIR_EXPORT int VKL_SendGroupMessage(const char* text, int sendValue);
/* Stored whether or not an SDK object exists. */
ONAIR_EXPORT void VKL_SetIMCallback(VKL_IMCallback fn, void* userData);

/* Enters a room; the result arrives as room event 1. */
ONAIR_EXPORT void VKL_EnterLiveRoom(const VKL_RoomInfo* info);
/* Leaves a room; the result arrives as room event 2. */
ONAIR_EXPORT void VKL_LeaveLiveRoom(const char* roomId);
/* Changes the role for a round; the result arrives as room event 6. */
ONAIR_EXPORT void VKL_Round(void);
ONAIR_EXPORT void VKL_EnableStreamRecord(const char* streamId, int enable);
ONAIR_EXPORT void VKL_StartRecord(void);
ONAIR_EXPORT void VKL_EndRecord(void);
/* Stored whether or not an SDK object exists; 0. */
ONAIR_EXPORT int VKL_SetRoomEventCallback(VKL_RoomEventCallback fn, void* userData);
ONAIR_EXPORT int VKL_SetRoomStreamUpdatedCallback(VKL_StreamUpdatedCallback fn, void* userData);

/* Devices. list needs room for up to 150 records; *count receives the number filled. */
ONAIR_EXPORT int VKL_GetDeviceList(int type, VKL_DeviceInfo* list, int* count);
ONAIR_EXPORT int VKL_GetDeviceInfo(const char* deviceId, VKL_DeviceInfo* out);
/* Without an SDK object: 4. */
ONAIR_EXPORT int VKL_GetDeviceState(const char* deviceId);
/* One camera at a time: a second open answers 9150, a close without an open 9101. mode nonzero opens the camera for
   pushing, 0 a preview. */
ONAIR_EXPORT int VKL_OpenCamera(const char* cameraId, int mode, VKL_Window view);
ONAIR_EXPORT int VKL_CloseCamera(const char* cameraId);
/* One microphone at a time (-1 otherwise). mode nonzero opens it for pushing, 0 runs the standalone audio test. */
ONAIR_EXPORT int VKL_OpenMic(const char* micId, int mode);
ONAIR_EXPORT int VKL_CloseMic(const char* micId);
ONAIR_EXPORT int VKL_OpenSpeaker(const char* id);
ONAIR_EXPORT int VKL_CloseSpeaker(const char* id);
ONAIR_EXPORT int VKL_OpenScreenShare(const char* id, int left, int top, int right, int bottom, int fps);
ONAIR_EXPORT int VKL_CloseScreenShare(const char* id);
ONAIR_EXPORT int VKL_OpenWindowShare(VKL_Window window, int fps);
ONAIR_EXPORT int VKL_CloseWindowShare(VKL_Window window);
/* The SDK's bool as 0/1; without an SDK object 64. */
ONAIR_EXPORT unsigned char VKL_LoopbackMic(const char* micId, int loop);
ONAIR_EXPORT int VKL_GetMicVolume(const char* id);
ONAIR_EXPORT void VKL_SetMicVolume(const char* id, int volume);
ONAIR_EXPORT int VKL_GetSpeakerVolume(const char* id);
ONAIR_EXPORT void VKL_SetSpeakerVolume(const char* id, int volume);

/* Frame callbacks: each kind keeps one C function; the result is the SDK's. */
ONAIR_EXPORT int VKL_SetCameraCallback(const char* cameraId, VKL_VideoFrameCallback fn, void* userData);
/* type must be 2 (-1 otherwise). */
ONAIR_EXPORT int VKL_SetDevicePreTreatmentCallback(int type, const char* deviceId, VKL_VideoFrameCallback fn,
                                                   void* userData);
ONAIR_EXPORT int VKL_SetScreenCallback(const char* id, VKL_VideoFrameCallback fn, void* userData);
ONAIR_EXPORT int VKL_SetWindowCallback(const char* id, VKL_VideoFrameCallback fn, void* userData);
ONAIR_EXPORT void VKL_SetDeviceChangeCallback(VKL_DeviceChangeCallback fn, void* userData);
ONAIR_EXPORT void VKL_SetDeviceOperationCallback(void);
ONAIR_EXPORT int VKL_OpenAccompany(void);
ONAIR_EXPORT int VKL_CloseAccompany(void);

/* Media files. A file name shorter than four characters answers -1. A null fn removes the file's entry. */
ONAIR_EXPORT int VKL_SetMediaFilePlayStatusCallback(const char* file, VKL_MediaFileStatusCallback fn, void* userData);
/* Needs the file's status callback (-1 otherwise). */
ONAIR_EXPORT int VKL_OpenMediaFile(const char* file, int loop);
ONAIR_EXPORT int VKL_CloseMediaFile(const char* file);
/* 0 when the SDK answered true, else -1. */
ONAIR_EXPORT int VKL_PauseShareMediaFile(void);
ONAIR_EXPORT int VKL_ResumeShareMediaFile(void);
ONAIR_EXPORT void VKL_SetMediaFilePosition(const char* file, int position);
/* Without an SDK object: 8000, 0, 0. */
ONAIR_EXPORT int VKL_GetMediaFileBitrate(void);
ONAIR_EXPORT int VKL_GetMediaFileDuration(void);
ONAIR_EXPORT int VKL_GetMediaFilePosition(void);
ONAIR_EXPORT int SetMediaFileVolume(float volume);
ONAIR_EXPORT float GetMediaFileVolume(void);
ONAIR_EXPORT int VKL_SetMediaFileVideoFrameCallback(const char* file, VKL_VideoFrameCallback fn, void* userData);
ONAIR_EXPORT int VKL_SetMediaFileAudioFrameCallback(const char* file, VKL_AudioFrameCallback fn, void* userData);

/* Pushing. deviceIds: ids joined by ";"; streamKey (room for 512 bytes, may be null) receives the new push's key on
   return; the result arrives as push status with action 0 and the key. */
ONAIR_EXPORT void VKL_StartPushStream(const char* deviceIds, int count, char* streamKey);
/* The result arrives as push status with action 1 and the id. */
ONAIR_EXPORT void VKL_StopPushStream(const char* streamId);
ONAIR_EXPORT int VKL_PausePushStream(const char* id, int flag);
ONAIR_EXPORT int VKL_ResumePushStream(const char* id, int flag);
ONAIR_EXPORT int VKL_PausePullStream(const char* id, int flag);
ONAIR_EXPORT int VKL_ResumePullStream(const char* id, int flag);
/* Stored whether or not an SDK object exists. */
ONAIR_EXPORT void VKL_SetPushStreamStatusCallback(VKL_PushStatusCallback fn, void* userData);

/* Pulling. level: 1, 2 or 4. */
ONAIR_EXPORT int VKL_StartPullStream(const char* id, int level);
ONAIR_EXPORT int VKL_StopPullStream(const char* id);
ONAIR_EXPORT int VKL_SetPullStreamCallback(const char* id, int format, VKL_PullVideoCallback fn, void* userData);
ONAIR_EXPORT int VKL_SetPullStreamStatusCallback(const char* id, VKL_PullStatusCallback fn, void* userData);
ONAIR_EXPORT int VKL_SetPullStreamRender(const char* id, VKL_Window window);
ONAIR_EXPORT int VKL_SetPullStreamVolume(float volume);
/* Without an SDK object: 0. */
ONAIR_EXPORT float VKL_GetPullStreamVolume(void);

#ifdef __cplusplus
}
#endif

#endif /* VKL_API_H */
