// What the room engine reports about the room to its owner: the merge switch, room entry and leave, stream updates,
// side information, join-live events, rounds and the stages of a merge-type change. Entries are in their fixed order,
// the destructor last.
//
// Threads: called on whichever thread delivers the event (IM threads, the vendor's threads, the back-end client's
// request threads, the caller's thread); an implementer assumes no fixed thread. Records handed over are valid during
// the call only. The engine tests the handler pointer before each call.
#pragma once

#include <functional>

#include "libVKLive/VKLiveTypes.h"

namespace VKLIVE {

class RoomEventHandler {
public:
    // The completion of a merge-type stage: the result of the stage's work.
    using StageCompletion = std::function<void(int result)>;

    virtual void onMergeSwitchStart() {}                                                       // 0
    virtual void onMergeSwitchResult(int /*done*/) {}                                          // 1: 1 done, 0 failed
    virtual void onEnterRoom(int code, const char* text) = 0;                                  // 2
    virtual void onLeaveRoom(int code, const char* text) = 0;                                  // 3
    virtual void OnStreamUpdated(int type, const StreamUpdateEntry* entries, int count) = 0;   // 4: 1 added, 2 removed
    virtual void onSEI(SeiMessage* /*message*/) {}                                             // 5
    virtual void onJoinReq(int /*sequence*/, const char* /*userId*/) {}                        // 6
    virtual void onJoinReqResult(int /*sequence*/, const char* /*userId*/, int /*result*/) {}  // 7
    virtual void onJoinInvite(int /*sequence*/, const char* /*userId*/) {}                     // 8
    virtual void onJoinInviteResult(int /*sequence*/, const char* /*userId*/, int /*result*/) {}  // 9
    virtual void onJoinEnd(int /*sequence*/, const char* /*userId*/) {}                           // 10
    virtual void onRound(int /*code*/) {}                                                         // 11
    // 12: deviceIds and streamName may be null; the completion may be empty.
    virtual void onMergeTypeChanged(int /*phase*/, const char* /*deviceIds*/, int /*count*/, const char* /*streamName*/,
                                    StageCompletion /*completion*/) {}
    virtual ~RoomEventHandler() = default;  // 13
};

}  // namespace VKLIVE
