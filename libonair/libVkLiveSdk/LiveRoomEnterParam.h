// What room entry sends with the enter request of the live back end: the entry record both back-end clients hand to
// the entry body (its "apply" is not sent by this client).
//
// Threads: plain value.
#pragma once

#include "liveapi/RoomEntry.h"

namespace NS_VelkanliveSdk {

using LiveRoomEnterParam = liveapi::RoomEntry;

}  // namespace NS_VelkanliveSdk
