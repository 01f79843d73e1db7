// The receiver of the media-vendor layer's results and events: every vendor result reaches the room engine through
// it. Entries are in their fixed order; each has an empty body, so a receiver overrides what it handles.
//
// Codes: 0 success, -1 the vendor layer's own failure; vendor codes are handed on where an entry says so. Text
// arguments are never null (an empty text stands for none).
//
// Threads: raised on the thread of the proxy's caller (the proxy's own answers, before its operation returns) or on
// the vendor's callback threads; a receiver hops to its own threads where it needs to.
#pragma once

#include <cstdint>

#include "liveMerge/proxy/MergeTypes.h"

namespace VKLiveMerge {

class IMergeCallback {
public:
    virtual ~IMergeCallback() = default;                                                   // 0
    virtual void onReserved1() {}                                                          // 1
    virtual void onReserved2() {}                                                          // 2
    virtual void onInit(int /*code*/) {}                                                   // 3
    virtual void onUnInit(int /*code*/) {}                                                 // 4
    virtual void onLoginCb(int /*code*/) {}                                                // 5
    virtual void onLogoutCb(int /*code*/) {}                                               // 6
    virtual void onEnterRoom(int /*code*/) {}                                              // 7
    virtual void onExitRoom(int /*code*/) {}                                               // 8
    virtual void onOpenCamera(const char* /*deviceId*/, int /*code*/) {}                   // 9
    virtual void onCloseCamera(const char* /*deviceId*/, int /*code*/) {}                  // 10
    virtual void onOpenMic(const char* /*deviceId*/, int /*code*/) {}                      // 11
    virtual void onCloseMic(const char* /*deviceId*/, int /*code*/) {}                     // 12
    virtual void onOpenSpeaker(const char* /*deviceId*/, int /*code*/) {}                  // 13
    virtual void onCloseSpeaker(const char* /*deviceId*/, int /*code*/) {}                 // 14
    virtual void onOpenScreen(const char* /*deviceId*/, int /*code*/) {}                   // 15
    virtual void onCloseScreen(const char* /*deviceId*/, int /*code*/) {}                  // 16
    virtual void onOpenWindow(const char* /*deviceId*/, int /*code*/) {}                   // 17
    virtual void onCloseWindow(const char* /*deviceId*/, int /*code*/) {}                  // 18
    virtual void onDeviceChange(const char* /*deviceId*/, int /*kind*/, int /*state*/) {}  // 19: 0 added, 1 removed
    virtual void onOpenMediaFile(const char* /*fileName*/, int /*code*/) {}                // 20
    virtual void onCloseMediaFile(const char* /*fileName*/, int /*code*/) {}               // 21
    virtual void onPauseMediaFile(const char* /*fileName*/, int /*code*/) {}               // 22
    virtual void onResumeMediaFile(const char* /*fileName*/, int /*code*/) {}              // 23
    // The media file's playback failed (the player's code) or ended (0).
    virtual void onPlayMediaErr(const char* /*fileName*/, int /*code*/) {}   // 24
    virtual void onOpenBGMusic(const char* /*fileName*/, int /*code*/) {}    // 25
    virtual void onCloseBGMusic(const char* /*fileName*/, int /*code*/) {}   // 26
    virtual void onPauseBGMusic(const char* /*fileName*/, int /*code*/) {}   // 27
    virtual void onResumeBGMusic(const char* /*fileName*/, int /*code*/) {}  // 28
    // info: Base64 of the compact JSON {"u": user id, "t": stream kind, "s": stream id}; empty on failure.
    virtual void onStartPublish(const char* /*streamId*/, const char* /*info*/, int /*code*/) {}  // 29
    virtual void onStopPublish(const char* /*streamId*/, int /*code*/) {}                         // 30
    virtual void onReserved31() {}                                                                // 31
    virtual void onReserved32() {}                                                                // 32
    // Result of playing a remote stream: 0, or the vendor's code minus 35.
    virtual void onPlayState(const char* /*streamId*/, int /*code*/) {}  // 33
    virtual void onReserved34() {}                                       // 34
    virtual void onReserved35() {}                                       // 35
    virtual void onReserved36() {}                                       // 36
    virtual void onReserved37() {}                                       // 37
    virtual void onReserved38() {}                                       // 38
    // Side information received inside a played stream; data is valid during the call.
    virtual void onRecvCustem(const char* /*streamId*/, const uint8_t* /*data*/, int /*length*/) {}  // 39
    // Per-stream quality: the first value is not used; records valid during the call.
    virtual void onLocalStat(int /*first*/, const MergeStreamQuality* /*records*/, int /*count*/) {}  // 40
    virtual void onStreamStat(const MergeStreamStat* /*stat*/) {}                                     // 41
    virtual void onDisconnect() {}                                                                    // 42
};

}  // namespace VKLiveMerge
