// The room information of the last room entry, kept by the live back-end client: the room record both back-end
// clients keep.
//
// Threads: plain value; LiveRequest guards its copy with its text lock.
#pragma once

#include "liveapi/RoomFields.h"

namespace NS_VelkanliveSdk {

using LiveRoomInfo = liveapi::RoomFields;

}  // namespace NS_VelkanliveSdk
