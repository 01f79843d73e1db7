// The core library's calls as the media library makes them: start and stop, room login, external-capture
// publishing, playing, in-stream live messages and the debug dump hooks. Stands in for the closed core library; every
// call is served by the in-process hub of avcore/AvCoreHub.h (its own client, avcore/AvCoreClient.h), where the
// hub's test controls play the media server and the other parties.
//
// Behaviour relied on: calls other than the Set*Callback registrations, SetLogDir and the dump hooks fail with
// kErrNotInitialised before Init. LoginRoom answers at once (0: taken) and onLogin follows. A publish needs a login and
// reports onPublish; a player of a stream in its room receives the publisher's frames unchanged (onVideoData, I420)
// and its PCM scaled by the play volume / 100 (onRenderAudio); the first frame of a new size raises
// onCaptureVideoSizeChanged at the publisher and onVideoSizeChanged at the players; a paused publish sends nothing.
// A live message reaches every player of the sender's published streams once per 16-byte id: a repeat of an id handed
// on in the last 60 s (clock layer) is dropped. GetAVgetQosQuality measures the last second sent. A publish given an
// "rtmp://" push URL also goes there, encoded, as the media server relays it to the CDN for the room's CDN players,
// with the live messages inside it when the URL ends in "&sei=true" (avcore/CdnRelay.h).
//
// Not provided: a media server on the network (several processes meet through the hub's router only, where pictures
// and sound travel unencoded), jitter buffers, the log files the real library writes into its log folder, the meaning
// of setRcInfo's value (recorded only). The dump hooks write nothing: they hand what they are given to a recorder a
// test installs.
//
// Threads: every call is safe from any thread. Callbacks run on the client's one callback thread (never the caller's),
// in the order of the calls and events that caused them; UnInit drops what is still queued and leaves no thread of
// the layer running (it must not be called from a callback). A registration replaces the previous object; null
// detaches.
#pragma once

#include <cstdint>

#include "avcore/AvCoreTypes.h"
#include "avcore/IPlayerCallback.h"
#include "avcore/IPreviewRenderCallback.h"
#include "avcore/IPublisherCallback.h"
#include "avcore/IRenderCallback.h"
#include "avcore/IRoomCallback.h"

namespace VKL::AVCORE {

// Accepted before Init; kept across UnInit.
int SetRoomCallback(IRoomCallback* callback);
int SetPlayerCallback(IPlayerCallback* callback);
int SetPublisherCallback(IPublisherCallback* callback);
// Also the object asked for IPreviewRenderCallback.
int SetRenderCallback(IRenderCallback* callback);

// `version` 1; `server` (the join-live media server text, may be empty) of `length` bytes.
int Init(int version, const char* server, int length);
// Logs out without a report, ends every publish and play, drops queued callbacks and stops the callback thread.
int UnInit();
int SetLogDir(const char* folder);
int EnableAACCodec(bool enable);
// `servers`: "host:port;" entries; `operatorText`: the network operator. Rooms are keyed by this text and the room
// number.
int SetServerInfo(const char* servers, const char* operatorText);
// `mode`: kLoginModeMeeting or kLoginModeOther; `role`: 1, 2 or 3. A login while logged in moves to the new room
// (publishes and plays go on there). Needs SetServerInfo first (kErrInvalidArgument otherwise). onLogin (code, room)
// follows a taken request.
int LoginRoom(uint32_t roomId, uint32_t streamId, int mode, int role);
// Leaves the room, ending every publish and play; onLogout (0, room) follows.
int LogoutRoom();

// `hash`: the capture's id text; `kinds`: the caller's kind bits (kept); `on`: 1 on, 0 off.
int EnableExternalCapture(const char* hash, int kinds, int on);
int SetExternalVideoParam(const char* hash, int kinds, ExternalVideoParam param);
int SetExternalAudioParam(const char* hash, int kinds, ExternalAudioParam param);
// I420 of the capture's video size: `size` must be width x height x 12 / 8.
int SendExternalVideoData(const char* hash, double timestamp, const uint8_t* data, int size, int flag);
// PCM of the capture's audio format; `length` in bytes.
int SendExternalAudioData(const char* hash, double timestamp, const uint8_t* pcm, int length, int flag);

// Publishes `streamId` from the captures named in `devices` ("audioHash;videoHash", either may be empty) into the
// logged-in room; onPublish (room, stream, code) follows a started publish.
int StartPublishExternal(uint32_t streamId, int kinds, const char* devices, int joinLiveMark, const char* url);
int StopPublish(uint32_t streamId);
int PausePublish(uint32_t streamId, int flag = 0);
int ResumePublish(uint32_t streamId, int flag = 0);
// Frames and kbit/s the publish sent in the last second (clock layer).
int GetAVgetQosQuality(uint32_t streamId, int* fps, int* kbps);
int setRcInfo(int32_t value);
// `id`: 16 bytes naming the message; sent to the players of every stream this client publishes.
int sendLiveMessage(const unsigned char* id, const char* data, int size);

// Plays `streamId` of the logged-in room; frames go to `render` (null: the registered render callback). onPlay
// (room, stream, 0) follows.
int StartPlay(uint32_t streamId, int reserved, IRenderCallback* render);
int StopPlay(uint32_t streamId);
// `device` kDevicePlayStream: the play volume of the stream, 0-100 (default 100).
int SetDeviceVolume(int device, uint32_t streamId, int volume);
// The play volume, or a negative code.
int GetDeviceVolume(int device, uint32_t streamId);

// Debug dump hooks: given names and frames; nothing happens unless a test installs a recorder (AvCoreHub).
void save_LM_pcm_res_prev(const char* name, int sourceKind, const uint8_t* data, int length);
void save_LM_pcm_res_after(const char* name, int sourceKind, const uint8_t* data, int length);
void save_LM_2_i420_frame(const char* name, int sourceKind, const uint8_t* data, int width, int height);
void save_LM_scale_i420_frame(const char* name, int sourceKind, const uint8_t* data, int width, int height);
void save_LM_cb_i420_buf(const char* name, int sourceKind, const uint8_t* data, int width, int height);
void save_cb_ui_i420_buf(const char* name, int sourceKind, int stage, const uint8_t* data, int width, int height);
void save_cb_ui_bmp_buf(const char* name, int sourceKind, int stage, const uint8_t* data, int width, int height,
                        int bitsPerPixel);

}  // namespace VKL::AVCORE
