// Names of the audio/video service's states.
#include "Service/AV/AVTypes.h"

// Takes a plain int, so a value outside the enumeration is possible and gets the unknown name.
// Like the other functions here, it returns a string literal, which the caller must not free.
const char* RoomStateName(int state) {
    switch (state) {
        case AV_ROOM_EXIT_OK:
            return "AV_ROOM_EXIT_OK";
        case AV_ROOM_ENTER_OK:
            return "AV_ROOM_ENTER_OK";
        case AV_ROOM_BLOCKING:
            return "AV_ROOM_BLOCKING";
        default:
            return "AV_ROOM_UNKNOWN";
    }
}

// AVService::DumpState builds a std::string from this result, so every path has to return a real
// string and never null.
const char* DeviceStateName(int state) {
    switch (state) {
        case AV_DEVICE_NOT_EXIST:
            return "AV_DEVICE_NOT_EXIST";
        case AV_DEVICE_OPEN:
            return "AV_DEVICE_OPEN";
        case AV_DEVICE_CLOSE:
            return "AV_DEVICE_CLOSE";
        case AV_DEVICE_BLOCKING:
            return "AV_DEVICE_BLOCKING";
        default:
            return "AV_DEVICE_UNKNOWN";
    }
}

// Matches whole values, not bits. Although the share states are powers of two, a combination such
// as 3 (full screen 1 plus region 2) has no case and gives AV_SHARE_UNKNOWN. The blocking state is
// -1, outside the bit values.
const char* ShareStateName(int state) {
    switch (state) {
        case AV_SHARE_EXIT_OK:
            return "AV_SHARE_EXIT_OK";
        case AV_SHARE_FULL_SCREEN_OK:
            return "AV_SHARE_FULL_SCREEN_OK";
        case AV_SHARE_REGION_SCREEN_OK:
            return "AV_SHARE_REGION_SCREEN_OK";
        case AV_SHARE_WINDOW_SCREEN_OK:
            return "AV_SHARE_WINDOW_SCREEN_OK";
        case AV_SHARE_DOC_OK:
            return "AV_SHARE_DOC_OK";
        case AV_SHARE_BOARD_OK:
            return "AV_SHARE_BOARD_OK";
        case AV_SHARE_MEDIA_FILE_OK:
            return "AV_SHARE_MEDIA_FILE_OK";
        case AV_SHARE_BLOCKING:
            return "AV_SHARE_BLOCKING";
        default:
            return "AV_SHARE_UNKNOWN";
    }
}

// A new push state needs its own case here, or logs will show it under the default name.
const char* CameraPushStateName(int state) {
    switch (state) {
        case AVCAMERA_PUSH_STOP:
            return "AVCAMERA_PUSH_STOP";
        case AVCAMERA_PUSH_START:
            return "AVCAMERA_PUSH_START";
        case AVCAMERA_PUSH_BLOCKING:
            return "AVCAMERA_PUSH_BLOCKING";
        default:
            return "AVCAMERA_PUSH_UNKOWN";
    }
}
