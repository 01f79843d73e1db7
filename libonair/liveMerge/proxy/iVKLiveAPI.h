// The media-vendor interface every vendor adapter implements: devices, media files, frame callbacks, publishing,
// playing, rooms and where results go. Operations are in their fixed order.
//
// Results: a completion runs exactly once with (code, text), 0 success; other outcomes reach the IMergeCallback
// given to setCallback, named after the request. Device ids, stream ids and file names are NUL-terminated UTF-8.
// Device kinds are MergeDeviceKind bits.
//
// Threads: operations come from the room engine's threads; an adapter answers on the caller's thread or on its
// vendor's threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "liveMerge/proxy/MergeTypes.h"
#include "win/Message.h"
#include "win/Rect.h"

namespace VKLiveMerge {

class IMergeCallback;

class iVKLiveAPI {
public:
    virtual ~iVKLiveAPI() = default;

    virtual void init(const MergeInitRecord& record, MergeCompletion completion) = 0;  // 1
    virtual void uninit(MergeCompletion completion) = 0;                               // 2
    virtual void SetLogPath(const char* path) = 0;                                     // 3
    virtual void SetLogLevel(int level) = 0;                                           // 4
    virtual void login(MergeCompletion completion) = 0;                                // 5
    virtual void logout(MergeCompletion completion) = 0;                               // 6
    virtual void openCamera(const char* deviceId, void* view) = 0;                     // 7: view shows the preview
    virtual void closeCamera(const char* deviceId) = 0;                                // 8
    virtual void openMic(const char* deviceId) = 0;                                    // 9
    virtual void closeMic(const char* deviceId) = 0;                                   // 10
    virtual void openSpeaker(const char* deviceId) = 0;                                // 11
    virtual void closeSpeaker(const char* deviceId) = 0;                               // 12
    virtual void openScreen(const char* deviceId, const win::RECT* region, void* view) = 0;             // 13
    virtual void closeScreen(const char* deviceId) = 0;                                                 // 14
    virtual void openWindow(const char* deviceId, win::HWND window, int windowMethod, void* view) = 0;  // 15
    virtual void closeWindow(const char* deviceId) = 0;                                                 // 16
    virtual bool muteMic(const char* deviceId, bool mute) = 0;                                          // 17
    virtual void openMediaFile(const char* fileName, void* view) = 0;                                   // 18
    virtual void closeMediaFile(const char* fileName) = 0;                                              // 19
    virtual void pauseMediaFile(const char* fileName) = 0;                                              // 20
    virtual void resumeMediaFile(const char* fileName) = 0;                                             // 21
    virtual int64_t getMediaDuration(const char* fileName) = 0;                                         // 22: seconds
    virtual int64_t getMediaPos(const char* fileName) = 0;                                              // 23: seconds
    virtual int setMediaPos(const char* fileName, int64_t seconds) = 0;                                 // 24
    virtual void openBGMusic(const char* fileName) = 0;                                                 // 25
    virtual void closeBGMusic(const char* fileName) = 0;                                                // 26
    virtual void pauseBGMusic(const char* fileName) = 0;                                                // 27
    virtual void resumeBGMusic(const char* fileName) = 0;                                               // 28
    virtual int64_t GetBGMusicDuration(const char* fileName) = 0;                                       // 29
    virtual int64_t GetBGMusicPos(const char* fileName) = 0;                                            // 30
    virtual int SetBGMusicPos(const char* fileName, int64_t position) = 0;                              // 31
    virtual int SetBGMusicVolume(const char* fileName, int volume) = 0;                                 // 32
    virtual bool openSystemAccompany(const char* path) = 0;  // 33: mix the system playout into the published sound
    virtual bool closeSystemAccompany() = 0;                 // 34
    virtual bool setSystemAccompanyVolume(int volume) = 0;   // 35
    // Camera frames before publishing; the callback may change the pixels in place.
    virtual void SetPreVideoCallback(MergeFrameCallback callback, void* user) = 0;     // 36
    virtual void SetLocalVideoCallback(MergeFrameCallback callback, void* user) = 0;   // 37
    virtual void SetLocalAudioCallback(MergeFrameCallback callback, void* user) = 0;   // 38
    virtual void SetRemoteVideoCallback(MergeFrameCallback callback, void* user) = 0;  // 39
    virtual void SetRemoteAudioCallback(MergeFrameCallback callback, void* user) = 0;  // 40
    virtual int getDeviceCount(int kind, int* count) = 0;                              // 41
    virtual int getDeviceList(int kind, std::vector<MergeDeviceItem>* list) = 0;       // 42
    virtual int getDeviceVolume(const char* deviceId, int kind) = 0;                   // 43
    virtual int setDeviceVolume(const char* deviceId, int kind, int volume) = 0;       // 44
    virtual int setCameraEncParam(MergeEncParam* param) = 0;                           // 45
    virtual int setStreamEncParam(const char* streamId, MergeEncParam* param) = 0;     // 46
    virtual int reservedQuery(int value) = 0;                                          // 47: no caller
    // Publishes the listed devices as one stream.
    virtual void startPublish(std::vector<std::string> deviceIds, const char* streamId) = 0;  // 48
    virtual void stopPublish(const char* streamId) = 0;                                       // 49
    virtual int pausePublish(const char* streamId, int type) = 0;                             // 50
    virtual int resumePublish(const char* streamId, int type) = 0;                            // 51
    virtual void startPublishCDN(const MergeStreamRecord* target) = 0;  // 52: relay to the record's URL
    virtual void stopPublishCDN(const char* streamId) = 0;              // 53
    // streamInfo: the stream's info text (msid); stopPlay takes the same text. 0 once the play is taken (a stream
    // not yet announced is played when it is), -1 when it is refused (unreadable stream information included).
    virtual int startPlay(const char* streamId, const char* streamInfo) = 0;  // 54
    virtual void stopPlay(const char* streamInfo) = 0;                        // 55
    virtual int pausePlay(const char* streamId, int type) = 0;                // 56
    virtual int resumePlay(const char* streamId, int type) = 0;               // 57
    virtual int switchResolution() = 0;                                       // 58
    virtual int sendCustomData(const char* data) = 0;                         // 59
    // Side information inside the published stream.
    virtual int sendSEIMsg(const void* data, int size, int repeatCount) = 0;       // 60
    virtual void reservedNotify(int value) = 0;                                    // 61: no caller
    virtual void reservedSet(int value) = 0;                                       // 62
    virtual void setCallback(IMergeCallback* callback) = 0;                        // 63: not owned
    virtual void EnterRoom(MergeRoomRecord room, MergeCompletion completion) = 0;  // 64
    virtual void LeaveRoom() = 0;                                                  // 65
};

}  // namespace VKLiveMerge
