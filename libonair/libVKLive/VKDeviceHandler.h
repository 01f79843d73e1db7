// What the room engine reports about devices and frames to its owner: device changes, open and close results, and
// the local, remote and media frames. Entries are in their fixed order, the destructor last.
//
// Threads: called on the vendor layer's threads; the frame entries (3-7) come at frame rate. A frame is valid during
// the call only. The engine tests the handler pointer before each call.
#pragma once

#include "libVKLive/VKLiveTypes.h"

namespace VKLIVE {

class VKDeviceHandler {
public:
    virtual void onDeviceChange(const char* deviceId, int kind, int state) = 0;  // 0: state 1, 2, 3, or 0
    virtual void onDeviceOpen(int kind, const char* deviceId, int code) = 0;     // 1
    virtual void onDeviceClose(int kind, const char* deviceId, int code) = 0;    // 2
    // 3: only in adapt mode; the handler may change the pixels in place.
    virtual void onVideoPreprocess(int /*kind*/, const char* /*deviceId*/, EngineVideoFrame* /*frame*/) {}
    virtual void onLocalVideo(int kind, const char* deviceId, EngineVideoFrame* frame) = 0;  // 4
    virtual void onLocalAudio(int kind, const char* deviceId, EngineAudioFrame* frame) = 0;  // 5
    // 6, 7: streamKind is the remote stream's kind (6 microphone, 1 camera, 2 screen, 4 window, 3 media file).
    virtual void onRemoteVideo(const char* userId, int streamKind, const char* streamId, EngineVideoFrame* frame) = 0;
    virtual void onRemoteAudio(const char* userId, int streamKind, const char* streamId, EngineAudioFrame* frame) = 0;
    virtual void onMediaVideoFrame(EngineVideoFrame* frame, int value) = 0;  // 8: never called by the room engine
    virtual void onMediaAudioFrame(EngineAudioFrame* frame, int value) = 0;  // 9: never called by the room engine
    virtual void onMediaEvent(int code) = 0;                                 // 10
    virtual ~VKDeviceHandler() = default;                                    // 11
};

}  // namespace VKLIVE
