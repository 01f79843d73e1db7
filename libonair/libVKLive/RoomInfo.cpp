// Reading of the room record from the back end's room replies.
#include "libVKLive/RoomInfo.h"

#include "common/JsonUtil.h"
#include "util/OnairLog.h"

namespace VKLIVE_INTER {

using VKLIVE_COMMON::JsonGetInt;

namespace {
constexpr int kMeetingMissing = 0;
}

void RoomInfo::parse(const json_t* data) {
    read(data, kMeetingMissing);
    byPass = JsonGetInt(data, "byPass", 0);
    pf = JsonGetInt(data, "pf", 0);
    // Logged before the merge type is normalised, so the line shows the value the back end sent.
    ONAIR_LOGI("roomInfo.parse (id,di,LM,meet,mix,ip:port,merge,bypass)=>('%s'/%d/%d/%d/%d/'%s:%d'/%d/%d)",
               masterId.c_str(), di_v2, multiPush, meeting, mix, msu.c_str(), msp, pf, byPass);
    // For example 3 turns into 0, while 2 is kept; the base record's fields are not affected.
    if (pf == 1 || pf > 2) {
        pf = 0;
    }
}

void RoomInfo::clear() { *this = RoomInfo(); }

}  // namespace VKLIVE_INTER
