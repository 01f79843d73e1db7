// Reading of a playable stream from the back end's stream object.
#include "libVKLive/PullStreamInfo.h"

#include "common/JsonUtil.h"
#include "libVkLiveSdk/PushStreamInfo.h"
#include "util/OnairLog.h"

namespace VKLIVE_INTER {

using VKLIVE_COMMON::JsonGetInt;
using VKLIVE_COMMON::JsonGetString;

// Both parse and assignFromPushStart assign "ms" twice, to pusherId and to mainSub, so the two
// fields agree after parsing.
void PullStreamInfo::parse(const json_t* obj) {
    mid = JsonGetString(obj, "mid");
    uid = JsonGetString(obj, "uid");
    dn = JsonGetString(obj, "dn");
    can = JsonGetString(obj, "can");
    sn = JsonGetString(obj, "sn");
    rdn = JsonGetString(obj, "rdn");
    rcan = JsonGetString(obj, "rcan");
    rsn = JsonGetString(obj, "rsn");
    prm = JsonGetString(obj, "prm");
    msid = JsonGetString(obj, "msid");
    firstTierSuffix = JsonGetString(obj, "");
    hd = JsonGetString(obj, "hd");
    sd = JsonGetString(obj, "sd");
    sa = JsonGetString(obj, "sa");
    // An absent number becomes -1 here while an unparsed record holds 0, so the two cases can be
    // told apart.
    sid = JsonGetInt(obj, "sid", -1);
    st = JsonGetInt(obj, "st", -1);
    t = JsonGetInt(obj, "t", -1);
    ss = JsonGetInt(obj, "ss", -1);
    vw = JsonGetInt(obj, "vw", -1);
    vh = JsonGetInt(obj, "vh", -1);
    pusherId = JsonGetInt(obj, "ms", -1);
    e720 = JsonGetInt(obj, "e720", -1);
    e480 = JsonGetInt(obj, "e480", -1);
    e240 = JsonGetInt(obj, "e240", -1);
    ea = JsonGetInt(obj, "ea", -1);
    di_v2 = JsonGetInt(obj, "di_v2", -1);
    mtn = JsonGetInt(obj, "mtn", -1);
    mp = JsonGetInt(obj, "mp", -1);
    mainSub = JsonGetInt(obj, "ms", -1);
    dm = JsonGetInt(obj, "dm", -1);
    ONAIR_LOGV(
        "pullStreamInfo.parse pusherId:%d/'%s' di:%d meeting:%d stream:%d/'%s'/'%s' type:%d videoWidth:%d "
        "videoHeight:%d nUrltype:%d streamState:%d rateH:%d rateM:%d rateL:%d param:%s mainSub:%d isHasAudio:%d "
        "domain:'%s'/'%s' cdnApp:'%s'/'%s' dm:%d",
        pusherId, uid.c_str(), di_v2, mtn, sid, sn.c_str(), msid.c_str(), st, vw, vh, t, ss, e720, e480, e240,
        prm.c_str(), mainSub, ea, dn.c_str(), rdn.c_str(), can.c_str(), rcan.c_str(), dm);
}

int PullStreamInfo::makePlayUrls(int type, std::map<int32_t, std::string>& urls) const {
    struct UrlType {
        int type;
        const char* prefix;
        const char* suffix;
    };
    static constexpr UrlType kTypes[] = {
        {1, "rtmp://rtmp.", ""}, {2, "http://hls.", ".m3u8"}, {4, "http://flv.", ".flv"}};
    const UrlType* chosen = nullptr;
    for (const UrlType& candidate : kTypes) {
        if (candidate.type == type) chosen = &candidate;
    }
    // t is a bit mask: 5 allows types 1 and 4 and refuses 2.
    if (chosen == nullptr || (t & type) == 0) return 0;
    const std::string base = std::string(chosen->prefix) + dn + "/" + can + "/" + sn;
    const std::pair<int32_t, const std::string*> tiers[] = {{1, &firstTierSuffix}, {2, &hd}, {4, &sd}, {8, &sa}};
    int built = 0;
    for (const auto& [key, suffix] : tiers) {
        // Without a suffix the tier's address would equal the base address, so its key is left
        // out.
        if (suffix->empty()) continue;
        // The tier suffix extends the stream name and must precede the file extension; the
        // parameter text comes last.
        urls[key] = base + *suffix + chosen->suffix + prm;
        ++built;
    }
    urls[0] = base + chosen->suffix + prm;
    return 1 + built;
}

// On a freshly constructed record the tier suffixes and prm stay empty, so makePlayUrls then
// builds key 0 alone.
void PullStreamInfo::assignFromPushStart(const NS_VelkanliveSdk::PushStreamInfo& push) {
    mid = push.mid;
    uid = push.uid;
    dn = push.dn;
    can = push.can;
    sn = push.sn;
    msid = push.msid;
    sid = push.sid;
    st = push.st;
    t = push.t;
    ss = push.ss;
    vw = push.vw;
    vh = push.vh;
    pusherId = push.ms;
    e720 = push.e720;
    e480 = push.e480;
    e240 = push.e240;
    ea = push.ea;
    di_v2 = push.di_v2;
    mtn = push.mtn;
    mp = push.mp;
    mainSub = push.mainSub;
}

}  // namespace VKLIVE_INTER
