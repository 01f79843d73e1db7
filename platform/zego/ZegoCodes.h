// Result codes of the Zego stand-in. They are this layer's own small table; 0 is success everywhere.
#pragma once

#include "hub/HubTypes.h"

namespace zego {

constexpr int kOk = 0;
constexpr int kErrInitFailed = 10001001;       // InitSDK: the app id or the sign is not the accepted one
constexpr int kErrNotLoggedIn = 10002001;      // a peer's call that needs a room login, made before one
constexpr int kErrKicked = 10002002;           // another login took the user id; log in again
constexpr int kErrRoomNotFound = 10002003;     // the room does not exist while rooms must exist
constexpr int kErrNotInRoom = 10002004;        // the party is not a member of the room
constexpr int kErrInvalidParam = 10002005;     // an empty id or a bad channel
constexpr int kErrStreamExists = 10003001;     // the stream id is published by another party
constexpr int kErrStreamNotFound = 10003002;   // no such stream is published in the player's room
constexpr int kErrNotPublishing = 10003003;    // the stream is not the sender's published stream
constexpr int kKickReasonSameUser = 63000001;  // OnKickOut: the user id logged in elsewhere
// Device errors of a publish channel's camera (IZegoDeviceStateCallback::OnDeviceError, named by the camera's id).
constexpr int kErrCameraNotFound = 10004001;    // no camera of that id (nor any camera, without a selection)
constexpr int kErrCameraInUse = 10004002;       // another program holds the camera
constexpr int kErrCameraOpenFailed = 10004003;  // the camera gives no format the SDK can take, or did not start
constexpr int kErrCameraLost = 10004004;        // the camera went away while it was capturing
// The screen-capture library's error notification: why the target gives no frames.
constexpr int kScreenErrNoDisplay = 1;   // no X server to read
constexpr int kScreenErrNoScreen = 2;    // the screen is no monitor of the display
constexpr int kScreenErrWindowGone = 3;  // the window does not exist any more
constexpr int kScreenErrReadFailed = 4;  // the server refused the read

// The code of a hub router's result.
constexpr int CodeOf(hub::Result result) {
    return hub::CodeOf(result, {kOk, kErrNotLoggedIn, kErrKicked, kErrRoomNotFound, kErrNotInRoom, kErrInvalidParam});
}

}  // namespace zego
