// Reasons of the voice-meeting stand-in. 200 is success, as with the real service; the rest are this layer's own
// small table.
#pragma once

#include "hub/HubTypes.h"

namespace ytx {

constexpr int kReasonOk = 200;
constexpr int kErrNotInitialised = 171001;  // call before ECSDK_Initialize (or after ECSDK_UnInitialize): refused
constexpr int kErrInvalidParam = 171002;    // a missing record, an empty account, id or content
constexpr int kErrAppRefused = 171003;      // Login: the app key or token is not the accepted one
constexpr int kErrNotLoggedIn = 171004;     // a call that needs a login, made before one (or after a logout)
constexpr int kErrKicked = 171005;          // the account logged in elsewhere; log in again
constexpr int kErrRoomNotFound = 171006;    // the chat room or meeting does not exist while rooms must exist
constexpr int kErrNotMember = 171007;       // leaving or sending to a chat room or meeting the client is not in

// The reason of a hub router's result.
constexpr int ReasonOf(hub::Result result) {
    return hub::CodeOf(result,
                       {kReasonOk, kErrNotLoggedIn, kErrKicked, kErrRoomNotFound, kErrNotMember, kErrInvalidParam});
}

}  // namespace ytx
