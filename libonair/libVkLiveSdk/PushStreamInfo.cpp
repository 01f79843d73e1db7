// Reads the live back end's stream object into a PushStreamInfo, merges newer descriptions, converts a record for the
// client and builds its CDN addresses.
#include "libVkLiveSdk/PushStreamInfo.h"

#include <cstring>

#include "common/JsonUtil.h"
#include "liveapi/FixedText.h"
#include "liveapi/LiveSettings.h"
#include "player/PlayerSDK.h"
#include "util/OnairLog.h"

namespace NS_VelkanliveSdk {

using VKLIVE_COMMON::JsonGetInt;
using VKLIVE_COMMON::JsonGetString;

namespace {

// Keeps one stream of the room. parse fills the record from JSON, update merges the di, meeting
// and LM values of a newer description, and fillStreamInfo and makeCdnUrl turn the result into the
// client's record and into play addresses. One lock per record guards what changes while it is
// shared; makeCdnUrl reads its members without that lock, so the description must be complete
// before it runs. The record may also hold a CDN player, which the read methods question under the
// same lock and the destructor stops when nobody else holds it.
constexpr char kRtmpPrefix[] = "rtmp://rtmp.";
constexpr char kRtmpScheme[] = "rtmp://";
constexpr char kHlsPrefix[] = "http://hls.";
constexpr char kFlvPrefix[] = "http://flv.";
constexpr char kHlsSuffix[] = ".m3u8";
constexpr char kFlvSuffix[] = ".flv";

}  // namespace

using liveapi::CopyCut;

// Clears the callbacks before Stop, so that the player has no function left that would be handed
// this dying record. A use count other than 1 means that another holder still has the player,
// which then keeps running untouched. No lock is taken, because nobody else may use a record that
// is being destroyed.
PushStreamInfo::~PushStreamInfo() {
    if (!player || player.use_count() != 1) {
        return;
    }
    player->OnStatus(nullptr, nullptr);
    player->SetCallback(nullptr, nullptr, false, 0);
    player->SetLiveQuestionCallback(nullptr, nullptr);
    player->Stop();
}

// The members get their defaults first and the assignment then overwrites them. The new record has
// a mutex of its own, since a mutex cannot be copied.
PushStreamInfo::PushStreamInfo(const PushStreamInfo& other) { *this = other; }

// A member added to the struct has to be added here too, or copies keep its old value.
PushStreamInfo& PushStreamInfo::operator=(const PushStreamInfo& other) {
    // Assigning a record to itself would lock the same mutex twice, which std::mutex does not
    // allow.
    if (this == &other) {
        return *this;
    }
    // Takes both locks with deadlock avoidance, so two threads that assign two records to each
    // other at once cannot block one another.
    std::scoped_lock lock(lock_, other.lock_);
    mid = other.mid;
    uid = other.uid;
    dn = other.dn;
    can = other.can;
    sn = other.sn;
    msid = other.msid;
    sid = other.sid;
    st = other.st;
    t = other.t;
    ss = other.ss;
    vw = other.vw;
    vh = other.vh;
    ms = other.ms;
    e720 = other.e720;
    e480 = other.e480;
    e240 = other.e240;
    ea = other.ea;
    di_v2 = other.di_v2;
    mtn = other.mtn;
    mp = other.mp;
    mainSub = other.mainSub;
    deleted = other.deleted;
    pullRoad = other.pullRoad;
    dm = other.dm;
    player = other.player;
    renderHandle = other.renderHandle;
    statusCallback = other.statusCallback;
    statusUserData = other.statusUserData;
    return *this;
}

// Refills only what the back end describes: pull road, player, render handle and status callback
// stay as they were.
bool PushStreamInfo::parse(const json_t* obj) {
    if (obj == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(lock_);
    deleted = false;
    uid = JsonGetString(obj, "uid");
    dn = JsonGetString(obj, "dn");
    can = JsonGetString(obj, "can");
    sn = JsonGetString(obj, "sn");
    sid = JsonGetInt(obj, "sid", 0);
    st = JsonGetInt(obj, "st", 0);
    t = JsonGetInt(obj, "t", 0);
    ss = JsonGetInt(obj, "ss", 0);
    vw = JsonGetInt(obj, "vw", 0);
    vh = JsonGetInt(obj, "vh", 0);
    ms = JsonGetInt(obj, "ms", 0);
    e720 = JsonGetInt(obj, "e720", 0);
    e480 = JsonGetInt(obj, "e480", 0);
    e240 = JsonGetInt(obj, "e240", 0);
    ea = JsonGetInt(obj, "ea", 0);
    di_v2 = JsonGetInt(obj, "di_v2", 0);
    dm = JsonGetInt(obj, "dm", 0);
    mid = JsonGetString(obj, "mid");
    mtn = JsonGetInt(obj, "mtn", 0);
    mp = JsonGetInt(obj, "mp", 0);
    // The key "ms" feeds two members: a value of 1 sets both ms and mainSub to 1.
    mainSub = JsonGetInt(obj, "ms", 0);
    msid = JsonGetString(obj, "msid");
    ONAIR_LOGV(
        "recvStreamInfo.parse pusherId:%d/'%s' mid:'%s' dn:'%s' can:'%s' sn:'%s' msid:'%s' sid:%d st:%d t:%d ss:%d "
        "WxH:%dx%d e720:%d e480:%d e240:%d ea:%d di:%d dm:%d meet:%d LM:%d mainSub:%d",
        ms, uid.c_str(), mid.c_str(), dn.c_str(), can.c_str(), sn.c_str(), msid.c_str(), sid, st, t, ss, vw, vh, e720,
        e480, e240, ea, di_v2, dm, mtn, mp, mainSub);
    return true;
}

// Copies the newer values out under that record's lock and releases it before taking its own. With
// one lock held at a time, two records updated from each other on two threads cannot deadlock. The
// newer mid is only logged, not taken over.
void PushStreamInfo::update(const PushStreamInfo& newer) {
    if (this == &newer) {
        return;
    }
    int newDi = 0;
    int newMeet = 0;
    int newLm = 0;
    std::string newMid;
    {
        std::lock_guard<std::mutex> lock(newer.lock_);
        newDi = newer.di_v2;
        newMeet = newer.mtn;
        newLm = newer.mp;
        newMid = newer.mid;
    }
    std::lock_guard<std::mutex> lock(lock_);
    std::string changes;
    // The longest piece is " meet(" with two integers of 11 characters, a slash and a bracket, 30
    // characters in all, so it fits.
    char buf[64];
    // Only real changes reach the log text: di_v2 going from 0 to 1 adds " di(0/1)", equal values
    // add nothing.
    if (di_v2 != newDi) {
        std::snprintf(buf, sizeof(buf), " di(%d/%d)", di_v2, newDi);
        changes += buf;
        di_v2 = newDi;
    }
    if (mtn != newMeet) {
        std::snprintf(buf, sizeof(buf), " meet(%d/%d)", mtn, newMeet);
        changes += buf;
        mtn = newMeet;
    }
    if (mp != newLm) {
        std::snprintf(buf, sizeof(buf), " LM(%d/%d)", mp, newLm);
        changes += buf;
        mp = newLm;
    }
    ONAIR_LOGD("recvStreamInfo.update aId:'%s'/'%s'%s del:%d avPlay:%d renderCb:%p", mid.c_str(), newMid.c_str(),
               changes.c_str(), deleted ? 1 : 0, player ? 1 : 0, reinterpret_cast<void*>(renderHandle.dataCallback));
}

// Audio decides only for 2001 and 5001, which give 3 with it and 1 without; 1001 gives 3 either
// way. An unlisted code gives 0.
int PushStreamInfo::pushTypeOf(int streamType, bool audio) {
    switch (streamType) {
        case 1001:
            return 3;
        case 2001:
        case 5001:
            return audio ? 3 : 1;
        case 3001:
            return 8;
        case 4001:
            return 16;
        case 6001:
            return 32;
        case 7001:
            return 64;
        case 9001:
        case 9011:
            return 2;
        default:
            return 0;
    }
}

const char* PushStreamInfo::pullRoadName(int road) {
    switch (road) {
        case 1:
            return "<CDN>";
        case 2:
            return "<AVC>";
        default:
            return "<@@@>";
    }
}

void PushStreamInfo::fillStreamInfo(RoomStreamInfo& info) const {
    std::lock_guard<std::mutex> lock(lock_);
    CopyCut(info.userId, uid);
    CopyCut(info.streamId, sn);
    // Passes on the states 1 to 3 and turns any other value into 0, so a state of 7 reaches the
    // client as 0.
    info.state = (ss == 1 || ss == 2 || ss == 3) ? ss : 0;
    info.nStreamId = sid;
    info.width = vw;
    info.height = vh;
    info.hasAudio = ea == 1 ? 1 : 0;
    info.di = di_v2;
    info.mainSub = mainSub;
    info.streamtype = pushTypeOf(st, ea == 1);
    // The masks overlap and are combined with OR: e480 alone gives 3, e240 alone gives 6, both
    // together give 7, the same as e720 alone.
    int levels = 0;
    if (e720 == 1) {
        levels |= 7;
    }
    if (e480 == 1) {
        levels |= 3;
    }
    if (e240 == 1) {
        levels |= 6;
    }
    info.levels = levels;
}

// urlType must name a single type, although t may offer several: with t = 5, types 1 and 4 give
// addresses and type 2 gives none. The map is not cleared, so entries a caller left under 1, 2 or
// 4 stay when that rendition is missing.
int PushStreamInfo::makeCdnUrl(int urlType, std::map<int, std::string>& urls) const {
    const char* prefix = nullptr;
    const char* suffix = "";
    switch (urlType) {
        case 1:
            prefix = kRtmpPrefix;
            break;
        case 2:
            prefix = kHlsPrefix;
            suffix = kHlsSuffix;
            break;
        case 4:
            prefix = kFlvPrefix;
            suffix = kFlvSuffix;
            break;
        default:
            return 0;
    }
    if ((t & urlType) == 0) {
        return 0;
    }
    // The RTMP play host may be set (a local RTMP server); otherwise it follows the stream's domain.
    const std::string playHost = urlType == 1 ? liveapi::LiveSettings::RtmpPlayHost() : std::string();
    // A configured play host replaces the whole host name, both the "rtmp." part and dn. For the
    // other types playHost is empty, so they take their prefix plus dn.
    const std::string host = playHost.empty() ? std::string(prefix) + dn : kRtmpScheme + playHost;
    const std::string base = host + "/" + can + "/" + sn;
    urls[0] = base;
    int written = 1;
    if (e720 == 1) {
        // With can "live" and sn "s1", the HLS address here ends in /live/s1_720p.m3u8, while
        // entry 0 ends in /live/s1.
        urls[1] = base + "_720p" + suffix;
        ++written;
    }
    if (e480 == 1) {
        urls[2] = base + "_480p" + suffix;
        ++written;
    }
    if (e240 == 1) {
        urls[4] = base + "_240p" + suffix;
        ++written;
    }
    return written;
}

bool PushStreamInfo::isDeleted() const {
    std::lock_guard<std::mutex> lock(lock_);
    return deleted;
}

void PushStreamInfo::setDeleted(bool value) {
    std::lock_guard<std::mutex> lock(lock_);
    deleted = value;
}

int PushStreamInfo::streamState() const {
    std::lock_guard<std::mutex> lock(lock_);
    return ss;
}

void PushStreamInfo::setStreamState(int value) {
    std::lock_guard<std::mutex> lock(lock_);
    ss = value;
}

int PushStreamInfo::getPullRoad() const {
    std::lock_guard<std::mutex> lock(lock_);
    return pullRoad;
}

void PushStreamInfo::setPullRoad(int road) {
    std::lock_guard<std::mutex> lock(lock_);
    pullRoad = road;
}

// The copy adds a share. If a caller still holds it when the record dies, the destructor sees a
// count above 1 and does not stop the player.
std::shared_ptr<playersdk::PlayerSDK> PushStreamInfo::getPlayer() const {
    std::lock_guard<std::mutex> lock(lock_);
    return player;
}

bool PushStreamInfo::playerFigures(int& fps, int& bitrate) const {
    std::lock_guard<std::mutex> lock(lock_);
    if (!player) {
        return false;
    }
    fps = player->GetVideoFps();
    bitrate = player->GetBitrate();
    return true;
}

// Compares with the newest record only, so a size that changes and then changes back appends a
// third record instead of finding the first again.
const RemoteVideoInfo* PushStreamInfo::readRemoteVideo() {
    std::lock_guard<std::mutex> lock(lock_);
    if (!player) {
        return nullptr;
    }
    RemoteVideoInfo now;
    // A failed query counts as 0 x 0, so whatever the call left in the two outputs is not handed
    // out.
    if (player->GetResolution(now.width, now.height) != 0) {
        now.width = 0;
        now.height = 0;
    }
    now.fps = player->GetVideoFps();
    const bool same = !remoteVideo_.empty() && remoteVideo_.back().width == now.width &&
                      remoteVideo_.back().height == now.height && remoteVideo_.back().fps == now.fps;
    // An empty deque also counts as changed, which guarantees that back() below has an element.
    if (!same) {
        remoteVideo_.push_back(now);
    }
    return &remoteVideo_.back();
}

const RemoteAudioInfo* PushStreamInfo::readRemoteAudio() {
    std::lock_guard<std::mutex> lock(lock_);
    if (!player) {
        return nullptr;
    }
    RemoteAudioInfo now;
    now.sampleRate = player->GetAudioSampleRate();
    now.channels = player->GetAudioChannels();
    const bool same = !remoteAudio_.empty() && remoteAudio_.back().sampleRate == now.sampleRate &&
                      remoteAudio_.back().channels == now.channels;
    if (!same) {
        remoteAudio_.push_back(now);
    }
    return &remoteAudio_.back();
}

// Only swaps the share: the detaching and stopping done in the destructor do not happen here for
// the player being replaced.
void PushStreamInfo::setPlayer(std::shared_ptr<playersdk::PlayerSDK> value) {
    std::lock_guard<std::mutex> lock(lock_);
    player = std::move(value);
}

tRenderHandle PushStreamInfo::getRenderHandle() const {
    std::lock_guard<std::mutex> lock(lock_);
    return renderHandle;
}

void PushStreamInfo::setRenderHandle(const tRenderHandle& handle) {
    std::lock_guard<std::mutex> lock(lock_);
    renderHandle = handle;
}

// Stores both values under one lock, so that getStatusCallback cannot pair a new callback with old
// user data.
void PushStreamInfo::setStatusCallback(PlayVideoStatusCallback callback, void* userData) {
    std::lock_guard<std::mutex> lock(lock_);
    statusCallback = callback;
    statusUserData = userData;
}

PlayVideoStatusCallback PushStreamInfo::getStatusCallback(void*& userData) const {
    std::lock_guard<std::mutex> lock(lock_);
    userData = statusUserData;
    return statusCallback;
}

// Must not take lock_ itself: getRenderHandle locks it, and std::mutex is not recursive.
bool PushStreamInfo::rendersTo(uintptr_t window) const {
    if (window == 0) {
        return false;
    }
    return getRenderHandle().getWindow() == window;
}

// Tests the state and sets the mark under one lock, so setStreamState cannot slip in between. The
// assignment works both ways: with ss = 3 an earlier mark is removed and the answer is false, with
// ss = 1 the record is marked.
bool PushStreamInfo::markDeletedUnlessBroken() {
    std::lock_guard<std::mutex> lock(lock_);
    deleted = ss != static_cast<int>(ELiveStreamState::LSS_BREAK);
    return deleted;
}

}  // namespace NS_VelkanliveSdk
