// The audio/video service's shared records: state enumerations, device and share bits, the device-list entry, the
// frame record handed to the UI and the completion shapes of its operations.
//
// Threads: plain values.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "Module/CancelToken.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"

enum AVRoomState : int {
    AV_ROOM_EXIT_OK = 0,
    AV_ROOM_ENTER_OK = 1,
    AV_ROOM_BLOCKING = 2,  // never assigned: no operation is refused for a room entry or exit in progress
};

enum AVDeviceState : int {
    AV_DEVICE_NOT_EXIST = 0,
    AV_DEVICE_OPEN = 1,
    AV_DEVICE_CLOSE = 2,
    AV_DEVICE_BLOCKING = 3,
};

enum AVShareState : int {
    AV_SHARE_EXIT_OK = 0,
    AV_SHARE_FULL_SCREEN_OK = 1,
    AV_SHARE_REGION_SCREEN_OK = 2,
    AV_SHARE_WINDOW_SCREEN_OK = 4,
    AV_SHARE_DOC_OK = 8,
    AV_SHARE_BOARD_OK = 16,
    AV_SHARE_MEDIA_FILE_OK = 32,
    AV_SHARE_BLOCKING = -1,
};

enum AVCameraPushState : int {
    AVCAMERA_PUSH_STOP = 0,
    AVCAMERA_PUSH_START = 1,
    AVCAMERA_PUSH_BLOCKING = 2,
};

// The device and share bits of OnDeviceOpened and OnDeviceClosed.
enum AvDevType : int {
    AV_DEV_REMOTE_CAMERA = 1,
    AV_DEV_LOCAL_CAMERA = 2,
    AV_DEV_REMOTE_SHARE = 4,
    AV_DEV_FULL_SCREEN = 8,
    AV_DEV_WINDOW_SHARE = 16,
    AV_DEV_REGION_SHARE = 32,
    AV_DEV_DOC_SHARE = 64,
    AV_DEV_BOARD_SHARE = 128,
    AV_DEV_MEDIA_FILE = 256,
    AV_DEV_SYSTEM_ACCOMPANY = 1024,
};

// One entry of a device list: id, name and a third descriptive text.
struct AVDeviceInfo {
    std::string id;
    std::string name;
    std::string desc;
    uintptr_t handle = 0;  // a screen's or window's pointer-sized handle, as the SDK lists it
};

// A video frame to show: the user's id and the frame, valid only while the OnVideoDataIncoming handlers run.
struct USR_FRAMEVIDEO {
    std::string userId;
    NS_VelkanliveSdk::VideoFrame* frame = nullptr;
};

// A screen region: left, top, right, bottom.
struct AVRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

using AVWindow = NS_VelkanliveSdk::WindowHandle;
// The kind of a document share: 0 pushes the document's window as a stream; any other value (1, picture sharing)
// captures nothing and only records the share.
using DocShareType = int;
using CameraCallback = std::function<void(int, std::string, std::string)>;  // (code, text, camera id)
using StreamCallback = std::function<void(int, std::string, std::string)>;  // (code, text, stream id)
using MediaCallback = std::function<void(int, std::string, int64_t)>;
using DeviceListCallback = std::function<void(std::list<AVDeviceInfo>&)>;
using ValueCallback = std::function<void(int)>;
using StatusCallback = std::function<void(double)>;
using UploadTokenCallback = std::function<void(std::string, std::string, std::string)>;

// Names of the states, as the service's logs write them.
const char* RoomStateName(int state);
const char* DeviceStateName(int state);
const char* ShareStateName(int state);
const char* CameraPushStateName(int state);
