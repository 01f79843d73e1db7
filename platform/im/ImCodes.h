// Result codes of the IM stand-in. 6208 is the real service's "kicked offline / logged in elsewhere" code; the rest
// are this layer's own small table.
#pragma once

#include "hub/HubTypes.h"

namespace im {

constexpr int kOk = 0;
constexpr int kErrKickedOffline = 6208;    // the identifier logged in elsewhere; log in again
constexpr int kErrNotInitialised = 6013;   // call before TIMInit (or after TIMUninit)
constexpr int kErrNotLoggedIn = 6014;      // call that needs a login, made before one
constexpr int kErrInvalidParam = 6017;     // empty id, unknown conversation type, message without elements
constexpr int kErrInvalidJson = 6027;      // JSON argument that does not parse (duplicate keys included)
constexpr int kErrNotGroupMember = 10007;  // quit or send to a group the caller has not joined
constexpr int kErrGroupNotFound = 10010;   // group unknown while the hub requires existing groups
constexpr int kErrRefused = 10016;         // the cloud refused it: a signature that is not the identifier's, a message
                                           // it does not carry, sends past the member's rate (im/ImCloudRules.h)

// The code of a hub router's result.
constexpr int CodeOf(hub::Result result) {
    return hub::CodeOf(result, {kOk, kErrNotLoggedIn, kErrKickedOffline, kErrGroupNotFound, kErrNotGroupMember,
                                kErrInvalidParam, kErrRefused});
}

}  // namespace im
