// Reads the live back end's stream object into a PushStreamInfo.
#include "libVkLiveSdk/PushStreamInfo.h"

#include "common/JsonUtil.h"
#include "util/OnairLog.h"

namespace NS_VelkanliveSdk {

using VKLIVE_COMMON::JsonGetInt;
using VKLIVE_COMMON::JsonGetString;

bool PushStreamInfo::parse(const json_t* obj) {
    if (obj == nullptr) {
        return false;
    }
    deleted = false;
    uid = JsonGetString(obj, "uid");
    dn = JsonGetString(obj, "dn");
    can = JsonGetString(obj, "can");
    sn = JsonGetString(obj, "sn");
    sid = JsonGetInt(obj, "sid", 0);
    st = JsonGetInt(obj, "st", 0);
    t = JsonGetInt(obj, "t", 0);
    ss = JsonGetInt(obj, "ss", 0);
    vw = JsonGetInt(obj, "vw", 0);
    vh = JsonGetInt(obj, "vh", 0);
    ms = JsonGetInt(obj, "ms", 0);
    e720 = JsonGetInt(obj, "e720", 0);
    e480 = JsonGetInt(obj, "e480", 0);
    e240 = JsonGetInt(obj, "e240", 0);
    ea = JsonGetInt(obj, "ea", 0);
    di_v2 = JsonGetInt(obj, "di_v2", 0);
    dm = JsonGetInt(obj, "dm", 0);
    mid = JsonGetString(obj, "mid");
    mtn = JsonGetInt(obj, "mtn", 0);
    mp = JsonGetInt(obj, "mp", 0);
    mainSub = JsonGetInt(obj, "ms", 0);
    msid = JsonGetString(obj, "msid");
    ONAIR_LOGV(
        "recvStreamInfo.parse pusherId:%d/'%s' mid:'%s' dn:'%s' can:'%s' sn:'%s' msid:'%s' sid:%d st:%d t:%d ss:%d "
        "WxH:%dx%d e720:%d e480:%d e240:%d ea:%d di:%d dm:%d meet:%d LM:%d mainSub:%d",
        ms, uid.c_str(), mid.c_str(), dn.c_str(), can.c_str(), sn.c_str(), msid.c_str(), sid, st, t, ss, vw, vh, e720,
        e480, e240, ea, di_v2, dm, mtn, mp, mainSub);
    return true;
}

}  // namespace NS_VelkanliveSdk
