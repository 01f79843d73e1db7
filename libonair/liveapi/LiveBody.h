// One request body for the live back end, tagged with the request it belongs to; the request's path and body kind
// come from one table, so a request is sent the same way by every client that sends it.
//
// Threads: plain value; any thread.
#pragma once

#include <string>
#include <utility>

namespace liveapi {

// Every request the media library sends to the live back end, its upload service or its outside helpers.
enum class LiveCall {
    RtcToken,
    EnterRoom,
    EnterRoomAnchor,
    LeaveRoom,
    LeaveRoomAnchor,
    ChangeAnchor,
    RoomStatus,
    ApplyPushStream,
    StartPush,
    PausePush,
    RecordStart,
    RecordEnd,
    ApplyMonitor,
    StopMonitor,
    SaveSlaveUserId,
    LiveConfig,
    AnalyticsConfig,
    LargeLiveConfig,
    UploadToken,
    UploadLog,
    UploadLogDirect,
    UploadErrorCode,
    UploadMonitorLog,
    IpInfo,
    HttpDns,
};

class LiveBody {
public:
    LiveBody(LiveCall call, std::string text) : call_(call), text_(std::move(text)) {}

    // The path appended to the base address of the request's service ("" for the HTTP-DNS lookup, whose address
    // is the service's whole URL).
    static const char* Path(LiveCall call);
    // True for the requests whose body is JSON (sent with the JSON content type); the others are form bodies.
    static bool IsJson(LiveCall call);

    LiveCall call() const { return call_; }
    const std::string& text() const { return text_; }
    const char* path() const { return Path(call_); }
    bool isJson() const { return IsJson(call_); }

private:
    LiveCall call_;
    std::string text_;
};

}  // namespace liveapi
