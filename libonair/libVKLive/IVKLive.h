// The room engine's general interface: settings, initialisation, devices, media files, publishing, playing,
// join-live, rooms, statistics, live messages and recording. Entries are in their fixed order, the destructor first;
// the room engine appends the recording entries 63-65.
//
// Texts are zero-terminated UTF-8, borrowed for the call; a null text counts as empty. Result codes: 0 success.
// Operations that return nothing report through the handlers (VKLiveHandler, VKDeviceHandler, RoomEventHandler) or
// through the completion they take.
//
// Threads: any thread; the engine guards its own state. Handlers and completions are called on the thread that
// delivers the event (see the handler interfaces).
#pragma once

#include <cstdint>

#include "libVKLive/RoomEventHandler.h"
#include "libVKLive/VKDeviceHandler.h"
#include "libVKLive/VKLiveHandler.h"
#include "libVKLive/VKLiveTypes.h"

namespace VKLIVE {

class IVKLive {
public:
    virtual ~IVKLive() = default;                                 // 0
    virtual const char* getVersion() = 0;                         // 1: "4.4.1"
    virtual void setEnvMode(int env) = 0;                         // 2
    virtual void setLogPath(const char* path) = 0;                // 3
    virtual const char* getLogPath() = 0;                         // 4
    virtual void setLogLevel(int level) = 0;                      // 5: 100, 200, 300, 400
    virtual int getLogLevel() = 0;                                // 6
    virtual void setLiveHandler(VKLiveHandler* handler) = 0;      // 7
    virtual void init(const EngineInitParam* param) = 0;          // 8
    virtual void uninit() = 0;                                    // 9
    virtual void setAdaptMode(int mode) = 0;                      // 10: non-zero hands pre-process frames on
    virtual void setDeviceHandler(VKDeviceHandler* handler) = 0;  // 11
    // 12: count holds the capacity of entries on entry and the number written on return.
    virtual int getDeviceList(int kind, DeviceEntry* entries, int* count) = 0;
    virtual int getDeviceInfo(const char* deviceId, DeviceEntry* info) = 0;                         // 13
    virtual void openMic(const char* deviceId) = 0;                                                 // 14
    virtual void closeMic(const char* deviceId) = 0;                                                // 15
    virtual int getMicVolume(const char* deviceId) = 0;                                             // 16
    virtual int setMicVolume(const char* deviceId, int volume) = 0;                                 // 17
    virtual bool muteMic(const char* deviceId, bool mute) = 0;                                      // 18
    virtual void openSpeaker(const char* deviceId) = 0;                                             // 19
    virtual void closeSpeaker(const char* deviceId) = 0;                                            // 20
    virtual int getSpeakerVolume(const char* deviceId) = 0;                                         // 21
    virtual int setSpeakerVolume(const char* deviceId, int volume) = 0;                             // 22
    virtual void muteSpeaker(const char* deviceId, bool mute) = 0;                                  // 23
    virtual void openSysAccompany(const char* path) = 0;                                            // 24
    virtual bool closeSysAccompany() = 0;                                                           // 25
    virtual bool setSysAccompanyVolume(unsigned volume) = 0;                                        // 26
    virtual void openCamera(const char* deviceId, WindowHandle view) = 0;                           // 27
    virtual void closeCamera(const char* deviceId) = 0;                                             // 28
    virtual void openScreen(const char* deviceId, WindowHandle view, const CaptureArea* area) = 0;  // 29
    virtual void closeScreen(const char* deviceId) = 0;                                             // 30
    virtual void openWindow(const char* deviceId, WindowHandle window, int windowMethod, WindowHandle view,
                            const CaptureArea* area) = 0;                // 31
    virtual void closeWindow(const char* deviceId) = 0;                  // 32
    virtual void openMedia(const char* path, int flag, int unused) = 0;  // 33
    virtual void closeMedia(const char* path) = 0;                       // 34
    virtual int pauseMedia(const char* path) = 0;                        // 35
    virtual int resumeMedia(const char* path) = 0;                       // 36
    virtual int seekMedia(const char* path, int position) = 0;           // 37
    virtual int64_t getMediaDuration(const char* path) = 0;              // 38
    virtual int64_t getMediaPosition(const char* path) = 0;              // 39
    virtual int setMediaVolume(const char* path, float volume) = 0;      // 40
    virtual float getMediaVolume(const char* path) = 0;                  // 41
    // 42: makes a new stream key, copies it with its terminating zero into keyOut (33 bytes) and publishes the
    // devices named by deviceIds (count slots of 256 bytes; empty slots are skipped). profile may be null.
    virtual void startPublish(char* keyOut, const char* deviceIds, int count, PublishCompletion completion,
                              int* profile) = 0;
    virtual void stopPublish(const char* streamId, PublishCompletion completion) = 0;  // 43
    virtual int pausePublish(const char* streamId, int what) = 0;                      // 44: 1 sound, 2 picture
    virtual int resumePublish(const char* streamId, int what) = 0;                     // 45
    virtual int startPlay(const char* streamId, WindowHandle view, const PlayOptions* options) = 0;  // 46
    virtual int stopPlay(const char* streamId) = 0;                                                  // 47
    virtual int pausePlay(const char* streamId) = 0;                                                 // 48
    virtual int resumePlay(const char* streamId) = 0;                                                // 49
    virtual int requestJoin() = 0;                                             // 50: a sequence number
    virtual void rspJoin(int sequence, const char* userId, int result) = 0;    // 51
    virtual int invite(const char* userId) = 0;                                // 52: a sequence number
    virtual void rspInvite(int sequence, const char* userId, int result) = 0;  // 53
    virtual void endJoin(const char* userId) = 0;                              // 54
    virtual void setRoomHandler(RoomEventHandler* handler) = 0;                // 55
    virtual void enterRoom(const RoomEnterParam* param) = 0;                   // 56
    virtual void leaveRoom() = 0;                                              // 57
    virtual void setStreamStatCallback(StreamStatCallback callback) = 0;       // 58
    virtual int getStreamStat(const char* streamName, StreamStat* stat) = 0;   // 59
    virtual void setLocalStatCallback(LocalStatCallback callback) = 0;         // 60
    virtual int getSysStatus(SysStatus* status) = 0;                           // 61
    virtual int sendLiveMessage(const LiveMessageParam* param) = 0;            // 62
    virtual void startRecord(RecordRequest request) = 0;                       // 63
    virtual void endRecord(RecordRequest request) = 0;                         // 64
    // 65: copies at most capacity recording tasks into entries; answers the number of tasks the back end reported.
    virtual int getRecordInfos(RecordEntry* entries, int capacity) = 0;
};

}  // namespace VKLIVE
