// Construction of the room engine's stream records, their state transitions and their descriptions.
#include "libVKLive/impl/internal/CStream.h"

#include <map>
#include <utility>

#include "base/StrUtil.h"
#include "libVKLive/LiveRequest.h"
#include "libVKLive/impl/internal/StateBits.h"
#include "libVKLive/impl/internal/play/CPlay.h"
#include "util/OnairLog.h"

// The stream's log texts. They are literals, since the log macros join them with their prefix at compile time.
#define TXT_CONFIG "%s %s WxH:%dx%d"
// The bypass fields print the pull road before, the road after and the cdn argument, so a first
// pull through the vendor reads 0/2/0.
#define TXT_PULLED "stream(%s) pulled state(%s/%s) bypass:%u/%u/%d"
#define TXT_PUSHING "stream(%s) pushing state(%s/%s)"
#define TXT_PUSHED "stream(%s) pushed state(%s/%s)"
#define TXT_CLOSE_PULLED "stream(%s) closePulled state(%s/%s) bypass:%u/%u"
#define TXT_CLOSE_PUSHED "stream(%s) closePushed state(%s/%s)"
#define TXT_CLOSE_FAILED "stream(%s) closeFailedPush state(%s/%s)"
#define TXT_DESCRIBE "stream(%s) sId:%d/'%s' pub:'%s' sn:'%s'/'%s' dir:%d st:%s player:%d push:%d pull:%d"
// A transition's line: INFO when the state changed, ERROR when it did not.
#define STREAM_LINE(fmt, before, after, ...)                                                                    \
    do {                                                                                                        \
        if ((before) != (after)) {                                                                              \
            ONAIR_LOGI(fmt, name_.c_str(), StateBits(before).c_str(), StateBits(after).c_str(), ##__VA_ARGS__); \
        } else {                                                                                                \
            ONAIR_LOGE(fmt, name_.c_str(), StateBits(before).c_str(), StateBits(after).c_str(), ##__VA_ARGS__); \
        }                                                                                                       \
    } while (0)

namespace VKLIVE_INTER {

namespace {

constexpr uint16_t kPulledBit = 1;
constexpr uint16_t kPushedBit = 2;
constexpr uint16_t kPendingBit = 4;
// Pushing carries both bits, 2 | 4 = 6, so finishing the push only has to clear the pending bit: 6
// & ~4 = 2.
constexpr uint16_t kPushing = kPushedBit | kPendingBit;

constexpr char kGlobalConfig[] = "global config";
constexpr char kRoomConfig[] = "room config";

// The configuration kind of a stream type and its word in the log; -1 for a type without one.
struct ConfigKind {
    int type;
    // Used as an index into EngineConfig::kinds, for the room and the global configuration alike.
    int kind;
    const char* word;
};
constexpr ConfigKind kConfigKinds[] = {
    {2001, EngineConfig::kCamera, "Camera"},
    {3001, EngineConfig::kScreen, "Screen"},
    {4001, EngineConfig::kWindow, "Window"},
    {6001, EngineConfig::kWindow, "Media"},  // a media-file stream has no configuration of its own
};

// The result points into the static table, so it stays valid after the call. Type 4001 gives the
// Window row; 5001 has no row and gives nullptr.
const ConfigKind* ConfigKindOf(int streamType) {
    for (const ConfigKind& kind : kConfigKinds) {
        if (kind.type == streamType) return &kind;
    }
    return nullptr;
}

// PushContext holds values, so the stream under construction works on its own copies of the anchor
// id and of both configurations.
CStream::PushContext BusinessContext() {
    LiveRequest* business = LiveRequest::getInstance();
    return {business->getRoom().masterId, business->getRoomConfig(), business->getGlobalConfig()};
}

}  // namespace

// The initialiser moves the argument away, so the body reads pullInfo_ instead. A null record
// leaves id 0 and empty names, and the texts below become "0".
CStream::CStream(std::shared_ptr<PullStreamInfo> pull) : pullInfo_(std::move(pull)), direction_(kPulled) {
    if (pullInfo_) {
        streamId_ = pullInfo_->sid;
        streamName_ = pullInfo_->sn;
        secondStreamName_ = pullInfo_->msid;
        userId_ = pullInfo_->uid;
    }
    idText_ = std::to_string(streamId_);
    name_ = idText_;
}

// The context is read once, here. A configuration that changes later does not reach a stream that
// already exists.
CStream::CStream(std::shared_ptr<PushStreamInfo> push) : CStream(std::move(push), BusinessContext()) {}

CStream::CStream(std::shared_ptr<PushStreamInfo> push, const PushContext& context)
    : pushInfo_(std::move(push)), direction_(kPushed) {
    buildPushed(context);
}

CStream::~CStream() = default;

// The anchor becomes the stream's user even without a push record. Identity comes first and
// configuration last, because a missing record or a type outside the table returns early with
// config_ at its default and the record's size untouched.
void CStream::buildPushed(const PushContext& context) {
    userId_ = context.masterId;
    if (pushInfo_) {
        streamId_ = pushInfo_->streamId;
        streamName_ = pushInfo_->streamName;
        secondStreamName_ = pushInfo_->realStreamName;
    }
    idText_ = std::to_string(streamId_);
    name_ = idText_;
    const ConfigKind* kind = pushInfo_ ? ConfigKindOf(pushInfo_->streamType) : nullptr;
    if (kind == nullptr) {
        return;
    }
    // The room's configuration is the one applied; the global one serves only for the comparison
    // below. A record of type 6001 takes kinds[kWindow] and is logged as "Media".
    config_ = context.roomConfig.kinds[kind->kind];
    // Decided by equal values, not by origin: a room configuration identical to the global one is
    // logged as "global config". Nothing but the log line depends on it.
    const bool global = config_ == context.globalConfig.kinds[kind->kind];
    // The size goes into the shared push record, replacing what it held, so each holder of that
    // record sees it. fillStartPush later reports these two values.
    pushInfo_->videoWidth = base::TextToInt(config_.superDefinition.outputwidth);
    pushInfo_->videoHeight = base::TextToInt(config_.superDefinition.outputheight);
    ONAIR_LOGI(TXT_CONFIG, kind->word, global ? kGlobalConfig : kRoomConfig, pushInfo_->videoWidth,
               pushInfo_->videoHeight);
}

// Returned as a copy made under the lock, since a reference could be read while setPublishName
// replaces the text.
std::string CStream::getPublishName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return publishName_;
}

void CStream::setPublishName(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    publishName_ = name;
}

// Qualities such as 0, 1 or 3 land in the default branch, the same tier whose size buildPushed
// wrote into the push record.
EngineVideoConfig CStream::getTierConfig(int quality) const {
    switch (quality) {
        case 2:
            return config_.highDefinition;
        case 4:
            return config_.standardDefinition;
        default:
            return config_.superDefinition;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Transitions

void CStream::pulled(bool cdn) {
    // The road is replaced whatever the state is. On a pushed stream (2), pulled(true) sets the
    // road to 1, keeps state 2 and therefore logs at ERROR.
    const uint16_t roadBefore = pullRoad_.exchange(cdn ? 1 : 2);
    const uint16_t roadAfter = pullRoad_.load();
    const uint16_t before = state_.load();
    uint16_t expected = before;
    // The exchange succeeds only if the state is still 0. If another thread moved it after the
    // load, that thread's value stays and the line reports it as the state after.
    if (before == 0) state_.compare_exchange_strong(expected, kPulledBit);
    const uint16_t after = state_.load();
    STREAM_LINE(TXT_PULLED, before, after, roadBefore, roadAfter, cdn ? 1 : 0);
}

void CStream::pushing(const std::shared_ptr<CDevice>& /*device*/) {
    const uint16_t before = state_.load();
    // A repeated call leaves here because STREAM_LINE would report the unchanged state 6 as an
    // error.
    if (before == kPushing) {
        return;
    }
    uint16_t expected = before;
    if (before == 0) state_.compare_exchange_strong(expected, kPushing);
    const uint16_t after = state_.load();
    STREAM_LINE(TXT_PUSHING, before, after);
}

void CStream::pushed(const std::shared_ptr<CDevice>& /*device*/) {
    const uint16_t before = state_.load();
    // Clearing one bit atomically turns 6 into 2. State 2 stays 2 and states 0 and 1 are not
    // touched, so those three log at ERROR.
    if ((before & (kPushedBit | kPendingBit)) != 0) state_.fetch_and(static_cast<uint16_t>(~kPendingBit));
    const uint16_t after = state_.load();
    STREAM_LINE(TXT_PUSHED, before, after);
}

void CStream::closePulled() {
    // The road is cleared even when the state does not fit, so isPullRoadSet turns false although
    // the line below may be an ERROR.
    const uint16_t roadBefore = pullRoad_.exchange(0);
    const uint16_t before = state_.load();
    uint16_t expected = before;
    if ((before & kPulledBit) != 0 && (before & kPendingBit) == 0) state_.compare_exchange_strong(expected, 0);
    const uint16_t after = state_.load();
    STREAM_LINE(TXT_CLOSE_PULLED, before, after, roadBefore, 0u);
}

void CStream::closePushed() {
    const uint16_t before = state_.load();
    uint16_t expected = before;
    // Only 2 passes both tests. A push still pending (6) is left alone here and is ended by
    // closeFailedPush, which does not look at the pending bit.
    if ((before & kPushedBit) != 0 && (before & kPendingBit) == 0) state_.compare_exchange_strong(expected, 0);
    const uint16_t after = state_.load();
    STREAM_LINE(TXT_CLOSE_PUSHED, before, after);
}

void CStream::closeFailedPush() {
    const uint16_t before = state_.load();
    uint16_t expected = before;
    if ((before & kPushedBit) != 0) state_.compare_exchange_strong(expected, 0);
    const uint16_t after = state_.load();
    STREAM_LINE(TXT_CLOSE_FAILED, before, after);
}

// ---------------------------------------------------------------------------------------------------------------
// Completions, player, records

CStream::Completion CStream::takeStartCompletion() { return std::exchange(startCompletion_, nullptr); }

// The exchange empties the slot, so a completion is handed out once per set. The result may be an
// empty function, which has to be tested before it is called.
CStream::Completion CStream::takeStopCompletion() { return std::exchange(stopCompletion_, nullptr); }

// The caller receives its own reference, which keeps the player alive even if setPlayer replaces
// it meanwhile.
std::shared_ptr<PlaySDK::IPlay> CStream::player() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return player_;
}

void CStream::setPlayer(std::shared_ptr<PlaySDK::IPlay> player) {
    std::lock_guard<std::mutex> lock(mutex_);
    player_ = std::move(player);
}

// Without a push record the entry is left exactly as the caller passed it.
bool CStream::fillStartPush(PushStreamArg& entry, int audio, int action, int last) const {
    if (!pushInfo_) {
        return false;
    }
    entry.streamName = pushInfo_->streamName;
    entry.msid = pushInfo_->publishResult;
    entry.action = action;
    entry.streamType = pushInfo_->streamType;
    entry.videoWidth = pushInfo_->videoWidth;
    entry.videoHeight = pushInfo_->videoHeight;
    // Only the lowest bit counts: 3 gives 1, 2 gives 0.
    entry.audio = audio & 1;
    entry.mp = 0;
    entry.reserved = last;
    return true;
}

// getPublishName and player each take mutex_, which is not recursive, so this must not be called
// with that lock held.
std::string CStream::describe() const {
    return base::StrFormat(TXT_DESCRIBE, name_.c_str(), streamId_, idText_.c_str(), getPublishName().c_str(),
                           streamName_.c_str(), secondStreamName_.c_str(), direction_, StateBits(state_.load()).c_str(),
                           player() ? 1 : 0, pushInfo_ ? 1 : 0, pullInfo_ ? 1 : 0);
}

int CStream::startPlay(const std::shared_ptr<PlaySDK::PlayTarget>& target, VKLIVE::WindowHandle window,
                       const VKLIVE::PlayOptions* options) {
    constexpr int kRtmp = 1;
    constexpr size_t kShortestAddress = 8;
    std::map<int32_t, std::string> urls;
    // A pushed stream has no pull record, so its map stays empty and the call ends with -1 before
    // a player is created.
    if (pullInfo_) pullInfo_->makePlayUrls(kRtmp, urls);
    if (urls.empty()) {
        ONAIR_LOGE("sdk:startPlay sId:%s not play url", idText_.c_str());
        return -1;
    }
    for (const auto& [key, url] : urls) {
        ONAIR_LOGV("sdk:startPlay play url. url:%d/%s/'%s'", key, idText_.c_str(), url.c_str());
    }
    const VKLIVE::PlayOptions chosen = options != nullptr ? *options : VKLIVE::PlayOptions{};
    const auto tier = urls.find(chosen.tier);
    const std::string url = tier != urls.end() && tier->second.size() >= kShortestAddress ? tier->second : urls[0];
    ONAIR_LOGV("sdk:startPlay play sId:%s url:%d/'%s'", idText_.c_str(), chosen.tier, url.c_str());
    auto play = std::make_shared<PlaySDKLocal::CPlay>(target);
    // The player is stored before it starts, so player() already returns it while Start runs. It
    // also stays stored when Start fails.
    setPlayer(play);
    const int result = play->Start(streamId_, url, window, chosen);
    // A stream already pulled on the CDN road is skipped, because a second pulled(true) would
    // change nothing and log an ERROR. A stream in state 1 on road 2 does go through and its road
    // becomes 1.
    if (result == 0 && !(isPulled() && isCdnPull())) pulled(true);
    ONAIR_LOGI("sdk:startPlay play ec:%d", result);
    return result;
}

}  // namespace VKLIVE_INTER
