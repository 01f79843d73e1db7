// The live back end's request table: each request's path and body kind.
#include "liveapi/LiveBody.h"

#include <cstddef>
#include <iterator>

namespace liveapi {

namespace {

// The json flag describes the text that LiveBodies builds for the call and does not convert
// anything. Changing a builder between form and JSON means changing the flag in its row too.
struct CallEntry {
    LiveCall call;
    const char* path;
    bool json;
};

// In the order of LiveCall.
constexpr CallEntry kCalls[] = {
    {LiveCall::RtcToken, "/live/sdk/getRtcTokenStr.do", false},
    {LiveCall::EnterRoom, "/live/sdk/entryLiveRoom.do", false},
    {LiveCall::EnterRoomAnchor, "/live/sdk/entryLiveRoomAnchor.do", false},
    {LiveCall::LeaveRoom, "/live/sdk/leaveLiveRoom.do", false},
    {LiveCall::LeaveRoomAnchor, "/live/sdk/leaveLiveRoomAnchor.do", false},
    {LiveCall::ChangeAnchor, "/live/sdk/changeAnchor.do", false},
    {LiveCall::RoomStatus, "/live/sdk/roomStatus.do", false},
    {LiveCall::ApplyPushStream, "/live/sdk/applyPushStream.do", false},
    {LiveCall::StartPush, "/live/sdk/startPush2.do", true},
    {LiveCall::PausePush, "/live/sdk/pausePush2.do", true},
    {LiveCall::RecordStart, "/live/sdk/live/stream_record_start.do", false},
    {LiveCall::RecordEnd, "/live/sdk/live/stream_record_end.do", false},
    {LiveCall::ApplyMonitor, "/live/sdk/applyMonitor.do", false},
    {LiveCall::StopMonitor, "/live/sdk/applyMonitor.do", false},
    {LiveCall::SaveSlaveUserId, "/live/sdk/saveSlaveUserId.do", false},
    {LiveCall::LiveConfig, "/live/config/getConfig.do", false},
    {LiveCall::AnalyticsConfig, "/live/config/bruried/getConfig.do", false},
    {LiveCall::LargeLiveConfig, "/live/largeLive/getConfig.do", false},
    {LiveCall::UploadToken, "/live/sdk/speedtest/getFileUploadToken.do", false},
    {LiveCall::UploadLog, "/upload/uploadLog.do", false},
    {LiveCall::UploadLogDirect, "/upload/uploadLogDirect.do", false},
    {LiveCall::UploadErrorCode, "/upload/uploadErrorCode.do", false},
    {LiveCall::UploadMonitorLog, "/upload/uploadMonitorLog.do", true},
    {LiveCall::IpInfo, "/service/getIpInfo2.php?ip=myip", false},
    {LiveCall::HttpDns, "", false},
};

// Runs at compile time and proves that row i holds the enumerator with value i, which is what lets
// EntryOf index without searching.
constexpr bool InCallOrder() {
    for (size_t i = 0; i < std::size(kCalls); ++i) {
        if (static_cast<size_t>(kCalls[i].call) != i) {
            return false;
        }
    }
    // The loop alone would accept a table whose last rows are missing, so the size is checked too:
    // HttpDns is 24, hence 25 rows. This relies on HttpDns staying the last enumerator; a new
    // request goes before it, with its row at the same place.
    return std::size(kCalls) == static_cast<size_t>(LiveCall::HttpDns) + 1;
}
// A missing, extra or swapped row stops the build here; otherwise a request would go out with
// another one's path and body kind.
static_assert(InCallOrder(), "the request table lists every LiveCall in its order");

// The enumerator's value is the row index, so the lookup depends on the assertion above.
const CallEntry& EntryOf(LiveCall call) { return kCalls[static_cast<size_t>(call)]; }

}  // namespace

// The pointer refers to a string literal, so it stays valid for the whole run and the caller must
// not free it.
const char* LiveBody::Path(LiveCall call) { return EntryOf(call).path; }

bool LiveBody::IsJson(LiveCall call) { return EntryOf(call).json; }

}  // namespace liveapi
