// One stream of the room in the room engine's store: a pulled stream (shared PullStreamInfo) or a pushed one (shared
// PushStreamInfo), with its identity, its encoder configuration, its state words, its publish completions and its
// CDN player.
//
// State (16 bits; 2 pushed, 4 pending, 1 pulled): 0 none, 1 pulled, 6 pushing, 2 pushed. Pull road: 0 not pulled,
// 1 the CDN player, 2 the media vendor. A transition never refuses: one that does not fit the current state leaves it
// and writes its line at ERROR.
//
// Threads: built by one thread, then shared. The identity and the configuration are fixed after construction; the
// state words and the removed mark are atomics; the publish name and the player are guarded by the stream's own
// lock; the two completion slots are guarded by the store's stream lock (CInternalStore).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "libVKLive/EngineConfig.h"
#include "libVKLive/EngineParams.h"
#include "libVKLive/PullStreamInfo.h"
#include "libVKLive/PushStreamInfo.h"
#include "libVKLive/VKLiveTypes.h"

namespace PlaySDK {
class IPlay;
struct PlayTarget;
}  // namespace PlaySDK

namespace VKLIVE_INTER {

class CDevice;

class CStream {
public:
    static constexpr int32_t kPulled = 1;  // direction of a pulled stream
    static constexpr int32_t kPushed = 2;  // direction of a pushed stream

    // A publish or stop result: (code, "success" or "failed").
    using Completion = std::function<void(int code, const std::string& text)>;

    // What a pushed stream takes from the business client: the room's anchor and the two encoder configurations.
    struct PushContext {
        std::string masterId;
        EngineConfig roomConfig;
        EngineConfig globalConfig;
    };

    explicit CStream(std::shared_ptr<PullStreamInfo> pull);
    // A pushed stream with the business client's room record and configurations.
    explicit CStream(std::shared_ptr<PushStreamInfo> push);
    CStream(std::shared_ptr<PushStreamInfo> push, const PushContext& context);
    virtual ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // Direction of the record.
    bool isPull() const { return direction_ == kPulled; }
    bool isPush() const { return direction_ == kPushed; }
    int32_t direction() const { return direction_; }
    const std::shared_ptr<PullStreamInfo>& pullInfo() const { return pullInfo_; }
    const std::shared_ptr<PushStreamInfo>& pushInfo() const { return pushInfo_; }
    int32_t streamId() const { return streamId_; }
    const std::string& idText() const { return idText_; }
    const std::string& name() const { return name_; }
    const std::string& streamName() const { return streamName_; }
    const std::string& secondStreamName() const { return secondStreamName_; }
    const std::string& userId() const { return userId_; }
    const EngineKindConfig& config() const { return config_; }

    std::string getIdText() const { return idText_; }
    std::string getStreamName() const { return streamName_; }
    std::string getPublishName() const;
    void setPublishName(const std::string& name);

    // The configuration of a quality: 2 highDefinition, 4 standardDefinition, any other superDefinition.
    EngineVideoConfig getTierConfig(int quality) const;

    bool removed() const { return removed_.load() != 0; }
    void markRemoved() { removed_.store(1); }

    // --- States.
    bool isPulled() const { return state_.load() == 1; }
    bool isPushed() const { return state_.load() == 2; }
    bool isCdnPull() const { return pullRoad_.load() == 1; }
    bool isPullRoadSet() const { return pullRoad_.load() != 0; }
    uint16_t state() const { return state_.load(); }
    uint16_t pullRoad() const { return pullRoad_.load(); }

    // The pull road becomes 1 (cdn) or 2; a stream in state 0 becomes pulled.
    void pulled(bool cdn);
    // State 0 becomes 6; state 6 stays without a line. The device is not used.
    void pushing(const std::shared_ptr<CDevice>& device);
    // A pending push (6) becomes pushed (2).
    void pushed(const std::shared_ptr<CDevice>& device);
    // The pull road becomes 0; a pulled stream (1) becomes 0.
    void closePulled();
    // A pushed stream (2) becomes 0.
    void closePushed();
    // A push that failed: pushing (6) or pushed (2) becomes 0.
    void closeFailedPush();

    // --- Completion slots; the store calls these under its stream lock.
    void setStartCompletion(Completion completion) { startCompletion_ = std::move(completion); }
    void setStopCompletion(Completion completion) { stopCompletion_ = std::move(completion); }
    Completion takeStartCompletion();
    Completion takeStopCompletion();

    std::shared_ptr<PlaySDK::IPlay> player() const;
    void setPlayer(std::shared_ptr<PlaySDK::IPlay> player);
    // Plays the stream's RTMP address from the CDN on a new player (options null: the defaults), drawing into
    // `window` when it is not 0: 0, -1 without an address, or the player's start result. Marks the stream pulled on
    // the CDN road on success.
    int startPlay(const std::shared_ptr<PlaySDK::PlayTarget>& target, VKLIVE::WindowHandle window,
                  const VKLIVE::PlayOptions* options);

    // The entry of a start-push report: stream name, msid, type and size from the push record; audio is bit 0 of
    // `audio`; `action` and `last` fill the entry's action and its value after mp. False without a push record.
    bool fillStartPush(PushStreamArg& entry, int audio, int action, int last) const;

    // The stream for logs: name, ids, names, direction, state and which records it has.
    std::string describe() const;

private:
    void buildPushed(const PushContext& context);

    std::atomic<int32_t> removed_{0};
    std::shared_ptr<PushStreamInfo> pushInfo_;
    std::shared_ptr<PullStreamInfo> pullInfo_;
    Completion startCompletion_;
    Completion stopCompletion_;
    EngineKindConfig config_;
    std::shared_ptr<PlaySDK::IPlay> player_;
    std::string name_;
    int32_t streamId_ = 0;
    std::string idText_;
    std::string publishName_;
    std::string streamName_;
    std::string secondStreamName_;
    std::string userId_;
    std::atomic<uint16_t> state_{0};
    int32_t direction_ = 0;
    std::atomic<uint16_t> pullRoad_{0};
    mutable std::mutex mutex_;  // publish name and player
};

}  // namespace VKLIVE_INTER
