// The chat-room service's slots whose parts are not built yet: each logs one line and answers its callback once with
// code 1 (and empty results).
#include "Service/ChatRoom/ChatRoomService.h"
#include "Util/Log.h"

namespace {

constexpr const char* kTag = "chatRoom";
constexpr const char* kLogNotBuilt = "%s: not available yet";
constexpr int kNotBuilt = 1;

// The operation name fills the format's only placeholder. Slots that take no callback call this
// directly, so the warning in the log is the one sign a caller gets.
void NotBuilt(const char* operation) { VKLOG_WARN(kTag, kLogNotBuilt, operation); }

// The callback runs synchronously, before the slot returns, so a caller must not hold state that
// its own callback also needs. The extra results follow the code and the empty text and must fit
// the callback's signature: a null room, an empty list or three zero counters.
template <class Callback, class... Results>
void AnswerNotBuilt(const char* operation, const Callback& cb, Results&&... results) {
    NotBuilt(operation);
    // The warning is written even when no callback was passed; only the answer is skipped.
    if (cb) cb(kNotBuilt, std::string(), std::forward<Results>(results)...);
}

}  // namespace

// The room pointer in the answer is null, so a callback has to look at the code before it uses the
// room.
void ChatRoomService::EnterRoom(std::string, RoomCallback cb) { AnswerNotBuilt("EnterRoom", cb, nullptr); }
void ChatRoomService::LeaveRoom(ResultCallback cb) { AnswerNotBuilt("LeaveRoom", cb); }
void ChatRoomService::EndRoom(ResultCallback cb) { AnswerNotBuilt("EndRoom", cb); }
void ChatRoomService::QueryLiveRooms(int, int, RoomListCallback cb) {
    AnswerNotBuilt("QueryLiveRooms", cb, std::vector<ChatRoomDetailByAnchor*>());
}
void ChatRoomService::StartViewerReport(long) { NotBuilt("StartViewerReport"); }
void ChatRoomService::StartAnchorReport(long) { NotBuilt("StartAnchorReport"); }
void ChatRoomService::KillViewerReport() { NotBuilt("KillViewerReport"); }
void ChatRoomService::KillAnchorReport() { NotBuilt("KillAnchorReport"); }
void ChatRoomService::OnRoomEntered() { NotBuilt("OnRoomEntered"); }
void ChatRoomService::OnRoomLeaving() { NotBuilt("OnRoomLeaving"); }
void ChatRoomService::StopLive(std::string, ResultCallback cb) { AnswerNotBuilt("StopLive", cb); }
void ChatRoomService::AnchorTemporaryLeave(std::string, ResultCallback cb) {
    AnswerNotBuilt("AnchorTemporaryLeave", cb);
}
// The zeros only fill the three counter places; code 1 tells the callback that they are not real
// counts.
void ChatRoomService::QueryPersonUpGiftCount(std::string, const CountersCallback& cb) {
    AnswerNotBuilt("QueryPersonUpGiftCount", cb, 0, 0, 0);
}
void ChatRoomService::QueryLiveRoomsByStatus(int, int, RoomListCallback cb) {
    AnswerNotBuilt("QueryLiveRoomsByStatus", cb, std::vector<ChatRoomDetailByAnchor*>());
}
void ChatRoomService::QueryRoomDetail(std::string, std::string, int, RoomCallback cb) {
    AnswerNotBuilt("QueryRoomDetail", cb, nullptr);
}
void ChatRoomService::CheckIsPayLiveRoom() { NotBuilt("CheckIsPayLiveRoom"); }
void ChatRoomService::ReportPlayDuration(std::string, int, ResultCallback cb) {
    AnswerNotBuilt("ReportPlayDuration", cb);
}
void ChatRoomService::ReportViewDuration(std::string, std::string, int, int64_t, int64_t, int, int, RegionInfo,
                                         ResultCallback cb) {
    AnswerNotBuilt("ReportViewDuration", cb);
}
// The returned 0 does not depend on the argument, and nothing is started.
uint64_t ChatRoomService::StartDurationMonitor(int64_t) {
    NotBuilt("StartDurationMonitor");
    return 0;
}
