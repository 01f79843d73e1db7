// One device or share that the client opened through the SDK adapter: how it was opened, the frame callbacks set on
// it and the stream ids under which it is pushed. The join-live CDN switch reopens and re-pushes from these records.
//
// Threads: a plain value; the adapter keeps its records under its own lock.
#pragma once

#include <string>

#include "libVkLiveSdk/VelkanLiveSDK.h"

namespace NS_VelkanliveSdk {

// The stream kind of a record.
enum StreamType : int {
    StreamType_None = 0,
    StreamType_Camera = 1,  // the camera stream: microphone and camera
    StreamType_ScreenDesk = 2,
    StreamType_ScreenWnd = 3,
    StreamType_ScreenRegion = 4,
    StreamType_Media = 5,
    StreamType_WbssDoc = 6,
};

struct StreamDevInfo {
    std::string id;            // device or share id; for window kinds the decimal text of the handle
    std::string streamId;      // stream id of the last startPushStream that included id
    std::string realStreamId;  // stream id under which the CDN switch pushed it again
    int type = StreamType_None;
    WindowHandle hw = 0;  // window handle (kinds 3 and 6); the camera's view
    int region[4] = {};   // left, top, right, bottom of a screen share
    int fps = 0;
    int flag = 0;            // openWindow's flag
    int mediaPos = 0;        // media position saved when the switch closed the file
    bool mediaFlag = false;  // ShareMediaFile's loop flag
    MediaFileStatusCallback mediaStatusCb = nullptr;
    void* mediaStatusUserData = nullptr;
    VideoFrameCallback outCb = nullptr;
    void* outUserData = nullptr;
    VideoFrameCallback preTrtCb = nullptr;  // camera only
    void* preTrtUserData = nullptr;
};

}  // namespace NS_VelkanliveSdk
