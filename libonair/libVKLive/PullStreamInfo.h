// A stream of the room that this client can play, as the room engine reads it from the back end's stream objects.
//
// Threads: built and parsed by one thread, then shared read-only through its CStream.
#pragma once

#include <jansson.h>

#include <cstdint>
#include <map>
#include <string>

namespace NS_VelkanliveSdk {
struct PushStreamInfo;
}

namespace VKLIVE_INTER {

struct PullStreamInfo {
    std::string mid;
    std::string uid;   // publisher's user id
    std::string dn;    // CDN domain
    std::string can;   // CDN application
    std::string sn;    // stream name
    std::string rdn;   // second domain
    std::string rcan;  // second CDN application
    std::string rsn;   // second stream name
    std::string prm;   // parameter text of play addresses
    std::string msid;
    std::string firstTierSuffix;  // member "" : stream-name suffix of quality tier 1
    std::string hd;               // suffix of tier 2
    std::string sd;               // suffix of tier 4
    std::string sa;               // suffix of tier 8
    int32_t sid = 0;
    int32_t st = 0;
    int32_t t = 0;   // play-address types: 1 RTMP, 2 HLS, 4 FLV
    int32_t ss = 0;  // stream state; 2001 is never listed
    int32_t vw = 0;
    int32_t vh = 0;
    int32_t pusherId = 0;  // "ms"
    int32_t e720 = 0;
    int32_t e480 = 0;
    int32_t e240 = 0;
    int32_t ea = 0;
    int32_t di_v2 = 0;
    int32_t mtn = 0;
    int32_t mp = 0;
    int32_t mainSub = 0;  // "ms" as well
    int32_t dm = 0;

    // Fills every field from one stream object: integers default to -1, texts to "".
    void parse(const json_t* obj);
    // Copies the stream record of a push-start system message: its six texts and fifteen integers ("ms" both as
    // pusherId and mainSub); dm, the second-road texts, prm and the tier suffixes keep their values.
    void assignFromPushStart(const NS_VelkanliveSdk::PushStreamInfo& push);
    // Fills `urls` with the play addresses of a URL type (1 RTMP, 2 HLS, 4 FLV) when `t` allows it: key 0 the base
    // address, keys 1, 2, 4 and 8 the quality tiers with a suffix. 0 when nothing was built, else 1 + the tiers.
    int makePlayUrls(int type, std::map<int32_t, std::string>& urls) const;
};

}  // namespace VKLIVE_INTER
