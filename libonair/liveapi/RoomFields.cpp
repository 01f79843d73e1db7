// Reading the room record from the live back end's room replies.
#include "liveapi/RoomFields.h"

#include "common/JsonUtil.h"

namespace liveapi {

using VKLIVE_COMMON::JsonGetInt;
using VKLIVE_COMMON::JsonGetString;

namespace {
constexpr int kMissing = -1;
}

// The record is overwritten whole, so nothing from an earlier reply survives. With meetingDefault
// 0, a reply holding only "roomId": 7 leaves roomId 7, meeting 0, the other integers -1 and both
// texts empty.
void RoomFields::read(const json_t* data, int meetingDefault) {
    roomId = JsonGetInt(data, "roomId", kMissing);
    di_v2 = JsonGetInt(data, "di_v2", kMissing);
    mix = JsonGetInt(data, "mix", kMissing);
    meeting = JsonGetInt(data, "meeting", meetingDefault);
    multiPush = JsonGetInt(data, "multiPush", kMissing);
    txid = JsonGetInt(data, "txid", kMissing);
    msp = JsonGetInt(data, "msp", kMissing);
    msu = JsonGetString(data, "msu");
    masterId = JsonGetString(data, "masterId");
}

}  // namespace liveapi
