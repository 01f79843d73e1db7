// The chat-room service's duration reports: the viewer's watching time and the anchor's broadcasting time, measured
// with the server clock, kept as checkpoint rows in the room time table and reported to the platform.
//
// Each accepted report deletes exactly the rows it covered, by guid: rows written while it was in flight stay for the
// next one. At most one report per anchor room and per viewing session is in flight; one asked for meanwhile is sent
// once after the reply. The anchor report sends whole seconds and keeps the milliseconds beyond them as one row.
#include <json/value.h>

#include <algorithm>
#include <climits>
#include <set>

#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/ChatRoom/RoomAttrDb.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "Service/UserSession/SessionUserInfo.h"
#include "Util/Log.h"
#include "Util/SysUtil.h"

namespace {

// Log tags and formats. Each format is tied to the argument types at its call: the kill messages
// print timer ids with %llu, so the callers cast to unsigned long long, and kLogBadInterval takes
// the interval as a long.
constexpr const char* kTagRoom = "chatRoom";
constexpr const char* kTagLogin = "login";
constexpr const char* kLogNoUserDir = "open chatRoom.db fail: no user folder";
constexpr const char* kLogStartViewer = "StartViewerReport roomId:%s";
constexpr const char* kLogViewerNoRoom = "StartViewerReport m_curRoom is null";
constexpr const char* kLogKillViewer = "KillViewerReport roomId:%s m_timerIdStartViewerReport:%llu";
constexpr const char* kLogStartAnchor = "StartAnchorReport roomId:%s";
constexpr const char* kLogAnchorNoRoom = "StartAnchorReport m_curRoom is null";
constexpr const char* kLogKillAnchor = "KillAnchorReport roomId:%s m_timerIdStartAnchorReport:%llu";
constexpr const char* kLogSleptWatch = "timer delta > 180s, wake up from sleep 2 loop";
constexpr const char* kLogSleptAnchor = "timer delta > 180s, wake up from sleep 1 loop";
constexpr const char* kLogMonitor = "monitor %lld, report %lld";
constexpr const char* kLogBadInterval = "%s: interval %ld s, not started";

constexpr const char* kPathPlayDuration = "/learn/app/clientapi/live/anchor/reportPlayDuration.do";
constexpr const char* kPathViewDuration = "/learn/app/clientapi/live/viewer/reportViewDuration.do";
constexpr const char* kSourcePc = "PC";
constexpr const char* kTextSuccess = "success";

// Lower bound of a reported view duration. The first report of a session has equal in and out
// times and goes out as 1000 ms rather than 0.
constexpr int64_t kMinViewDurationMs = 1000;
// A gap above 180 s between two looks at the server clock counts as sleep. The watch looks every
// 20 s, so about nine of its ticks must have gone missing.
constexpr int64_t kSleepGapMs = 180000;
constexpr int kMonitorMs = 60000;
constexpr int kSleepWatchMs = 20000;
constexpr int kAcceptedAsDone = 7;  // a view report the platform already holds
// The single code that callers of both report requests get for a failure, whatever code the
// platform gave.
constexpr int kFailed = 1;

// The timer interval of a report, or 0 when it cannot be one.
int IntervalMs(long seconds) {
    // The bound is tested before multiplying, so the product cannot overflow: 2147483 s gives
    // 2147483000 ms and passes, 2147484 s yields 0. Both start methods treat 0 as a refusal and
    // set no timer.
    if (seconds <= 0 || seconds > INT_MAX / 1000) return 0;
    return static_cast<int>(seconds * 1000);
}

// The line break keeps pairs apart that would join to the same text: "a" with "bc" and "ab" with
// "c" get different keys, so one session does not block the other's report.
std::string SessionKey(const std::string& roomId, const std::string& sessionId) { return roomId + '\n' + sessionId; }

// Copies the guids, so the list can travel with a request and still name the covered rows after
// the vector of rows is gone.
std::vector<std::string> Guids(const std::vector<DataReportDuration>& rows) {
    std::vector<std::string> guids;
    guids.reserve(rows.size());
    for (const DataReportDuration& row : rows) guids.push_back(row.guid);
    return guids;
}

}  // namespace

int64_t ChatRoomService::ServerNow() const {
    // Without a timer service the time reads as 0, so callers that need real times check timer_
    // first.
    return timer_ != nullptr ? static_cast<int64_t>(timer_->GetServerTimeStamp()) : 0;
}

void ChatRoomService::InitRoomAttr() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    const std::string folder = session_ != nullptr ? session_->GetUserInfo().userDir : std::string();
    if (folder.empty()) {
        // Without a user folder the database is closed, so that rows are not written to a folder
        // opened before.
        attrDb_->Close();
        VKLOG_ERROR(kTagLogin, "%s", kLogNoUserDir);
        return;
    }
    attrDb_->Open(folder);
}

void ChatRoomService::SetRoomAttr(const std::string& roomId, const std::string& attrKey, const DataReport& value) {
    // The context is stored with the row because a row may be flushed after the room has been
    // left; FlushViewerSession then sends the live kind, data source and region from the row and
    // not from room_.
    RoomAttrContext context;
    if (room_ != nullptr) {
        context.liveType = room_->liveKind;
        context.dataSource = room_->dataSource;
    }
    context.region = region_;
    if (session_ != nullptr) {
        const PersonInfo& person = session_->GetPersonInfo();
        context.orgFullPath = person.allFullPath;
        context.orgFullPathCn = person.allFullPathCn;
    }
    attrDb_->Insert(roomId, attrKey, value, context);
}

bool ChatRoomService::BeginReport(std::map<std::string, std::function<void()>>& inFlight, const std::string& key,
                                  std::function<void()> retry) {
    // An entry in the map means that a report for the key is under way, and an empty function in
    // it means nothing else was asked for. A later request only overwrites the retry: of three
    // calls in a row, the first sends, and the third one's retry runs once after the reply.
    auto [it, inserted] = inFlight.try_emplace(key);
    if (!inserted) it->second = std::move(retry);
    return inserted;
}

void ChatRoomService::EndReport(std::map<std::string, std::function<void()>>& inFlight, const std::string& key) {
    auto it = inFlight.find(key);
    if (it == inFlight.end()) return;
    // The retry is moved out and the entry erased before it is called. The retry comes back to
    // BeginReport with the same key, and with the entry still there it would only queue itself
    // again and never send.
    std::function<void()> retry = std::move(it->second);
    inFlight.erase(it);
    if (retry) retry();
}

// ---- the viewer report ----

void ChatRoomService::StartViewerReport(long intervalSeconds) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // A timer id other than 0 means the report is already running, so a second start changes
    // nothing.
    if (room_ == nullptr || viewerReportTimer_ != 0 || timer_ == nullptr) return;
    const int intervalMs = IntervalMs(intervalSeconds);
    if (intervalMs == 0) {
        VKLOG_ERROR(kTagRoom, kLogBadInterval, "StartViewerReport", intervalSeconds);
        return;
    }
    // The ids are copied because the monitor's checkpoints and KillViewerReport use them later,
    // when room_ may no longer be there. They and the start time must be set before the monitor
    // and the first report, which read them.
    reportRoomId_ = room_->roomId;
    reportSessionId_ = room_->guid;
    viewerStartTime_ = ServerNow();
    VKLOG_INFO(kTagRoom, kLogStartViewer, reportRoomId_.c_str());
    StartDurationMonitor(viewerStartTime_);
    SendSessionReport(viewerStartTime_);
    viewerReportTimer_ = timer_->SetRepeatTimer(intervalMs, [this](uint64_t) { ViewerReportTick(); });
}

void ChatRoomService::ViewerReportTick() {
    // SendSessionReport reads room_ without a test, so a tick without a room must stop here. The
    // timer itself keeps running.
    if (room_ == nullptr) {
        VKLOG_ERROR(kTagRoom, "%s", kLogViewerNoRoom);
        return;
    }
    SendSessionReport(ServerNow());
}

void ChatRoomService::SendSessionReport(int64_t outTime) {
    ViewerSend send;
    send.roomId = reportRoomId_;
    send.sessionId = reportSessionId_;
    // The in time stays the start of the session, so each report is cumulative and takes the place
    // of the one before it: with a tick every 60 s the durations are 60, 120, 180 s.
    send.inTime = viewerStartTime_;
    send.outTime = outTime;
    send.liveKind = room_->liveKind;
    send.dataSource = room_->dataSource;
    send.region = region_;
    // A failed live report is written as a row, so its time can go out with a later flush. Flush
    // sends leave this off, since the rows they were built from are still stored.
    send.checkpointOnFailure = true;
    // Asked for while another report of the session is in flight: a fresh tick once it is answered.
    SendViewerReport(send, [this] {
        // The timer and the room are tested again because the reply may arrive after either is
        // gone. The end time is read anew, so the delayed report includes the time spent waiting.
        if (viewerReportTimer_ != 0 && room_ != nullptr) SendSessionReport(ServerNow());
    });
}

uint64_t ChatRoomService::StartDurationMonitor(int64_t startTime) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (room_ == nullptr || timer_ == nullptr) return 0;
    // Stops an earlier monitor first, so that two of them do not write checkpoints side by side.
    KillTimer(durationMonitorTimer_);
    durationMonitorTimer_ = timer_->SetRepeatTimer(kMonitorMs, [this, startTime](uint64_t) {
        // Each checkpoint runs from the same start time to now, such as 0 to 60000 and then 0 to
        // 120000. The rows overlap, so they must not be added up; FlushViewerSession picks the one
        // that ends last.
        SetRoomAttr(reportRoomId_, reportSessionId_, {startTime, ServerNow()});
    });
    return durationMonitorTimer_;
}

void ChatRoomService::KillViewerReport() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (viewerReportTimer_ == 0) return;
    VKLOG_INFO(kTagRoom, kLogKillViewer, reportRoomId_.c_str(), static_cast<unsigned long long>(viewerReportTimer_));
    KillTimer(viewerReportTimer_);
    KillTimer(durationMonitorTimer_);
    // The final checkpoint is written before the flush, so that the flush finds it as the latest
    // row. If a report of this session is still in flight, this row is not among those it covers
    // and goes out with the retry.
    SetRoomAttr(reportRoomId_, reportSessionId_, {viewerStartTime_, ServerNow()});
    FlushViewerReports();
}

void ChatRoomService::FlushViewerReports() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Rooms in ascending order, each room's sessions in the order first seen.
    std::map<std::string, std::vector<std::string>> sessions;
    // The table holds both kinds of rows: anchor rows carry the fixed kAnchorKey, viewer rows
    // carry their session id as the key. Sessions left from earlier rooms are picked up here too.
    for (const DataReportDuration& row : attrDb_->RowsExceptKey(RoomAttrDb::kAnchorKey)) {
        std::vector<std::string>& keys = sessions[row.roomId];
        if (std::find(keys.begin(), keys.end(), row.attrKey) == keys.end()) keys.push_back(row.attrKey);
    }
    for (const auto& [roomId, keys] : sessions) {
        for (const std::string& sessionId : keys) FlushViewerSession(roomId, sessionId);
    }
}

void ChatRoomService::FlushViewerSession(const std::string& roomId, const std::string& sessionId) {
    const std::vector<DataReportDuration> rows = attrDb_->RoomRows(roomId, sessionId);
    const DataReportDuration* best = nullptr;
    int64_t bestOut = 0;
    // The row with the greatest end stands for the whole session, because its checkpoints share
    // one start. With ends of 60000 and 120000 the second is sent. Rows whose end is 0 or less are
    // passed over.
    for (const DataReportDuration& row : rows) {
        if (row.value.outTime > bestOut) {
            best = &row;
            bestOut = row.value.outTime;
        }
    }
    // Also ends a retry whose rows were all deleted by the report before it.
    if (best == nullptr) return;
    ViewerSend send;
    send.roomId = best->roomId;
    send.sessionId = best->attrKey;
    send.inTime = best->value.inTime;
    send.outTime = best->value.outTime;
    send.liveKind = best->liveType;
    send.dataSource = best->dataSource;
    send.region = best->region;
    // The retry carries only the ids and reads the rows again, since the reply in between may have
    // deleted the ones seen here.
    SendViewerReport(send, [this, roomId, sessionId] { FlushViewerSession(roomId, sessionId); });
}

void ChatRoomService::SendViewerReport(const ViewerSend& send, std::function<void()> retry) {
    const std::string key = SessionKey(send.roomId, send.sessionId);
    // The slot is claimed before the rows are read. When it is taken, the retry is queued and
    // nothing is sent now.
    if (!BeginReport(viewerInFlight_, key, std::move(retry))) return;
    // The report's cumulative duration covers every row of the session stored up to now.
    std::vector<std::string> covered = Guids(attrDb_->RoomRows(send.roomId, send.sessionId));
    // The clamp also covers an end before the start, which becomes 1000 ms, and a span too long
    // for the int that the request takes.
    const int64_t duration = std::clamp<int64_t>(send.outTime - send.inTime, kMinViewDurationMs, INT_MAX);
    ReportViewDuration(send.roomId, send.sessionId, static_cast<int>(duration), send.inTime, send.outTime,
                       send.liveKind, send.dataSource, send.region,
                       [this, key, send, covered = std::move(covered)](int code, std::string) {
                           if (code == 0) {
                               // The null second argument means that no row is kept in place of
                               // the deleted ones; the anchor report passes its remainder there.
                               attrDb_->Replace(covered, nullptr);
                           } else if (send.checkpointOnFailure) {
                               SetRoomAttr(send.roomId, send.sessionId, {send.inTime, send.outTime});
                           }
                           // Must come after the rows are updated: it may run the retry at once,
                           // and that would otherwise read and send rows that have just been
                           // accepted.
                           EndReport(viewerInFlight_, key);
                       });
}

void ChatRoomService::ReportViewDuration(std::string roomId, std::string sessionId, int durationMs, int64_t inTime,
                                         int64_t outTime, int liveKind, int dataSource, RegionInfo region,
                                         ResultCallback cb) {
    std::string fullPath;
    std::string fullPathCn;
    if (session_ != nullptr) {
        fullPath = session_->GetPersonInfo().allFullPath;
        fullPathCn = session_->GetPersonInfo().allFullPathCn;
    }
    // The "id" is a new guid for each request, while "sessionId" stays the same through the
    // session's cumulative reports.
    Request(kPathViewDuration,
            {{"roomId", roomId},
             {"duration", std::to_string(durationMs)},
             {"dataSource", std::to_string(dataSource)},
             {"liveKind", std::to_string(liveKind)},
             {"inTime", std::to_string(inTime)},
             {"outTime", std::to_string(outTime)},
             {"id", NewGuidString()},
             {"source", kSourcePc},
             {"sessionId", sessionId},
             {"province", region.province},
             {"provinceCN", region.provinceCN},
             {"city", region.city},
             {"cityCN", region.cityCN},
             {"district", region.district},
             {"districtCN", region.districtCN},
             {"fullPath", fullPath},
             {"fullPathCN", fullPathCn}},
            Form::kPost, [cb = std::move(cb)](int code, const Json::Value&) {
                if (!cb) return;
                if (code == 0) {
                    cb(0, std::string());
                } else if (code == kAcceptedAsDone) {
                    // Turned into 0, so that SendViewerReport deletes the covered rows instead of
                    // sending them again and again.
                    cb(0, kTextSuccess);
                } else {
                    cb(kFailed, std::string());
                }
            });
}

// ---- the anchor report ----

void ChatRoomService::StartAnchorReport(long intervalSeconds) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (room_ == nullptr || anchorReportTimer_ != 0 || timer_ == nullptr) return;
    const int intervalMs = IntervalMs(intervalSeconds);
    if (intervalMs == 0) {
        VKLOG_ERROR(kTagRoom, kLogBadInterval, "StartAnchorReport", intervalSeconds);
        return;
    }
    // Clears what an earlier run left: with slept_ still set, AnchorStretchEnd would return
    // lastWatchTime_ instead of the current time.
    lastWatchTime_ = 0;
    curWatchTime_ = 0;
    slept_ = false;
    anchorReportRoomId_ = room_->roomId;
    anchorStartTime_ = ServerNow();
    // A one-second row, so that the start is reported at once.
    SetRoomAttr(anchorReportRoomId_, RoomAttrDb::kAnchorKey, {anchorStartTime_ - 1000, anchorStartTime_});
    FlushAnchorReports();
    VKLOG_INFO(kTagRoom, kLogStartAnchor, anchorReportRoomId_.c_str());
    anchorReportTimer_ = timer_->SetRepeatTimer(intervalMs, [this](uint64_t) { AnchorReportTick(); });
    // Must be set before the watch starts. Left at 0, the first tick would measure a gap from 0
    // and take it for a sleep.
    lastWatchTime_ = ServerNow();
    KillTimer(sleepWatchTimer_);
    sleepWatchTimer_ = timer_->SetRepeatTimer(kSleepWatchMs, [this](uint64_t) { SleepWatchTick(); });
}

void ChatRoomService::SleepWatchTick() {
    curWatchTime_ = ServerNow();
    // On a gap lastWatchTime_ is not moved, so it remains the last moment known to be awake. With
    // a last look at 1000000 and this one at 1200000 the gap is 200000 ms, and broadcasting is
    // taken to have ended at 1000000.
    if (curWatchTime_ - lastWatchTime_ > kSleepGapMs) {
        VKLOG_INFO(kTagRoom, "%s", kLogSleptWatch);
        slept_ = true;
        KillTimer(sleepWatchTimer_);
    } else if (!slept_) {
        lastWatchTime_ = curWatchTime_;
    }
}

int64_t ChatRoomService::AnchorStretchEnd(bool logDetection) {
    const int64_t now = ServerNow();
    // After waking, the report timer may fire before the watch does, so the same test is made
    // here. Whichever comes first sets slept_, and from then on the end stays fixed at
    // lastWatchTime_.
    if (!slept_ && now - lastWatchTime_ > kSleepGapMs) {
        if (logDetection) VKLOG_INFO(kTagRoom, "%s", kLogSleptAnchor);
        slept_ = true;
        KillTimer(sleepWatchTimer_);
    }
    if (!slept_) return ServerNow();
    VKLOG_INFO(kTagRoom, kLogMonitor, static_cast<long long>(lastWatchTime_), static_cast<long long>(anchorStartTime_));
    return lastWatchTime_;
}

void ChatRoomService::StoreAnchorStretch(int64_t end) {
    // After a sleep the end may lie before the start, when the last report came later than the
    // last watch tick. Nothing is stored then, as a negative span would lower the room's total.
    if (end <= anchorStartTime_) return;
    SetRoomAttr(anchorReportRoomId_, RoomAttrDb::kAnchorKey, {anchorStartTime_, end});
    // The next stretch starts where this one ended. Anchor rows therefore adjoin and can be added
    // up, unlike the viewer's overlapping checkpoints.
    anchorStartTime_ = end;
    FlushAnchorReports();
}

void ChatRoomService::AnchorReportTick() {
    if (room_ == nullptr) {
        VKLOG_ERROR(kTagRoom, "%s", kLogAnchorNoRoom);
        return;
    }
    const int64_t end = AnchorStretchEnd(true);
    // After a sleep the report stops: the time asleep is not broadcasting time.
    if (slept_) KillTimer(anchorReportTimer_);
    StoreAnchorStretch(end);
    // The end is announced only after the last stretch has been stored and its report asked for.
    if (slept_) OnAnchorReportEnded();
}

void ChatRoomService::KillAnchorReport() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (anchorReportTimer_ == 0) return;
    VKLOG_INFO(kTagRoom, kLogKillAnchor, anchorReportRoomId_.c_str(),
               static_cast<unsigned long long>(anchorReportTimer_));
    // Both timers stop before the last stretch is measured, so no tick can store a part of it as
    // well.
    KillTimer(sleepWatchTimer_);
    KillTimer(anchorReportTimer_);
    StoreAnchorStretch(AnchorStretchEnd(false));
    // The sleep may first be noticed by the call above, or by the watch before any report tick
    // ran, so the end is announced here too.
    if (slept_) OnAnchorReportEnded();
}

void ChatRoomService::FlushAnchorReports() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // A set, because a room may have several rows but needs one report. Rooms left from earlier
    // broadcasts are included.
    std::set<std::string> rooms;
    for (const DataReportDuration& row : attrDb_->RowsOfKey(RoomAttrDb::kAnchorKey)) rooms.insert(row.roomId);
    for (const std::string& roomId : rooms) FlushAnchorRoom(roomId);
}

void ChatRoomService::FlushAnchorRoom(const std::string& roomId) {
    if (!BeginReport(anchorInFlight_, roomId, [this, roomId] { FlushAnchorRoom(roomId); })) return;
    const std::vector<DataReportDuration> rows = attrDb_->RoomRows(roomId, RoomAttrDb::kAnchorKey);
    int64_t total = 0;
    const DataReportDuration* latest = nullptr;
    for (const DataReportDuration& row : rows) {
        // Adjoining stretches are summed: rows of 1000 and 60250 ms make 61250 ms, which is sent
        // as 61 s with 250 ms kept for the next report.
        total += row.value.outTime - row.value.inTime;
        if (latest == nullptr || row.value.outTime > latest->value.outTime) latest = &row;
    }
    const int64_t seconds = total / 1000;
    // Less than a whole second is not sent, and the rows stay as they are. The slot taken above
    // must be given back, or later reports of this room would only queue.
    if (latest == nullptr || seconds <= 0) {
        EndReport(anchorInFlight_, roomId);
        return;
    }
    // The milliseconds beyond whole seconds stay as one row ending at the latest covered end.
    std::shared_ptr<RoomAttrDb::KeptRow> kept;
    // Stays null when the total is a whole number of seconds. Shared ownership keeps the row alive
    // until the reply arrives.
    if (const int64_t rest = total % 1000; rest > 0) {
        kept = std::make_shared<RoomAttrDb::KeptRow>();
        kept->roomId = roomId;
        kept->attrKey = RoomAttrDb::kAnchorKey;
        kept->value = {latest->value.outTime - rest, latest->value.outTime};
        // The kept row takes its context from the latest row, not from the current room, which may
        // be a different one by now.
        kept->context.liveType = latest->liveType;
        kept->context.dataSource = latest->dataSource;
        kept->context.region = latest->region;
        kept->context.orgFullPath = latest->orgFullPath;
        kept->context.orgFullPathCn = latest->orgFullPathCn;
    }
    ReportPlayDuration(roomId, static_cast<int>(std::min<int64_t>(seconds, INT_MAX)),
                       [this, roomId, covered = Guids(rows), kept](int code, std::string) {
                           // The covered rows are exchanged for the remainder only on success.
                           // After a failure they stay and are summed again with the next report,
                           // so no time is lost.
                           if (code == 0) attrDb_->Replace(covered, kept.get());
                           EndReport(anchorInFlight_, roomId);
                       });
}

void ChatRoomService::ReportPlayDuration(std::string roomId, int durationSec, ResultCallback cb) {
    Request(kPathPlayDuration, {{"roomId", roomId}, {"durationSec", std::to_string(durationSec)}}, Form::kPost,
            [cb = std::move(cb)](int code, const Json::Value&) {
                // The platform's own code and message are dropped; the caller learns only success
                // or failure.
                if (cb) cb(code == 0 ? 0 : kFailed, std::string());
            });
}
