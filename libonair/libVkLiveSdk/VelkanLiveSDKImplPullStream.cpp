// Pulling the room's streams on the core road: from the CDN through the player library or through the core library,
// the pull volume, the room's pull list, and the player library's status, frame and live-message functions with the
// restart of a failed player and the large room's first-frame announcement.
#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "avcore/AvCore.h"
#include "common/LibraryThreads.h"
#include "libVkLiveSdk/Analytics.h"
#include "libVkLiveSdk/FrameRender.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/VelkanLiveInternal.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "player/PlayerSDK.h"
#include "util/OnairLog.h"

// The operation ("startPullStream" or "ChangePullStreamQuality") fills the "sdk:%s"; a large room's texts start with
// "m_downFlag==1 ".
#define TXT_START_MISSING "sdk:%s sId:'%s' no exist. %sjoin live."
#define TXT_START "sdk:%s rId:%u sId:%d/'%s' %d join live. meet:%d role:%d di:%d lm:%d avPlay:%d"
#define TXT_UNKNOWN_DIRECTION "sdk:%s unknow direction. sId:%d/'%s' di:%d"
#define TXT_NO_URL "sdk:%s sId:%d/'%s' not play url"
#define TXT_URL_ENTRY "rtmp play url. url:%d/%d/'%s'"
#define TXT_FROM "%ssdk:%s from CDN level:%d url:'%s old avPlay:%d"
#define TXT_NEW_PLAYER "%ssdk:%s +++player sId:%d/'%s' url:'%s'"
#define TXT_STARTED "%ssdk:%s ---avPlayer sId:%d/'%s' attach:%d play:%d"
#define TXT_NAME "%ssdk:%s sN:'%s'"
#define TXT_SUCCESS "%ssdk:%s play success"
#define TXT_PLAYER_ERROR "%ssdk:%s from CDN level:%d sId:%d/'%s' url:'%s' avPlayer error:%s"
#define TXT_REPLAYER "sdk:%s replayer"
#define TXT_STOP "sdk:stopPullStream rId:%u sId:'%s' meet:%d role:%d"
#define TXT_STOP_MISSING "sdk:stopPullStream sId:'%s' no exist."
#define TXT_STOP_RECORD "sdk:stopPullStream rId:%u sId:%d/'%s'/%d %s meet:%d role:%d di:%d lm:%d avPlay:%d"
#define TXT_STOP_PLAYER "sdk:stopPullStream from CDN +++avPlayer sId:%d/'%s'"
#define TXT_STOPPED_PLAYER "sdk:stopPullStream from CDN ---avPlayer sId:%d/'%s' play:%p ret:%d"
#define TXT_STOP_SELF "sdk:stopPullStream from CDN sId:%d/'%s' avPlay:%d  is self push"
#define TXT_STOP_NOT_PULLED "sdk:stopPullStream from CDN sId:%d/'%s' avPlay:%d not pull stream di:%d"
#define TXT_STOP_AVC "sdk:stopPullStream stop AVC sId:%d/'%s'"
#define TXT_STOP_UNKNOWN "sdk:stopPullStream Unknow direction. sId:%d/'%s' %s di:%d"
#define TXT_ROOM_STREAMS "request GetRoomPullStreams. role:%d"
#define TXT_ROOM_STREAMS_REPLY "request GetRoomPullStreams get room stream info push:%d pull:%d ec:%d(%s)"
#define TXT_ROOM_STREAM_ADD "request GetRoomPullStreams. cb ui stream updated (add). idx:%d/%d T:%X '%s'/%d/'%s'"
#define TXT_SET_VOLUME "set device play volume(%.3f)%s sId:%d/'%s' di:%d pull:%d"
#define TXT_SET_VOLUME_NONE "set device play volume(%.3f)"
#define TXT_GET_VOLUME "get device play volume(%d)%s sId:%d/'%s' di:%d pull:%d"
#define TXT_GET_VOLUME_NONE "get device play volume(0)"
#define TXT_STATUS_UNKNOWN "PlayerSdk.StatusCb pull stream. avPlay status. streamId(%u) sc(%d)"
#define TXT_STATUS "PlayerSdk.StatusCb pull stream. avPlay status. streamId(%u) sc(%d) #('%s')"
#define TXT_RESTARTED "sdk:startPullStream avReplayer sId:%u attach:%d play:%d"
#define TXT_RESTART_ERROR "create player exception '%s'"
#define TXT_FIRST_FRAME "bigroom firstframe streamname =%s ."
#define TXT_FIRST_FRAME_LISTENER "bigroom firstframe 2 : %p"

namespace NS_VelkanliveSdk {

namespace {

constexpr const char* kStartName = "startPullStream";
constexpr const char* kChangeName = "ChangePullStreamQuality";
constexpr const char* kLargePrefix = "m_downFlag==1 ";
constexpr const char* kRtmpScheme = "rtmp://";
constexpr const char* kUnknownException = "Unknown exception";
constexpr int kPlayerTimeoutMs = 20000;
constexpr int kPlayerMaxRetries = 100000;
constexpr int kAttachFlags = 100000;
constexpr int kRtmpUrls = 1;
constexpr size_t kMinUrlLength = 8;
// Tells MakePlayer to leave the new player's volume alone; startPull passes m_pullVolume, which
// may hold this same value.
constexpr float kVolumeUntouched = -1.0f;
// Start value in SetPullStreamVolume for "no core stream was asked"; it must differ from -1, the
// core library's failure.
constexpr int kVolumeUnset = -1000;
// The pull road is kept on the record. StopPullStream uses it to choose what to stop, and
// RestartPlayer to see whether the stream is still wanted.
constexpr int kRoadNone = 0;
constexpr int kRoadCdn = 1;
constexpr int kRoadCore = 2;

// Creation, stop and replacement of CDN players, by the client's calls and the restart jobs alike.
std::mutex& PlayersLock() {
    static std::mutex lock;
    return lock;
}

// The SDK object whose players run: the frame and live-message functions reach it under the shared lock; its
// destructor takes the lock exclusively and forgets it.
std::shared_mutex& OwnerLock() {
    static std::shared_mutex lock;
    return lock;
}
// Returns a reference so that callers can assign through it; read it under the shared lock and
// change it under the exclusive one.
VelkanLiveSDKImpl*& Owner() {
    static VelkanLiveSDKImpl* owner = nullptr;
    return owner;
}

// A what() text belongs to the exception object, so the callers use it inside their catch block
// and do not keep it.
const char* ExceptionText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return kUnknownException;
}

// The host of an "rtmp://host/..." address; "" for another address.
std::string RtmpHost(const std::string& url) {
    if (url.find(kRtmpScheme) == std::string::npos) return "";
    const size_t start = url.find(kRtmpScheme) + std::strlen(kRtmpScheme);
    const size_t end = url.find('/', start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Drops a record off the player's thread when the caller holds its last reference (its player is stopped and
// destroyed with it, which its own thread must not do).
void ReleaseRecord(std::shared_ptr<PushStreamInfo> info) {
    // With other holders left, dropping this reference destroys nothing, so no job is needed.
    if (!info || info.use_count() > 1) return;
    VKLIVE_COMMON::LibraryThreads().Start([held = std::move(info)]() mutable { held.reset(); });
}

}  // namespace

// The two numbers are the player's answers to Attach and Play. They go to the log and do not
// decide whether a start succeeded; an exception does that.
struct VelkanLiveSDKImpl::PlayerStart {
    std::shared_ptr<playersdk::PlayerSDK> player;
    int attach = 0;
    int play = 0;
};

// The player settings: `full` adds the volume steps (6, 7) a restarted player goes without.
VelkanLiveSDKImpl::PlayerStart VelkanLiveSDKImpl::MakePlayer(PushStreamInfo& info, const std::string& url, bool full,
                                                             float pullVolume) {
    PlayerStart start;
    start.player = std::make_shared<playersdk::PlayerSDK>();
    playersdk::PlayerSDK& player = *start.player;
    // The context here is the stream number and not a pointer: PlayerStatusFn looks the record up
    // again, so a status for a stream that is gone finds none.
    player.OnStatus(&PlayerStatusFn, reinterpret_cast<void*>(static_cast<intptr_t>(info.sid)));
    // Unlike the status function, this one gets the record's bare address, as does the
    // live-message function below. The record therefore has to outlive the player's calls.
    player.SetCallback(&PlayerFrameFn, &info, false, 0);
    player.SetTimeout(kPlayerTimeoutMs);
    player.SetForceRetry(true);
    player.SetMaxRetryTimes(kPlayerMaxRetries);
    // The client's volume is ten times the player's: 5 becomes 0.5.
    if (full && pullVolume != kVolumeUntouched) player.SetVolume(pullVolume / 10);
    // Must follow the step above, so that a silent stream ends at 0 whatever the pull volume is.
    if (full && info.dm == 1) player.SetVolume(0);
    start.attach = player.Attach(url, nullptr, kAttachFlags);
    player.SetLiveQuestionCallback(&PlayerQuestionFn, &info);
    start.play = player.Play();
    return start;
}

// The exclusive lock waits until frame and live-message functions already running have left, so
// the object can go afterwards. The comparison keeps an object that has since taken over as owner
// from being wiped by an older one.
void VelkanLiveSDKImpl::ForgetPlayerOwner(VelkanLiveSDKImpl* sdk) {
    std::unique_lock<std::shared_mutex> lock(OwnerLock());
    if (Owner() == sdk) Owner() = nullptr;
}

// Direction 0 comes from the CDN in any case. Another direction does so just for role 2 outside a
// meeting: di 1 with role 2 gives true, and the same stream in a meeting gives false and takes the
// core road.
bool VelkanLiveSDKImpl::playsFromCdn(int di) const { return di == 0 || (!m_meeting.load() && m_role.load() == 2); }

// The status and frame functions are detached before Stop, so stopping is not reported to the
// client as a status. Both callers hold PlayersLock.
void VelkanLiveSDKImpl::stopCdnPlayer(const PushStreamInfo& info, const std::shared_ptr<playersdk::PlayerSDK>& player) {
    ONAIR_LOGI(TXT_STOP_PLAYER, info.sid, info.sn.c_str());
    player->OnStatus(nullptr, nullptr);
    player->SetCallback(nullptr, nullptr, false, 0);
    const int ret = player->Stop();
    ONAIR_LOGI(TXT_STOPPED_PLAYER, info.sid, info.sn.c_str(), static_cast<void*>(player.get()), ret);
}

int VelkanLiveSDKImpl::StartPullStream(const char* pszStreamId, ELiveStreamTC level) {
    return startPull(pszStreamId, static_cast<int>(level), false);
}

// Differs from a start in that a playing CDN player is replaced instead of kept, except in a large
// room.
int VelkanLiveSDKImpl::ChangePullStreamQuality(const char* streamId, ELiveStreamTC level) {
    return startPull(streamId, static_cast<int>(level), true);
}

// Finds the record, makes this object the owner, then takes one of three ways: a large room's CDN
// address, the core library, or the CDN address for the wanted level. Returns 0 on success and -1
// for an unknown stream, an unknown direction, no address or an exception while making the player.
int VelkanLiveSDKImpl::startPull(const char* streamName, int level, bool change) {
    const char* op = change ? kChangeName : kStartName;
    const std::string name = streamName != nullptr ? streamName : "";
    std::shared_ptr<PushStreamInfo> info = m_liveRequest ? m_liveRequest->streamInfoGet(name, false) : nullptr;
    if (!info) {
        ONAIR_LOGE(TXT_START_MISSING, op, name.c_str(), m_joinLive.load() ? "" : "no ");
        return -1;
    }
    {
        // Ownership comes before any player exists, because frames without an owner are dropped.
        // The lock is released before players are touched: a Stop that waits for a frame function
        // could not finish while that function waits for this lock.
        std::unique_lock<std::shared_mutex> lock(OwnerLock());
        Owner() = this;
    }
    // Held to the end, so a stop or a restart job cannot step in between replacing the player and
    // recording its road.
    std::lock_guard<std::mutex> players(PlayersLock());
    // A player left from an earlier pull (stopped, pull road 0) does not count: the stream gets a new one.
    std::shared_ptr<playersdk::PlayerSDK> old = info->getPlayer();
    const bool playing = old && info->getPullRoad() != kRoadNone;
    ONAIR_LOGI(TXT_START, op, m_roomId.load(), info->sid, info->sn.c_str(), m_joinLive.load() ? 1 : 0,
               m_meeting.load() ? 1 : 0, m_role.load(), info->di_v2, info->mp, old ? 1 : 0);
    const float pullVolume = m_pullVolume.load();
    const bool large = m_downFlag.load() == 1;
    const char* prefix = large ? kLargePrefix : "";
    std::string url;
    if (large) {
        // The address comes from the room and stream type; the requested level has no influence
        // here and is logged as 0.
        url = m_liveRequest->getCdnPullUrl(roomTextId(), info->st);
        ONAIR_LOGI(TXT_FROM, kLargePrefix, op, 0, url.c_str(), old ? 1 : 0);
    } else if (!playsFromCdn(info->di_v2)) {
        // Directions other than 0 and 1 have no core road either, so they end here.
        if (info->di_v2 != 1) {
            ONAIR_LOGE(TXT_UNKNOWN_DIRECTION, op, info->sid, info->sn.c_str(), info->di_v2);
            return -1;
        }
        // Leads StopPullStream to StopPlay later on. The core library addresses the stream by its
        // number, not by its name.
        info->setPullRoad(kRoadCore);
        VKL::AVCORE::StartPlay(static_cast<uint32_t>(info->sid), 0, this);
        Analytics::instance().setStream(static_cast<uint32_t>(info->sid), info->sn);
        reportReplay(op, info->sid);
        return 0;
    } else {
        std::map<int, std::string> urls;
        if (info->makeCdnUrl(kRtmpUrls, urls) == 0) {
            ONAIR_LOGE(TXT_NO_URL, op, info->sid, info->sn.c_str());
            return -1;
        }
        for (const auto& [entry, text] : urls) ONAIR_LOGD(TXT_URL_ENTRY, entry, info->sid, text.c_str());
        const auto wanted = urls.find(level);
        // With entries 0 and 2, level 2 takes its own address and level 1 falls back to entry 0.
        // An entry shorter than kMinUrlLength falls back too. The [] operator yields an empty text
        // if entry 0 does not exist.
        url = wanted != urls.end() && wanted->second.size() >= kMinUrlLength ? wanted->second : urls[0];
        ONAIR_LOGI(TXT_FROM, "", op, level, url.c_str(), old ? 1 : 0);
    }
    // A large room keeps a playing player even for a change of level.
    const bool replace = !playing || (change && !large);
    // A plain start of a stream that is already playing skips this block: its player runs on and
    // the call still returns 0.
    if (replace) {
        try {
            if (old) stopCdnPlayer(*info, old);
            if (large || change) ONAIR_LOGI(TXT_NEW_PLAYER, prefix, op, info->sid, info->sn.c_str(), url.c_str());
            PlayerStart start = MakePlayer(*info, url, true, pullVolume);
            info->setPlayer(start.player);
            if (!large) {
                const std::string host = RtmpHost(url);
                // An address without the rtmp scheme gives an empty host, and the one stored
                // before is kept.
                if (!host.empty()) m_liveRequest->setPullHost(host);
            }
            ONAIR_LOGI(TXT_STARTED, prefix, op, info->sid, info->sn.c_str(), start.attach, start.play);
        } catch (...) {
            const char* text = ExceptionText(std::current_exception());
            ONAIR_LOGE(TXT_PLAYER_ERROR, prefix, op, large ? 0 : level, info->sid, info->sn.c_str(), url.c_str(), text);
            return -1;
        }
    }
    if (!large) Analytics::instance().setStream(static_cast<uint32_t>(info->sid), info->sn);
    // RestartPlayer acts only on this road. If the new player fails at once, its restart job waits
    // on PlayersLock until this call is over and then finds the road set.
    info->setPullRoad(kRoadCdn);
    ONAIR_LOGI(TXT_NAME, prefix, op, info->sn.c_str());
    ONAIR_LOGI(TXT_SUCCESS, prefix, op);
    if (!large) reportReplay(op, info->sid);
    return 0;
}

// Warns when the pulled stream's number is also in this object's own device and stream list. It
// changes nothing, and the callers return 0 regardless.
void VelkanLiveSDKImpl::reportReplay(const char* op, int sid) {
    std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
    if (VelkanLiveInternal::findByStreamNumber(m_vtSDInfoList, sid, 0)) ONAIR_LOGW(TXT_REPLAYER, op);
}

int VelkanLiveSDKImpl::StopPullStream(const char* pszStreamId) {
    const std::string name = pszStreamId != nullptr ? pszStreamId : "";
    ONAIR_LOGI(TXT_STOP, m_roomId.load(), name.c_str(), m_meeting.load() ? 1 : 0, m_role.load());
    // Turns an exception into -1, so that none crosses the SDK interface.
    try {
        std::shared_ptr<PushStreamInfo> info = m_liveRequest ? m_liveRequest->streamInfoDel(name, true) : nullptr;
        if (!info) {
            ONAIR_LOGE(TXT_STOP_MISSING, name.c_str());
            return -1;
        }
        // Waits for a running start or restart, so the road and player read next belong together.
        std::lock_guard<std::mutex> players(PlayersLock());
        const int road = info->getPullRoad();
        std::shared_ptr<playersdk::PlayerSDK> player = info->getPlayer();
        ONAIR_LOGI(TXT_STOP_RECORD, m_roomId.load(), info->sid, info->sn.c_str(), info->st,
                   PushStreamInfo::pullRoadName(road), m_meeting.load() ? 1 : 0, m_role.load(), info->di_v2, info->mp,
                   player ? 1 : 0);
        // A stream with no recorded road is stopped by its direction: di 1 goes to the core
        // library, di 0 to the CDN branch, and another value returns -1.
        int via = road;
        if (via == kRoadNone) {
            if (info->di_v2 == 1) {
                via = kRoadCore;
            } else if (info->di_v2 == 0) {
                via = kRoadCdn;
            } else {
                ONAIR_LOGE(TXT_STOP_UNKNOWN, info->sid, info->sn.c_str(), PushStreamInfo::pullRoadName(road),
                           info->di_v2);
                return -1;
            }
        }
        if (via == kRoadCore) {
            VKL::AVCORE::StopPlay(static_cast<uint32_t>(info->sid));
            ONAIR_LOGI(TXT_STOP_AVC, info->sid, info->sn.c_str());
            info->setPullRoad(kRoadNone);
            return 0;
        }
        // Cleared under PlayersLock, so a restart job that is waiting there sees road 0 and gives
        // up instead of reviving the stream.
        info->setPullRoad(kRoadNone);
        if (player) {
            stopCdnPlayer(*info, player);
            return 0;
        }
        // No player is left to stop. A stream this client pushes itself counts as success; for
        // another one the caller learns with -1 that it was not being pulled.
        bool own = false;
        {
            std::lock_guard<std::mutex> lock(m_pusherListLock);
            own = std::find(m_pusherList.begin(), m_pusherList.end(), info->sn) != m_pusherList.end();
        }
        if (own) {
            ONAIR_LOGI(TXT_STOP_SELF, info->sid, info->sn.c_str(), 0);
            return 0;
        }
        ONAIR_LOGE(TXT_STOP_NOT_PULLED, info->sid, info->sn.c_str(), 0, info->di_v2);
        return -1;
    } catch (...) {
        return -1;
    }
}

bool VelkanLiveSDKImpl::GetRoomPullStreams() {
    ONAIR_LOGI(TXT_ROOM_STREAMS, m_role.load());
    if (!m_liveRequest) return false;
    // The reply function captures this object, which must still exist when it runs.
    return m_liveRequest->getRoomStatus(
        roomTextId(), [this](int code, const std::string& text, const std::vector<RequestStreamInfo>& push,
                             std::vector<std::shared_ptr<PushStreamInfo>>& pull) {
            const int pushCount = static_cast<int>(push.size());
            const int pullCount = static_cast<int>(pull.size());
            // A failed request is only logged; the room listener is not told.
            if (code != 0) {
                ONAIR_LOGE(TXT_ROOM_STREAMS_REPLY, pushCount, pullCount, code, text.c_str());
                return;
            }
            ONAIR_LOGI(TXT_ROOM_STREAMS_REPLY, pushCount, pullCount, code, text.c_str());
            ILiveRoomEvent* listener = m_listeners.roomEvent();
            if (listener == nullptr || pull.empty()) return;
            std::vector<RoomStreamInfo> infos;
            infos.reserve(pull.size());
            for (int i = 0; i < pullCount; ++i) {
                const PushStreamInfo& stream = *pull[static_cast<size_t>(i)];
                // The user's own streams are left out. Of 3 streams with 1 own, the log counts up
                // to 3 while the listener receives 2; if they are all own, it is called with a
                // count of 0.
                if (stream.uid == m_userId) continue;
                infos.push_back(ToRoomStream(stream));
                const RoomStreamInfo& info = infos.back();
                ONAIR_LOGI(TXT_ROOM_STREAM_ADD, i, pullCount, static_cast<unsigned>(info.streamtype), info.streamId,
                           info.nStreamId, info.userId);
            }
            // The array is local to this reply, so a listener must copy what it wants to keep.
            listener->OnStreamUpdated(ROOM_STREAM_ADDED, roomTextId().c_str(), infos.data(),
                                      static_cast<int>(infos.size()));
        });
}

bool VelkanLiveSDKImpl::SetPullStreamVolume(float volume) {
    // Stored first, so that players made later by startPull begin with this volume.
    m_pullVolume.store(volume);
    // Only core streams change this, and a later one overwrites an earlier one. With CDN streams
    // alone it stays -1000, so the method returns true although the closing line is logged as an
    // error.
    int result = kVolumeUnset;
    for (const std::shared_ptr<PushStreamInfo>& info : m_liveRequest->streamInfoList()) {
        // A silent stream stays silent; the others take the new volume.
        if (info->dm == 1) continue;
        const bool cdn = playsFromCdn(info->di_v2);
        const char* suffix = "";
        if (!cdn && info->di_v2 == 1) {
            // The core library takes whole steps on the client's scale, the player a tenth of it:
            // 7.9 becomes 7 here and 0.79 for a CDN player.
            result = VKL::AVCORE::SetDeviceVolume(VKL::AVCORE::kDevicePlayStream, static_cast<uint32_t>(info->sid),
                                                  static_cast<int>(volume));
            suffix = " AVCore";
        } else if (cdn) {
            if (std::shared_ptr<playersdk::PlayerSDK> player = info->getPlayer()) player->SetVolume(volume / 10);
        }
        if (result == -1) {
            ONAIR_LOGE(TXT_SET_VOLUME, static_cast<double>(volume), suffix, info->sid, info->sn.c_str(), info->di_v2,
                       info->getPullRoad());
        } else {
            ONAIR_LOGI(TXT_SET_VOLUME, static_cast<double>(volume), suffix, info->sid, info->sn.c_str(), info->di_v2,
                       info->getPullRoad());
        }
    }
    if (result == kVolumeUnset) ONAIR_LOGE(TXT_SET_VOLUME_NONE, static_cast<double>(volume));
    return result != -1;
}

// The first stream with a known road decides and the rest are not asked. A CDN stream without a
// player answers 0, as does an empty list.
float VelkanLiveSDKImpl::GetPullStreamVolume() {
    for (const std::shared_ptr<PushStreamInfo>& info : m_liveRequest->streamInfoList()) {
        if (playsFromCdn(info->di_v2)) {
            std::shared_ptr<playersdk::PlayerSDK> player = info->getPlayer();
            // Back to the client's scale with the fraction cut off: 0.57 gives 5.
            const int value = player ? static_cast<int>(player->GetVolume() * 10) : 0;
            ONAIR_LOGI(TXT_GET_VOLUME, value, "", info->sid, info->sn.c_str(), info->di_v2, info->getPullRoad());
            return static_cast<float>(value);
        }
        if (info->di_v2 == 1) {
            const int value =
                VKL::AVCORE::GetDeviceVolume(VKL::AVCORE::kDevicePlayStream, static_cast<uint32_t>(info->sid));
            ONAIR_LOGI(TXT_GET_VOLUME, value, " AVCore", info->sid, info->sn.c_str(), info->di_v2, info->getPullRoad());
            return static_cast<float>(value);
        }
    }
    ONAIR_LOGE(TXT_GET_VOLUME_NONE);
    return 0.0f;
}

// ---- The player library's functions.

int VelkanLiveSDKImpl::PlayerStatusFn(playersdk::StatusCode status, void* context) {
    // Reverses the cast in MakePlayer: the pointer value is the stream number itself and must not
    // be dereferenced.
    const auto streamId = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context));
    if (streamId == 0) return 0;
    // A static function has no SDK object at hand, so the record comes from the shared request
    // instance. It may be null; the status is then logged and nothing else happens.
    std::shared_ptr<PushStreamInfo> info = LiveRequest::getInstance()->streamInfoGet(static_cast<int>(streamId));
    // A value below 0 is not passed to the client. Ready, playing, paused and finished become 0,
    // 1, 2 and 3; retry, timeout and the errors stay in the log.
    int mapped = -1;
    const char* named = nullptr;
    switch (status) {
        case playersdk::kStatusReady:
            mapped = 0;
            named = "SC_Ready";
            break;
        case playersdk::kStatusRetry:
            named = "SC_Retry";
            break;
        case playersdk::kStatusTimeout:
            named = "SC_timeout";
            break;
        case playersdk::kStatusReadError:
            named = "SC_ERRRead";
            break;
        case playersdk::kStatusConnectError:
            named = "SC_ERRConnect";
            break;
        case playersdk::kStatusInitError:
            named = "SC_ERRInit";
            break;
        case playersdk::kStatusPlaying:
            mapped = 1;
            named = "SC_Play";
            break;
        case playersdk::kStatusPaused:
            mapped = 2;
            named = "SC_Pause";
            break;
        case playersdk::kStatusFinished:
            mapped = 3;
            named = "SC_Finish";
            break;
        default:
            ONAIR_LOGE(TXT_STATUS_UNKNOWN, streamId, static_cast<int>(status));
            break;
    }
    // Retry and timeout are not in this list, so they do not cause a new player.
    const bool failed = status == playersdk::kStatusReadError || status == playersdk::kStatusConnectError ||
                        status == playersdk::kStatusInitError;
    // The failed player is replaced on a thread of its own: stopping it here would wait for this very thread.
    if (failed && info) VKLIVE_COMMON::LibraryThreads().Start([info] { RestartPlayer(info); });
    if (info && mapped >= 0) {
        void* userData = nullptr;
        // The callback runs on the player's thread. The texts it receives belong to the record, so
        // it should copy what it needs later.
        if (PlayVideoStatusCallback callback = info->getStatusCallback(userData)) {
            callback(mapped, info->uid.c_str(), info->sn.c_str(), userData);
        }
    }
    if (named != nullptr) ONAIR_LOGI(TXT_STATUS, streamId, static_cast<int>(status), named);
    // The stream may have been removed while this function ran, which would leave it holding the
    // last reference; hence this comes last.
    ReleaseRecord(std::move(info));
    return 0;
}

void VelkanLiveSDKImpl::RestartPlayer(const std::shared_ptr<PushStreamInfo>& info) {
    std::lock_guard<std::mutex> players(PlayersLock());
    // A stream stopped meanwhile stays stopped.
    if (info->getPullRoad() != kRoadCdn) return;
    std::shared_ptr<playersdk::PlayerSDK> old = info->getPlayer();
    if (!old) return;
    // Read before the old player goes, so the new one continues with the same address and thus the
    // same level.
    const std::string url = old->GetPlayUrl();
    old->Stop();
    // Both references are dropped before a new player is made. If the address is empty or creation
    // throws, the record stays without a player, and a later start makes one.
    info->setPlayer(nullptr);
    old.reset();
    if (url.empty()) return;
    try {
        PlayerStart start = MakePlayer(*info, url, false, kVolumeUntouched);
        info->setPlayer(start.player);
        ONAIR_LOGI(TXT_RESTARTED, static_cast<unsigned>(info->sid), start.attach, start.play);
    } catch (...) {
        ONAIR_LOGE(TXT_RESTART_ERROR, ExceptionText(std::current_exception()));
    }
}

// Frames other than video are ignored.
void VelkanLiveSDKImpl::PlayerFrameFn(bool isVideo, const void* frame, void* context) {
    if (!isVideo || frame == nullptr || context == nullptr) return;
    // Shared, so several players can deliver at once, and held through drawing and the client's
    // callbacks so that ForgetPlayerOwner waits for them. Code reached from here must not start a
    // pull on this thread, because startPull takes the same lock exclusively.
    std::shared_lock<std::shared_mutex> lock(OwnerLock());
    if (Owner() == nullptr) return;
    Owner()->onPlayFrame(*static_cast<PushStreamInfo*>(context), static_cast<const playersdk::Bitmap*>(frame));
}

void VelkanLiveSDKImpl::PlayerQuestionFn(const char* data, int size, void* context) {
    if (data == nullptr || size <= 0 || context == nullptr) return;
    std::shared_lock<std::shared_mutex> lock(OwnerLock());
    if (Owner() == nullptr) return;
    // Listener and user data are taken as one value, so the call below uses a matching pair.
    const ClientListeners::Question question = Owner()->m_listeners.question();
    if (question.listener == nullptr) return;
    // The record's name is fixed by the back end's description: read without its lock.
    const std::string& streamName = static_cast<const PushStreamInfo*>(context)->sn;
    // The length travels with the data; the listener should go by it and not expect a terminating
    // zero.
    question.listener->OnReceiveStreamLiveMessage(streamName.c_str(), data, size, question.userData);
}

// Draws the frame with the record's handle, updates the latest figures and, in a large room,
// announces the stream at its first frame. PlayerFrameFn calls it with the owner lock held shared.
void VelkanLiveSDKImpl::onPlayFrame(PushStreamInfo& info, const playersdk::Bitmap* bitmap) {
    tRenderHandle handle = info.getRenderHandle();
    // Set on this local copy for the frame at hand; it is not written back to the record.
    handle.sourceKind = VideoKindOf(info.st);
    int fps = 0;
    int bitrate = 0;
    // The two members are shared by the pulled streams, so they show whichever delivered figures
    // last.
    if (info.playerFigures(fps, bitrate)) {
        m_lastPullFps.store(fps);
        m_lastPullBitrate.store(bitrate);
    }
    FrameRender::renderPlayFrame(info.uid, info.sn, handle, bitmap);
    if (m_downFlag.load() != 1) return;
    {
        // Testing and setting the flag under one lock lets a single frame per stream name pass,
        // even with frames on several threads. The lock ends before the listener is called, so
        // client code does not run under it.
        std::lock_guard<std::mutex> lock(m_firstFrameLock);
        FirstFrame& first = m_firstFrames[info.sn];
        if (first.announced) return;
        first.announced = true;
    }
    const RoomStreamInfo room = ToRoomStream(info);
    ILiveRoomEvent* listener = m_listeners.roomEvent();
    ONAIR_LOGI(TXT_FIRST_FRAME, info.sn.c_str());
    ONAIR_LOGI(TXT_FIRST_FRAME_LISTENER, static_cast<void*>(listener));
    // The flag is already set by now, so a listener registered after this frame gets no
    // announcement for the stream. The room data is local and valid for this call alone.
    if (listener != nullptr) listener->OnStreamUpdated(ROOM_STREAM_ADDED, roomTextId().c_str(), &room, 1);
}

}  // namespace NS_VelkanliveSdk
