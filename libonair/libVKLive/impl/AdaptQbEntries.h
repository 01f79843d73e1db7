// The IAdaptQb side of the room engine: the door entries whose names and arguments IVKLive also has (without a
// result there) are final here and hand on to operations of their own names, so one engine can implement both.
//
// Threads: as IAdaptQb.
#pragma once

#include "libVKLive/IAdaptQb.h"

namespace VKLIVE_COMMON {

class AdaptQbEntries : public IAdaptQb {
public:
    int openMic(const char* deviceId) final { return qbOpenMic(deviceId); }
    int closeMic(const char* deviceId) final { return qbCloseMic(deviceId); }
    int openSpeaker(const char* deviceId) final { return qbOpenSpeaker(deviceId); }
    int closeSpeaker(const char* deviceId) final { return qbCloseSpeaker(deviceId); }
    int closeCamera(const char* deviceId) final { return qbCloseCamera(deviceId); }
    int closeScreen(const char* deviceId) final { return qbCloseScreen(deviceId); }
    int closeMedia(const char* path) final { return qbCloseMedia(path); }

protected:
    virtual int qbOpenMic(const char* deviceId) = 0;
    virtual int qbCloseMic(const char* deviceId) = 0;
    virtual int qbOpenSpeaker(const char* deviceId) = 0;
    virtual int qbCloseSpeaker(const char* deviceId) = 0;
    virtual int qbCloseCamera(const char* deviceId) = 0;
    virtual int qbCloseScreen(const char* deviceId) = 0;
    virtual int qbCloseMedia(const char* path) = 0;
};

}  // namespace VKLIVE_COMMON
