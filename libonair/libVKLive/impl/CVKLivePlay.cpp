// The room engine's playing of remote streams on the vendor road (in the vendor's room) and the stream-update reports
// of added and removed remote streams to the room handler.
#include <string>
#include <vector>

#include "libVKLive/impl/CVKLive.h"
#include "libVKLive/impl/internal/play/IPlay.h"
#include "util/OnairLog.h"

namespace VKLIVE_COMMON {
namespace {

// Starts, stops, pauses and resumes remote streams and tells the room handler which streams came
// or went. A call looks the stream up in the store, works from a snapshot of the room state and
// then takes one of two roads: a CDN player owned by the stream, or the vendor's room. Starting on
// the vendor road also asks for room entry when the engine is not in that room yet. The report
// methods keep a count per stream number in m_mapStreamReports, guarded by m_mutex, to hold back
// repeated add reports, and stopping a play lowers that count.
constexpr int kPlayFailed = -1;
constexpr int kErrServer = -5000;
constexpr char kServerError[] = "server error";
constexpr char kEnterRoomError[] = "merge enterRoom error.";
constexpr int kUpdateAdded = 1;

const char* Text(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

// Copies the fields under m_mutex so that a caller works on one consistent set and holds no lock
// while it calls the store, the vendor or a handler. It takes the mutex itself, so calling it with
// m_mutex already held would deadlock.
CVKLive::RoomSnapshot CVKLive::roomSnapshot() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The values are matched by position, so this order has to follow the field order of
    // RoomSnapshot.
    return {m_sRoomId,      m_sUserId,           m_tRoomInfo.roomId, m_eCurrRole,
            m_tRoomInfo.pf, m_tRoomInfo.meeting, m_tRoomInfo.byPass, m_tRoomInfo.masterId};
}

// Returns 0 on the vendor road once the vendor has accepted the play, and the player's own result
// on the CDN road. The view and the options matter on the CDN road only. A null id is looked up as
// an empty one.
int CVKLive::startPlay(const char* streamId, VKLIVE::WindowHandle view, const VKLIVE::PlayOptions* options) {
    const std::string id = Text(streamId);
    const RoomSnapshot room = roomSnapshot();
    const VKLIVE_INTER::CInternalStore::StreamPtr stream = m_pStore->findStream(id, false);
    const std::shared_ptr<VKLIVE_INTER::PullStreamInfo> info = stream ? stream->pullInfo() : nullptr;
    if (!info) {
        ONAIR_LOGE("sdk:startPlay sId:'%s' no exist. role:%d stream:%d pull:%d", id.c_str(), room.role, stream ? 1 : 0,
                   0);
        return kPlayFailed;
    }
    ONAIR_LOGI("sdk:startPlay rId:%s/%d uId:%s pusher:%s sId:%s role:%d merge:%d meet:%d byPass:%d m_eCurrRole:%d",
               room.roomId.c_str(), room.roomNumber, room.userId.c_str(), info->uid.c_str(), id.c_str(), room.role,
               room.mergeType, room.meeting, room.byPass, room.role);
    // The CDN road needs all three: a role other than 1, meeting other than 1 and byPass equal to
    // 1. For example role 2, meeting 0, byPass 1 goes to the CDN, while role 2, meeting 0, byPass
    // 0 stays with the vendor.
    const bool rtc = room.role == 1 || room.meeting == 1 || room.byPass != 1;
    if (!rtc) {
        ONAIR_LOGI("sdk:startPlay CDN sId:%s", id.c_str());
        stream->pulled(true);
        return playCdn(stream, view, options);
    }
    // Room entry is requested here but not waited for: the play request below goes out at once,
    // and a failed entry reaches the caller later through onError with the stream id.
    if (!m_bInMergeRoom.load()) {
        VKLIVE_INTER::MergeConfig config;
        if (!m_pBusiness->getMergeConfig(config)) {
            if (VKLIVE::VKLiveHandler* handler = m_pLiveHandler.load())
                handler->onError(kErrServer, kServerError, id.c_str());
            return kPlayFailed;
        }
        VKLiveMerge::MergeRoomRecord record = mergeRoomRecord(config, room);
        ONAIR_LOGI("enterRoom merge.enterRoom mrId:%s muId:%s maId:%s", record.roomId.c_str(), record.userId.c_str(),
                   record.appId.c_str());
        // The record is moved into the call, so the log line that reads it has to stay ahead of
        // this one.
        m_pMergeApi->enterRoom(std::move(record), [this, id](int code, const std::string&) {
            if (code == 0) return;
            ONAIR_LOGE("sdk:startPlay merge.enterRoom sId:%s ec:%d", id.c_str(), code);
            if (VKLIVE::VKLiveHandler* handler = m_pLiveHandler.load())
                handler->onError(code, kEnterRoomError, id.c_str());
        });
    }
    ONAIR_LOGI("sdk:startPlay RTC sId:%s msid:'%s' pusherid:'%d' anchorid:'%s'", id.c_str(), info->msid.c_str(),
               info->pusherId, info->mid.c_str());
    stream->pulled(false);
    if (m_pMergeApi->startPlay(id.c_str(), info->msid.c_str()) != 0) {
        ONAIR_LOGE("sdk:startPlay RTC sId:%s refused by the vendor", id.c_str());
        // Takes back the pulled mark set just before the vendor call, so a refused stream does not
        // stay marked as playing.
        stream->closePulled();
        return kPlayFailed;
    }
    return 0;
}

// Used for both playing and publishing, so both enter the vendor's room under the same identity.
// The vendor's room id is the decimal text of the room number, not the caller's room id: number
// 1024 becomes "1024".
VKLiveMerge::MergeRoomRecord CVKLive::mergeRoomRecord(const VKLIVE_INTER::MergeConfig& config,
                                                      const RoomSnapshot& room) const {
    VKLiveMerge::MergeRoomRecord record;
    record.appId = config.appId;
    record.roomId = std::to_string(room.roomNumber);
    record.userId = m_pBusiness->mediaUserId(room.userId);
    record.appKey = config.token;
    return record;
}

int CVKLive::playCdn(const VKLIVE_INTER::CInternalStore::StreamPtr& stream, VKLIVE::WindowHandle view,
                     const VKLIVE::PlayOptions* options) {
    return stream->startPlay(m_playTarget, view, options);
}

// Stops on the road the stream was started on, then lowers its report count. The count goes down
// even when the CDN stream has no player and the result is -1.
int CVKLive::stopPlay(const char* streamId) {
    const std::string id = Text(streamId);
    const RoomSnapshot room = roomSnapshot();
    const VKLIVE_INTER::CInternalStore::StreamPtr stream = m_pStore->findStream(id, false);
    const std::shared_ptr<VKLIVE_INTER::PullStreamInfo> info = stream ? stream->pullInfo() : nullptr;
    if (!info) {
        ONAIR_LOGE("sdk:stopPlay sId:'%s' no exist. role:%d stream:%d pull:%d", id.c_str(), room.role, stream ? 1 : 0,
                   0);
        return kPlayFailed;
    }
    ONAIR_LOGI("sdk:stopPlay rId:%s/%d uId:%s pusher:%s sId:%s role:%d merge:%d meet:%d byPass:%d", room.roomId.c_str(),
               room.roomNumber, room.userId.c_str(), info->uid.c_str(), id.c_str(), room.role, room.mergeType,
               room.meeting, room.byPass);
    int result = 0;
    if (stream->isCdnPull()) {
        stream->closePulled();
        const std::shared_ptr<PlaySDK::IPlay> player = stream->player();
        result = player ? player->Stop() : kPlayFailed;
    } else {
        ONAIR_LOGI("sdk:stopPlay RTC sId:%s", info->msid.c_str());
        stream->closePulled();
        m_pMergeApi->stopPlay(info->msid.c_str());
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_mapStreamReports.find(info->sid);
    if (it != m_mapStreamReports.end()) {
        // A count of 2 drops to 1, and a count of 1 removes the entry, so that the next add report
        // for this stream starts from zero again.
        if (it->second - 1 > 0) {
            --it->second;
        } else {
            m_mapStreamReports.erase(it);
        }
    }
    return result;
}

// On the CDN road the player's result is returned. On the vendor road the answer is 0 whatever the
// vendor does with the request.
int CVKLive::pauseOrResumePlay(bool pause, const char* streamId) {
    const std::string id = Text(streamId);
    const RoomSnapshot room = roomSnapshot();
    const VKLIVE_INTER::CInternalStore::StreamPtr stream = m_pStore->findStream(id, false);
    const std::shared_ptr<VKLIVE_INTER::PullStreamInfo> info = stream ? stream->pullInfo() : nullptr;
    char text[512];
    // snprintf cuts the text to fit the buffer, so a very long id shortens the log line only; the
    // calls below use the full id.
    std::snprintf(text, sizeof text, "sdk:%sPlay sId:%s role:%d", pause ? "pause" : "resume", id.c_str(), room.role);
    if (!info) {
        ONAIR_LOGE("%s stream:%d pull:%d", text, stream ? 1 : 0, 0);
        return kPlayFailed;
    }
    if (stream->isCdnPull()) {
        const std::shared_ptr<PlaySDK::IPlay> player = stream->player();
        return player ? player->Pause(pause) : kPlayFailed;
    }
    ONAIR_LOGI("%s", text);
    pause ? m_pMergeApi->pausePlay(id.c_str(), 1) : m_pMergeApi->resumePlay(id.c_str(), 1);
    return 0;
}

int CVKLive::pausePlay(const char* streamId) { return pauseOrResumePlay(true, streamId); }

int CVKLive::resumePlay(const char* streamId) { return pauseOrResumePlay(false, streamId); }

void CVKLive::reportStreamUpdate(int type, const VKLIVE_INTER::Streams& streams) {
    VKLIVE::RoomEventHandler* handler = m_pRoomHandler.load();
    // Without a handler nothing is counted either, so a stream that was not reported can still be
    // reported once a handler is set.
    if (handler == nullptr || streams.empty()) return;
    std::vector<VKLIVE::StreamUpdateEntry> entries(streams.size());
    const std::string self = roomSnapshot().userId;
    const char* word = type == kUpdateAdded ? "add" : "del";
    // Counts the filled entries, not the streams visited. With three streams of which the first is
    // the user's own, the other two land in slots 0 and 1 and the handler is told 2.
    int index = 0;
    for (const VKLIVE_INTER::CInternalStore::StreamPtr& stream : streams) {
        const std::shared_ptr<VKLIVE_INTER::PullStreamInfo> info = stream ? stream->pullInfo() : nullptr;
        if (!info || info->uid == self) continue;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (type == kUpdateAdded) {
                // A first lookup creates the count at 0. An add is passed on only from 0, and a
                // repeat leaves the loop without advancing index, so its slot goes to the next
                // stream.
                int& count = m_mapStreamReports[info->sid];
                if (count > 0) {
                    ONAIR_LOGW("stream.update has(%d) cb ui stream updated (add). idx:%d/%d T:%X %d/'%s'", count, index,
                               static_cast<int>(streams.size()), type, info->sid, info->sn.c_str());
                    continue;
                }
                ++count;
            } else {
                // A removal drops the whole count, however high, and is always passed on to the
                // handler.
                m_mapStreamReports.erase(info->sid);
            }
        }
        VKLIVE_INTER::CInternalStore::fillStreamEntry(*info, entries[static_cast<size_t>(index)]);
        ONAIR_LOGI("stream.update cb ui stream updated (%s). idx:%d/%d T:%X %d/'%s'", word, index,
                   static_cast<int>(streams.size()), type, info->sid, info->sn.c_str());
        ++index;
    }
    // Called with the mutex released, so the handler may call back into the engine. The entries
    // live only until this method returns, and the number can be 0 when each stream was skipped.
    handler->OnStreamUpdated(type, entries.data(), index);
}

void CVKLive::reportStreamUpdate(int type, const VKLIVE_INTER::PullStreamInfo& info, int action) {
    // The snapshot is taken before the block below because both lock m_mutex.
    if (info.uid == roomSnapshot().userId) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (type == kUpdateAdded) {
            int& count = m_mapStreamReports[info.sid];
            // This form lets an add through at counts 0 and 1, so the count can reach 2; stopPlay
            // then has to run twice before the entry disappears.
            if (count > 1) {
                ONAIR_LOGW("stream.update has cb ui stream updated (add). idx:0/1 T:%X '%s'/%d", type, info.sn.c_str(),
                           info.sid);
                return;
            }
            ++count;
        } else {
            m_mapStreamReports.erase(info.sid);
        }
    }
    VKLIVE::StreamUpdateEntry entry;
    VKLIVE_INTER::CInternalStore::fillStreamEntry(info, entry);
    // Set after fillStreamEntry so that the filling cannot overwrite the action.
    entry.reserved2 = action;
    ONAIR_LOGI("stream.update cb ui stream updated (%s). idx:0/1 T:%X %d/'%s'", type == kUpdateAdded ? "add" : "del",
               type, info.sid, info.sn.c_str());
    if (VKLIVE::RoomEventHandler* handler = m_pRoomHandler.load()) handler->OnStreamUpdated(type, &entry, 1);
}

void CVKLive::reportStreamUpdate(int type, const std::shared_ptr<VKLIVE_INTER::PullStreamInfo>& info, int action) {
    if (!info) {
        ONAIR_LOGE("stream.update cb ui pull stream info is null");
        return;
    }
    reportStreamUpdate(type, *info, action);
}

}  // namespace VKLIVE_COMMON
