// Reading of the room record from the back end's room replies.
#include "libVKLive/RoomInfo.h"

#include "common/JsonUtil.h"
#include "util/OnairLog.h"

namespace VKLIVE_INTER {

using VKLIVE_COMMON::JsonGetInt;
using VKLIVE_COMMON::JsonGetString;

void RoomInfo::parse(const json_t* data) {
    roomId = JsonGetInt(data, "roomId", -1);
    di_v2 = JsonGetInt(data, "di_v2", -1);
    mix = JsonGetInt(data, "mix", -1);
    meeting = JsonGetInt(data, "meeting", 0);
    multiPush = JsonGetInt(data, "multiPush", -1);
    byPass = JsonGetInt(data, "byPass", 0);
    txid = JsonGetInt(data, "txid", -1);
    msp = JsonGetInt(data, "msp", -1);
    pf = JsonGetInt(data, "pf", 0);
    msu = JsonGetString(data, "msu");
    masterId = JsonGetString(data, "masterId");
    ONAIR_LOGI("roomInfo.parse (id,di,LM,meet,mix,ip:port,merge,bypass)=>('%s'/%d/%d/%d/%d/'%s:%d'/%d/%d)",
               masterId.c_str(), di_v2, multiPush, meeting, mix, msu.c_str(), msp, pf, byPass);
    if (pf == 1 || pf > 2) {
        pf = 0;
    }
}

void RoomInfo::clear() { *this = RoomInfo(); }

}  // namespace VKLIVE_INTER
