// The vendor interface's business part: entering and leaving the vendor room, the role, recording.
//
// Results: enterRoom's completion runs exactly once with (code, text), 0 success; onEnterRoom and onExitRoom of the
// IMergeCallback report the same results.
//
// Threads: the room engine's threads; results on the caller's thread or the vendor's threads.
#pragma once

#include "liveMerge/proxy/MergeTypes.h"

namespace VKLiveMerge {

class iVKLiveAPIBusiness {
public:
    virtual ~iVKLiveAPIBusiness() = default;

    virtual void enterRoom(MergeRoomRecord room, MergeCompletion completion) = 0;
    virtual void leaveRoom() = 0;
    virtual void ChangeRole(int role) = 0;
    virtual void startRecord() = 0;
    virtual void stopRecord() = 0;
};

}  // namespace VKLiveMerge
