// The room engine's door for the SDK object: blocking device operations that return the vendor's result, device
// lists in the SDK's form, media files, the IM sends, the room's streams, join-live and stream names. Entries are in
// their fixed order, the destructor last.
//
// Texts are zero-terminated UTF-8, borrowed for the call. A device operation answers the vendor's result code, -1
// when the device is unknown, or -2 when its wait failed.
//
// IVKLive has entries of the same names and arguments but no result (openMic, closeMic, openSpeaker, closeSpeaker,
// closeCamera, closeScreen, closeMedia). One class that implements both interfaces gives each side its bodies in an
// intermediate class of its own (final overriders per base), so each interface reaches its own body.
//
// Threads: any thread except the vendor's callback threads, which the device operations wait for.
#pragma once

#include "libVKLive/Streams.h"
#include "libVKLive/VKLiveTypes.h"
#include "libVKLive/VKMessageHandler.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"
#include "libim/IMTypes.h"

namespace VKLIVE_COMMON {

using NS_VelkanliveSdk::DeviceInfo;
using NS_VelkanliveSdk::MediaFileStatusCallback;
using NS_VelkanliveSdk::VideoFrameCallback;
using VKLIVE::EngineInitParam;
using VKLIVE::WindowHandle;

class IAdaptQb {
public:
    virtual void initEx(const EngineInitParam* param) = 0;  // 0
    virtual void uninitEx() = 0;                            // 1
    // 2: count holds the capacity of entries on entry and the number written on return.
    virtual int getDeviceList(int kind, DeviceInfo* entries, int* count) = 0;
    virtual int getDeviceInfo(const char* deviceId, DeviceInfo* info) = 0;  // 3
    virtual int openMic(const char* deviceId) = 0;                          // 4
    virtual int closeMic(const char* deviceId) = 0;                         // 5
    virtual int openSpeaker(const char* deviceId) = 0;                      // 6
    virtual int closeSpeaker(const char* deviceId) = 0;                     // 7
    virtual int openCamera(const char* deviceId, WindowHandle view, VideoFrameCallback frameCallback, void* frameUser,
                           VideoFrameCallback preTreatment, void* preTreatmentUser) = 0;  // 8
    virtual int closeCamera(const char* deviceId) = 0;                                    // 9
    virtual int openScreen(const char* deviceId, int flag, int left, int top, int right, int bottom,
                           int fps) = 0;                                                // 10
    virtual int closeScreen(const char* deviceId) = 0;                                  // 11
    virtual int openWindow(WindowHandle window, int flag, int fps, int areaValue) = 0;  // 12
    virtual int closeWindow(WindowHandle window) = 0;                                   // 13
    virtual int openMedia(const char* path, int flag, MediaFileStatusCallback statusCallback,
                          void* statusUser) = 0;   // 14
    virtual int closeMedia(const char* path) = 0;  // 15
    // 16: one callback for every media file; answers 1.
    virtual int setMediaFileVideoFrameCallBack(const char* path, VideoFrameCallback callback, void* user) = 0;
    virtual void setSignalCallback(VKMessageHandler* handler) = 0;                                        // 17
    virtual int SendCustomMessage(const IMCustomMsg* message, int userValue) = 0;                         // 18
    virtual int SendC2CCustomMessage(const char* userId, const IMCustomMsg* message, int userValue) = 0;  // 19
    virtual int SendC2CMessage(const char* userId, const char* text, int userValue) = 0;                  // 20
    virtual int SendGroupMessage(const char* text, int userValue) = 0;                                    // 21
    virtual void roomStatus() = 0;                                                                        // 22
    virtual void updateStream(int type, const VKLIVE_INTER::Streams& streams) = 0;  // 23: 1 added, 2 removed
    virtual bool startJoin2Anchor() = 0;                                            // 24
    virtual const char* getStreamName(int pushKinds) = 0;                           // 25: null when unknown
    // 26: count slots of 256 bytes, zero-padded; answers the push-kind mask of the devices.
    virtual int getStreamByDevices(const char* deviceIds, unsigned count) = 0;
    virtual void setBizType(int type) = 0;  // 27
    virtual ~IAdaptQb() = default;          // 28
};

}  // namespace VKLIVE_COMMON
