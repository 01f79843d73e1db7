// The SDK facade's client of the live back end, one per process: the environment and base address, the credentials
// decoded from the init token, the header sets, the transport and reply envelope, name resolution (HTTP DNS and the
// system resolver), CDN addresses, the room's stream table, the room information, the record-info block and the
// stream requests (push-stream application, push start and pause reports, cloud recording, audience monitoring, the
// second-anchor save). Its request bodies, header sets, settings, transport and record-info block are the live
// back-end layer's (liveapi), shared with the room engine's client; the body options it chooses are named in
// LiveRequest.cpp.
//
// Threads: any thread. The text members (appId, imei, liveId, token fields, hosts, operator code, base URL, room
// information) are guarded by one lock and read as copies; the stream table by its own lock, held for the whole run
// of each table operation; the record-info block by its own. Every request operation returns as soon as its
// request has been handed to the transport; the request runs on a thread of its own and its completion is called at
// most once, on that thread (an empty completion is skipped). Completions of concurrent requests run concurrently and
// in any order. No lock is held while a completion runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "libVkLiveSdk/AV_PARMS.h"
#include "libVkLiveSdk/AnalyticsConfig.h"
#include "libVkLiveSdk/LiveRoomEnterParam.h"
#include "libVkLiveSdk/LiveRoomInfo.h"
#include "libVkLiveSdk/PushStreamInfo.h"
#include "libVkLiveSdk/RequestStreamInfo.h"
#include "libVkLiveSdk/UploadTokenInfo.h"
#include "liveapi/LiveBodies.h"
#include "liveapi/LiveTransport.h"
#include "liveapi/PushEntry.h"
#include "liveapi/RecordTable.h"

struct IMLoginInfo;

namespace VKLIVE_INTER {
struct RoomInfo;
struct HttpEnterRoomResult;
}  // namespace VKLIVE_INTER

namespace NS_VelkanliveSdk {

// One stream of the StartPush2 and StopPush2 lists (its msid and reserved value are not sent by this client).
using PushStreamItem = liveapi::PushEntry;

// One entry of the record-info block that the recording replies fill.
using RecordInfo = liveapi::RecordInfo;

class LiveRequest {
public:
    using HeaderList = liveapi::LiveTransport::HeaderList;
    using HeaderProvider = liveapi::LiveTransport::HeaderProvider;
    // Transport outcome: (transport code, 0 when the request was performed; error text; reply body).
    using ReplyFn = liveapi::LiveTransport::ReplyFn;
    // The same with libcurl's code of the transfer.
    using TransferReplyFn = liveapi::LiveTransport::TransferReplyFn;
    // Posts `body` to `url` on a thread of its own; calls `headers` once on the calling thread while it sets the
    // request up, and `reply` once on the request's thread.
    using PostFn = liveapi::LiveTransport::PostFn;
    // Posts `body` to `url` on the calling thread with the given time-out and calls `reply` before returning.
    using SyncPostFn = liveapi::LiveTransport::SyncPostFn;

    using ResultCallback = std::function<void(int code, const char* text)>;
    using ApplyStreamCallback =
        std::function<void(int code, const char* text, const std::vector<RequestStreamInfo>& push,
                           const std::vector<std::shared_ptr<PushStreamInfo>>& pull)>;
    using MonitorCallback = std::function<void(int code, const char* text, const char* data)>;
    using EnterCallback = std::function<void(int code, AV_PARMS& params)>;
    using RoomStatusCallback =
        std::function<void(int code, const std::string& text, const std::vector<RequestStreamInfo>& push,
                           std::vector<std::shared_ptr<PushStreamInfo>>& pull)>;
    using ConfigCallback = std::function<void(int code, AV_PARMS& params)>;
    using LargeLiveCallback = std::function<void(int largeLive, bool enableAAC)>;

    static constexpr int kMaxRecordInfos = liveapi::RecordTable::kMaxEntries;

    static LiveRequest* getInstance();
    virtual ~LiveRequest();
    LiveRequest(const LiveRequest&) = delete;
    LiveRequest& operator=(const LiveRequest&) = delete;

    // --- Environment and credentials.
    // Selects the base URL of environment `env` (1-5 test, 32 content-management test host, any other production);
    // `secure` picks https. Requests already sent keep their URL.
    void setEnv(int env, bool secure);
    // The scheme setting read as the `secure` argument of setEnv.
    static bool secureFromSettings();
    // The host ("host" or "host:port") of environment `env` from the settings (shared with the engine's client).
    static std::string hostOfEnv(int env);
    // The HTTP-DNS service's URL from the settings.
    static std::string httpDnsUrl();
    int getEnv() const;
    std::string getBaseUrl() const;
    // Decodes the init token (Base64, then every byte XOR the init-token key setting) and splits it at ";". Four
    // parts, the fourth not empty, succeed: part 1 becomes `token`, parts 2-4 the IM app id, user signature and bizNo
    // (only `token` with `tokenOnly`). Any other count, or an empty bizNo, fails (ERROR line) and changes nothing.
    bool parseToken(const std::string& token, bool tokenOnly);
    // The init-token key (one byte) shared by both back-end clients.
    static unsigned char initTokenKey();
    void getIMLoginInfo(IMLoginInfo* info, const std::string& userId) const;

    void setAppId(const std::string& appId);
    std::string getAppId() const;
    void setImei(const std::string& imei);
    std::string getImei() const;
    // Sets imei from the computer name (cut to 511 bytes).
    void setImeiFromComputerName();
    void setLiveId(const std::string& liveId);
    std::string getLiveId() const;
    std::string getIMAppId() const;
    std::string getUserSig() const;
    std::string getBizNo() const;
    std::string getToken() const;
    void setIMAccountType(const std::string& accountType);
    std::string getIMAccountType() const;
    // Overwrites the IM app id, the user signature and bizNo (SetIMSDK).
    void setIMCredentials(const std::string& imAppId, const std::string& userSig, const std::string& bizNo);
    void setOperator(const std::string& code);
    std::string getOperator() const;
    void setPushHost(const std::string& host);
    std::string getPushHost() const;
    void setPullHost(const std::string& host);
    std::string getPullHost() const;

    // --- Room information.
    LiveRoomInfo getRoomInfo() const;
    void setRoomInfo(const LiveRoomInfo& info);
    // Takes the room engine's room record over (no request); the media server host is resolved as the anchor's
    // entry resolves it.
    void setRoomInfo(const VKLIVE_INTER::RoomInfo& room);
    // From a push-start live system message: masterId, meeting and multiPush of the record.
    void roomInfoUpdate(const PushStreamInfo& info);
    // From the live system messages that name the anchor ("" when the room has none).
    void roomInfoUpdate(const std::string& masterId);
    // A copy of the room's masterId.
    std::string getMasterId() const;
    // "host:port;" of the room's media server.
    std::string getMediaServerAddr() const;

    // --- Header sets.
    void makeLiveHeaders(HeaderList& headers) const;
    void makeJsonHeaders(HeaderList& headers) const;
    void makeMsgHeaders(HeaderList& headers, const std::string& msgType) const;
    void makeUploadHeaders(HeaderList& headers, const std::string& date, const std::string& model,
                           const std::string& systemVer, const std::string& file) const;

    // --- Name resolution and CDN addresses.
    // HTTP-DNS lookup (blocks up to 2000 ms): a dotted IPv4 address or "".
    std::string resolveDNS(const std::string& host);
    // The system resolver's first IPv4 address, or "".
    std::string getHostByName(const std::string& host);
    // The first ";"-separated piece of an HTTP-DNS answer when it is exactly a dotted IPv4 address, else "".
    static std::string parseDnsAnswer(const std::string& answer);
    // "rtmp://<host>/<app>/<roomId>_<streamType>" of the environment's CDN (cut at 199 bytes).
    std::string getCdnPullUrl(const std::string& roomId, int streamType) const;
    std::string getCdnPushUrl(const std::string& roomId, int streamType) const;

    // --- Stream table.
    std::shared_ptr<PushStreamInfo> streamInfoAdd(const PushStreamInfo& info);
    std::shared_ptr<PushStreamInfo> streamInfoDel(const std::string& streamName, bool erase);
    std::shared_ptr<PushStreamInfo> streamInfoGet(const std::string& streamName, bool includeDeleted);
    std::shared_ptr<PushStreamInfo> streamInfoGet(int sid);
    std::shared_ptr<PushStreamInfo> streamInfoGetByWindow(uintptr_t window);
    bool streamInfoHas(const std::string& streamName);
    std::vector<std::shared_ptr<PushStreamInfo>> streamInfoList();
    void streamInfoClear();
    // Adds every pulled stream of the room engine's enter result to the table.
    void streamInfoAddAll(const VKLIVE_INTER::HttpEnterRoomResult& result);

    // --- Room requests. The enter requests clear the stream table before they send; the leave requests send the
    // room's txid, clear the stream table and reset the room information (but msu, msp and txid) when the reply or
    // the failure arrives.
    bool enterLiveRoom(const LiveRoomEnterParam& param, EnterCallback cb);
    bool enterLiveRoomAnchor(const LiveRoomEnterParam& param, EnterCallback cb);
    bool leaveLiveRoom(const std::string& liveId, int type, ResultCallback cb);
    bool leaveLiveRoomAnchor(const std::string& liveId, int type, ResultCallback cb);
    bool changeAnchor(const std::string& liveId, const std::string& userId, ResultCallback cb);
    bool getRoomStatus(const std::string& liveId, RoomStatusCallback cb);

    // --- Configuration requests.
    bool GetLiveConfigInfo(const std::string& appId, ConfigCallback cb);
    // Completes with (0, "succ") only; a failed request only logs and calls nothing.
    bool GetAnalyticsConfigIno(ResultCallback cb);
    bool getLargeLiveConfig(const std::string& liveId, const std::string& userId, LargeLiveCallback cb);
    // Public IP and carrier; the carrier sets the operator code. Completes with 0 on success, -1 on failure.
    void queryIpInfo(ResultCallback cb);
    // Fills the encoder blocks and presets from a configuration object, sized to the screen.
    static void parseConfig(const json_t* config, AV_PARMS& params);
    // The same from the room engine's enter result.
    static void getConfigInfo(const VKLIVE_INTER::HttpEnterRoomResult& result, AV_PARMS& params);
    AnalyticsConfig getAnalyticsConfig() const;
    void setAnalyticsConfig(const AnalyticsConfig& config);
    // The live system messages' analytics switch.
    void setAnalyticsUpload2(int value);

    // --- Diagnostics. Failed uploads report nothing; the monitor logs and error codes go to the upload URL.
    bool UpLoadLogFile(std::string date, std::string model, std::string systemVer, std::string filePath,
                       std::string fileName, ResultCallback cb);
    bool UpLoadLogFileDirect(std::string date, std::string model, std::string systemVer, std::string filePath,
                             std::string fileName, ResultCallback cb);
    // Dropped while isUpload2 is 0.
    bool UpLoadLogErrCode(std::string errCode, std::string errMsg, std::string desc, std::string fileName);
    bool logLoginMsg(std::string tt, std::string os, std::string ot, std::string lo, std::string ip, std::string lid,
                     std::string lun);
    bool logNetWorkMsg(std::string nt, std::string ss, std::string no, std::string nce, std::string ti, std::string sn,
                       std::string rr, std::string cf, std::string bt);
    // Sends nothing (and calls nothing) with fewer than 10 samples.
    bool logRates(std::vector<std::string> rates, ResultCallback cb);
    bool GetFileUploadToken(ResultCallback cb);
    UploadTokenInfo getUploadTokenInfo() const;
    // scheme + the monitoring service's test (environments 1-5) or production host + "/live".
    std::string getMonitorBaseUrl() const;

    // --- Stream requests.
    bool applyPushStream(const std::string& roomId, uint64_t typeBits, ApplyStreamCallback cb);
    bool StartPush2(const std::string& roomId, const std::vector<PushStreamItem>& items, int action, ResultCallback cb);
    bool StopPush2(const std::string& roomId, const std::vector<PushStreamItem>& items, ResultCallback cb);
    bool StartRecord(const std::string& roomId, const std::vector<std::string>& streamNames, ResultCallback cb);
    bool EndRecord(const std::string& roomId, const std::vector<std::string>& streamNames, ResultCallback cb);
    // Copies the whole block (kMaxRecordInfos entries) into `dest` when given; answers the count.
    int getRecordInfos(RecordInfo* dest);
    bool monitorAudience(const std::string& appId, const std::string& userId, const std::string& roomId,
                         MonitorCallback cb);
    bool stopMonitorAudience(const std::string& userId, const std::string& roomId, const std::string& audienceId,
                             ResultCallback cb);
    bool saveSlaveUserId(const std::string& roomId, const std::string& masterId, const std::string& userId,
                         ResultCallback cb);

    // --- Transport: the live back-end layer's, shared with the room engine's client. The defaults send through the
    // library's HTTP client; tests may replace them (for both clients).
    void setTransport(PostFn post, SyncPostFn syncPost);
    void resetTransport();

private:
    // The options of the shared request bodies in which this client differs from the room engine's.
    static const liveapi::LiveBodies::Style kBodyStyle;

    LiveRequest();

    // Sends `body` to the base URL + its request's path with the live header set (and the JSON content type for a
    // JSON body); `reply` runs on the request's thread.
    void send(const liveapi::LiveBody& body, ReplyFn reply);
    // Sends `body` to `baseUrl` + its request's path with the given header provider.
    void sendTo(const std::string& baseUrl, const liveapi::LiveBody& body, HeaderProvider headers, ReplyFn reply);
    // The values the header sets carry.
    liveapi::LiveHeaders::Identity identity() const;
    bool enterRoom(bool anchor, const LiveRoomEnterParam& param, EnterCallback cb);
    bool leaveRoom(bool anchor, const std::string& liveId, int type, ResultCallback cb);
    bool upLoadLog(bool direct, std::string date, std::string model, std::string systemVer, std::string filePath,
                   std::string fileName, ResultCallback cb);
    bool sendMonitorLog(const std::string& msgType, const liveapi::LiveBody& body, bool gzipAccept, ReplyFn reply);

    mutable std::mutex textLock_;
    std::string imAccountType_;
    std::string imei_;
    std::string liveId_;
    std::string appId_;
    std::string decodedToken_;
    std::string baseUrl_;
    std::string token_;
    std::string imAppId_;
    std::string userSig_;
    std::string bizNo_;
    LiveRoomInfo roomInfo_;
    AnalyticsConfig analytics_;
    UploadTokenInfo uploadToken_;
    int env_ = 0;
    std::string pushHost_;
    std::string pullHost_;
    std::string operator_ = "other";

    std::mutex tableLock_;
    std::vector<std::pair<std::string, std::shared_ptr<PushStreamInfo>>> streams_;

    liveapi::RecordTable records_;
};

}  // namespace NS_VelkanliveSdk
