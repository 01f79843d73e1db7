// A stream of the room as the live back end describes it (one JSON object in stream and room replies and in the
// push-start live system message), with its JSON reader.
//
// Threads: a record is shared (std::shared_ptr) between the SDK's calls, request threads and IM threads; its members
// carry no lock of their own.
#pragma once

#include <jansson.h>

#include <string>

namespace NS_VelkanliveSdk {

struct PushStreamInfo {
    std::string mid;       // master id of the room the stream belongs to ("mid")
    std::string uid;       // user id of the pusher ("uid")
    std::string dn;        // CDN domain ("dn")
    std::string can;       // CDN application ("can")
    std::string sn;        // stream name, the stream table's key ("sn")
    std::string msid;      // media stream id ("msid")
    int sid = 0;           // stream id ("sid")
    int st = 0;            // stream type code: 1001, 2001, 3001, 4001, 5001, 6001, 7001, 9001, 9011 ("st")
    int t = 0;             // URL types offered: bit 1 RTMP, bit 2 HLS, bit 4 HTTP-FLV ("t")
    int ss = 0;            // stream state; 3 is a broken stream ("ss")
    int vw = 0;            // video width ("vw")
    int vh = 0;            // video height ("vh")
    int ms = 0;            // pusher number, logged as the pusher id ("ms")
    int e720 = 0;          // 1 when a 720p rendition exists ("e720")
    int e480 = 0;          // 1 when a 480p rendition exists ("e480")
    int e240 = 0;          // 1 when a 240p rendition exists ("e240")
    int ea = 0;            // 1 when the stream has audio ("ea")
    int di_v2 = 0;         // direction of the stream ("di_v2")
    int mtn = 0;           // meeting flag ("mtn")
    int mp = 0;            // LM (multi-push) flag ("mp")
    int mainSub = 0;       // main or auxiliary stream ("ms" as well)
    bool deleted = false;  // set by the stream table's delete; lookups skip marked records
    int pullRoad = 0;      // 0 not pulled, 1 from the CDN, 2 through the core library
    int dm = 0;            // passed through ("dm")

    // Fills the record from a stream object: the deleted mark is cleared, every key read in turn; a text key that is
    // missing or not a string gives "", an integer key that is missing or not an integer gives 0. Logs the record on
    // one VVVV line. Answers false only for a null object (which leaves the record unchanged).
    bool parse(const json_t* obj);
};

}  // namespace NS_VelkanliveSdk
