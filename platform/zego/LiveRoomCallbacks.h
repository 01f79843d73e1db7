// The LiveRoom SDK's callback interfaces of rooms, publishing and playing. Every operation has an empty body, so a
// receiver overrides what it handles. Registered with ZEGO::LIVEROOM::SetRoomCallback and its siblings (null
// unregisters); the registrant keeps the object alive while it is registered. A registration (null included) waits
// for a callback of the object it replaces that runs on another thread, so the object may be freed once it returns;
// the registrant must not hold a lock then that its callbacks take.
//
// Threads: every callback runs on the SDK's event thread, one at a time, in the order of the events that caused
// them; never on the thread of the call that caused it. Pointers handed to a callback are valid during the call.
#pragma once

#include "zego/ZegoTypes.h"

namespace ZEGO {
namespace LIVEROOM {

class IRoomCallback {
public:
    virtual ~IRoomCallback() = default;

    // The answer to InitSDK: 0 started, else why not.
    virtual void OnInitSDK(int /*errorCode*/) {}
    // The answer to LoginRoom: 0 with the streams others publish in the room (count entries), else why not.
    virtual void OnLoginRoom(int /*errorCode*/, const char* /*roomId*/, const AV::ZegoStreamInfo* /*streams*/,
                             unsigned int /*count*/) {}
    virtual void OnLogoutRoom(int /*errorCode*/, const char* /*roomId*/) {}
    // Another login with the same user id took the room over.
    virtual void OnKickOut(int /*reason*/, const char* /*roomId*/) {}
    virtual void OnDisconnect(int /*errorCode*/, const char* /*roomId*/) {}
    virtual void OnReconnect(int /*errorCode*/, const char* /*roomId*/) {}
    virtual void OnTempBroken(int /*errorCode*/, const char* /*roomId*/) {}
    // Streams others started (kStreamAdded) or stopped (kStreamDeleted) publishing in the room.
    virtual void OnStreamUpdated(AV::StreamUpdateType /*type*/, const AV::ZegoStreamInfo* /*streams*/,
                                 unsigned int /*count*/, const char* /*roomId*/) {}
};

class ILivePublisherCallback {
public:
    virtual ~ILivePublisherCallback() = default;

    // The answer to StartPublishing/StartPublishing2: 0 published, else why not.
    virtual void OnPublishStateUpdate(int /*stateCode*/, const char* /*streamId*/,
                                      const AV::ZegoPublishingStreamInfo& /*info*/) {}
    virtual void OnPublishQualityUpdate(const char* /*streamId*/, const AV::ZegoPublishQuality& /*quality*/) {}
    // The relay targets of a stream published with a custom publish target.
    virtual void OnRelayCDNStateUpdate(const char* /*streamId*/, const AV::ZegoStreamRelayCDNInfo* /*states*/,
                                       unsigned int /*count*/) {}
};

class ILivePlayerCallback {
public:
    virtual ~ILivePlayerCallback() = default;

    // The answer to StartPlayingStream: 0 when the stream is published in the player's room, else why not.
    virtual void OnPlayStateUpdate(int /*stateCode*/, const char* /*streamId*/) {}
};

// In-room messages. Declared for receivers that derive from it; the stand-in never calls it.
class IIMCallback {
public:
    virtual ~IIMCallback() = default;
};

}  // namespace LIVEROOM
}  // namespace ZEGO
