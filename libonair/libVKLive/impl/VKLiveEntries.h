// The IVKLive side of the room engine: the entries whose names and arguments IAdaptQb also has (with a result there)
// are final here and hand on to operations of their own names, so one engine can implement both interfaces.
//
// Threads: as IVKLive.
#pragma once

#include "libVKLive/IVKLive.h"

namespace VKLIVE_COMMON {

class VKLiveEntries : public VKLIVE::IVKLive {
public:
    void openMic(const char* deviceId) final { liveOpenMic(deviceId); }
    void closeMic(const char* deviceId) final { liveCloseMic(deviceId); }
    void openSpeaker(const char* deviceId) final { liveOpenSpeaker(deviceId); }
    void closeSpeaker(const char* deviceId) final { liveCloseSpeaker(deviceId); }
    void closeCamera(const char* deviceId) final { liveCloseCamera(deviceId); }
    void closeScreen(const char* deviceId) final { liveCloseScreen(deviceId); }
    void closeMedia(const char* path) final { liveCloseMedia(path); }

protected:
    virtual void liveOpenMic(const char* deviceId) = 0;
    virtual void liveCloseMic(const char* deviceId) = 0;
    virtual void liveOpenSpeaker(const char* deviceId) = 0;
    virtual void liveCloseSpeaker(const char* deviceId) = 0;
    virtual void liveCloseCamera(const char* deviceId) = 0;
    virtual void liveCloseScreen(const char* deviceId) = 0;
    virtual void liveCloseMedia(const char* path) = 0;
};

}  // namespace VKLIVE_COMMON
