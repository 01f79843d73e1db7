// The room engine's own client of the live back end, one per process: initialisation with the init token and the
// real-time token, room entry and leave, anchor change, room status, push-stream application, push start and pause
// reports, stream recording with its task table, and the merge configuration of the room.
//
// Its bodies, header lines, transport and reply envelope are the live back-end layer's (liveapi), shared with the SDK
// facade's client; the body options it chooses are named in LiveRequest.cpp.
//
// Threads: any thread. The state (environment, app id, imei, live id, user type, large-live flag, token record, room
// record, room configurations, header lines) is guarded by one lock and read as copies; the record-task table by its
// own. Every request operation returns once its request has been handed to a worker thread of the library's HTTP
// client; its completion is called exactly once, on that thread (an empty completion is skipped), apart from the
// failure to start the thread, which completes on the calling thread. Completions of concurrent requests run in any
// order. No lock is held while a completion runs.
#pragma once

#include <jansson.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "libVKLive/EngineConfig.h"
#include "libVKLive/EngineParams.h"
#include "libVKLive/HttpEnterRoomResult.h"
#include "libVKLive/MergeConfig.h"
#include "libVKLive/RoomInfo.h"
#include "libVKLive/Streams.h"
#include "libVKLive/TokenInfo.h"
#include "liveapi/LiveBody.h"
#include "liveapi/LiveHeaders.h"
#include "liveapi/RecordTable.h"

namespace VKLIVE_INTER {

class LiveRequest {
public:
    using ResultCallback = std::function<void(int code, const std::string& text)>;
    using EnterCallback = std::function<void(int code, const HttpEnterRoomResult& result)>;
    using StatusCallback = std::function<void(int code, const std::string& text, const RoomStatus& status)>;
    using ApplyCallback =
        std::function<void(int code, const std::string& text, const Streams& push, const Streams& pull)>;
    // The typed reply of one request: the reply's data (borrowed for the call; null on failure), the code and text.
    using ReplyFn = std::function<void(const json_t* data, int code, const std::string& text)>;
    using RecordTask = liveapi::RecordInfo;  // appName, domainName, startTime, streamName, taskId

    static constexpr int kMaxRecordTasks = liveapi::RecordTable::kMaxEntries;

    static LiveRequest* getInstance();
    virtual ~LiveRequest();
    LiveRequest(const LiveRequest&) = delete;
    LiveRequest& operator=(const LiveRequest&) = delete;

    // Sets the environment once per process; later calls only warn.
    void setEnv(int env);
    int getEnv() const;
    // The scheme setting and the environment's host; empty while no environment is set.
    std::string getBaseUrl() const;

    // Parses the init token, takes the app id and the computer name, rebuilds the header lines and asks for the
    // real-time token: (-1, "faild") for an empty or unparsable token, else getRtcTokenConfig's result.
    void init(const EngineInitParam& param, ResultCallback cb);
    // (0, "suc"); (LiveEnvelope::kNameLookup, its text) when the back end's host name does not resolve; else
    // (-1, "fail").
    bool getRtcTokenConfig(const std::string& userId, ResultCallback cb);
    bool enterRoom(const EngineEnterParam& param, EnterCallback cb);
    bool leaveRoom(ResultCallback cb);
    bool changeAnchor(const std::string& userId, ResultCallback cb);
    bool getRoomStatus(StatusCallback cb);
    bool applyPushStream(unsigned int typeBits, ApplyCallback cb);
    bool StartPush2(int action, const std::vector<PushStreamArg>& streams, ResultCallback cb);
    bool StopPush2(const std::vector<PushStreamArg>& streams, ResultCallback cb);
    bool StartRecord(const std::string& liveId, const std::vector<std::string>& streamNames, ResultCallback cb);
    bool EndRecord(const std::string& liveId, const std::vector<std::string>& streamNames, ResultCallback cb);
    // Copies the whole task table (kMaxRecordTasks entries) into `dest` when given; answers the task count.
    int getRecordInfos(void* dest);
    // The credentials of the room's merge type (1 or 2); false for any other type.
    bool getMergeConfig(MergeConfig& config);

    // HTTP-DNS lookup (blocks up to 2000 ms): a dotted IPv4 address or "".
    std::string resolveDNS(const std::string& host);

    // --- Copies of the state.
    std::string getAppId() const;
    std::string getImei() const;
    std::string getLiveId() const;
    int getUserType() const;
    RoomInfo getRoom() const;
    EngineConfig getRoomConfig() const;
    // The configuration of the device-configuration reply; every text empty until one arrived.
    EngineConfig getGlobalConfig() const;
    void setGlobalConfig(const EngineConfig& config);
    TokenInfo getToken() const;
    // The user's id in the vendor room: the token's business number followed by the user id.
    std::string mediaUserId(const std::string& userId) const;
    std::vector<std::string> getHeaderLines() const;
    // The room engine's own changes of the room's merge type and anchor.
    void setRoomMergeType(int pf);
    void setRoomMasterId(const std::string& masterId);
    // Back to the constructed state, the environment kept (the room engine's uninitialisation; tests).
    void reset();

private:
    LiveRequest();

    // Posts `body` to the base URL + its request's path with the header lines; `reply` gets the envelope's outcome.
    bool httpApi(const liveapi::LiveBody& body, ReplyFn reply);
    void rebuildHeaders();
    bool record(bool start, const std::string& liveId, const std::vector<std::string>& streamNames, ResultCallback cb);

    mutable std::mutex lock_;
    int env_ = -1;
    int userType_ = 0;
    std::string appId_;
    std::string imei_;
    std::string liveId_;
    TokenInfo token_;
    int largeLive_ = 0;
    RoomInfo room_;
    EngineConfig roomConfig_;
    EngineConfig globalConfig_;
    liveapi::LiveHeaders::List headerLines_;

    liveapi::RecordTable recordTasks_;
};

}  // namespace VKLIVE_INTER
