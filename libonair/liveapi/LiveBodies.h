// The one table of request-body builders for the live back end: every body either client sends is built here, keyed
// by its request. Where the two clients' bodies differ, the difference is an explicit option of the builder
// (LiveBodies::Style), chosen once by each client.
//
// Form bodies percent-encode every value (FormBody); JSON bodies are written compactly with their keys in a fixed
// order.
//
// Threads: pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "liveapi/LiveBody.h"
#include "liveapi/PushEntry.h"
#include "liveapi/RoomEntry.h"

namespace liveapi {

class LiveBodies {
public:
    // The options in which the room engine's and the SDK facade's bodies differ.
    struct Style {
        // Room entry: "userId" right after "liveId" (else last, after "largeLive").
        bool enterUserIdSecond;
        // Room entry: the record's "apply" value after "type".
        bool enterSendsApply;
        // Push start: every stream's "msid".
        bool pushSendsMsid;
        // Push start: "desktopMute" on every stream (1 for screen and window streams, else 0); otherwise only the
        // screen and window streams carry it (as 1).
        bool pushDesktopMuteOnEveryStream;
    };

    // ---- room requests
    static LiveBody RtcToken(const std::string& appId, const std::string& userId);
    // liveId, [userId], type, [apply], flag, needRecord, phone, companyId, companyName, liveSubject, largeLive,
    // [userId]; to the anchor's entry path with `anchor`.
    static LiveBody EnterRoom(bool anchor, const RoomEntry& entry, const Style& style);
    static LiveBody LeaveRoom(bool anchor, const std::string& liveId, int type, int txid);
    static LiveBody ChangeAnchor(const std::string& liveId, const std::string& userId);
    static LiveBody RoomStatus(const std::string& liveId);

    // ---- stream requests
    // "liveId" and one "streamType" per set bit of `typeBits` (0x2 2001, 0x4 3001, 0x8 4001, 0x10 6001, 0x40 7001,
    // 0x80 9001, 0x100 9011, in that order); other bits ask for nothing.
    static LiveBody ApplyPushStream(const std::string& liveId, uint64_t typeBits);
    // {"liveId","action","streams":[{"streamName","streamType","videoWidth","videoHeight","audio","mp",
    // ["desktopMute"],["msid"],"tag","rate","vfps","afps"}]}; the streams' own action is not sent.
    static LiveBody StartPush(const std::string& liveId, int action, const std::vector<PushEntry>& streams,
                              const Style& style);
    // {"liveId","streams":[{"streamName","action","tag"}]}.
    static LiveBody PausePush(const std::string& liveId, const std::vector<PushEntry>& streams);
    static LiveBody Record(bool start, const std::string& liveId, const std::vector<std::string>& streamNames);
    static LiveBody ApplyMonitor(const std::string& appId, const std::string& liveId, const std::string& userId);
    static LiveBody StopMonitor(const std::string& userId, const std::string& roomId, const std::string& audienceId);
    static LiveBody SaveSlaveUserId(const std::string& liveId, const std::string& masterId, const std::string& userId);

    // ---- configuration requests
    static LiveBody LiveConfig(const std::string& appId);
    static LiveBody AnalyticsConfig();
    static LiveBody LargeLiveConfig(const std::string& appId, const std::string& liveId, const std::string& userId);
    static LiveBody IpInfo();

    // ---- diagnostics
    static LiveBody UploadToken();
    static LiveBody ErrorCode(const std::string& errCode, const std::string& errMsg, const std::string& desc,
                              const std::string& fileName);
    // The monitor logs: a JSON object of texts (login: tt, os, ot, lo, ip, lid, lun; network: nt, ss, no, nce, ti,
    // sn, rr, cf, bt), or the rate samples as a JSON array of texts.
    static LiveBody LoginLog(const std::array<std::string, 7>& values);
    static LiveBody NetworkLog(const std::array<std::string, 9>& values);
    static LiveBody RatesLog(const std::vector<std::string>& rates);

    // ---- name resolution
    static LiveBody HttpDns(const std::string& host);
};

}  // namespace liveapi
