// One stream of the room in the room engine's store: a pulled stream (shared PullStreamInfo) or a pushed one (shared
// PushStreamInfo). This record carries the kind, the shared stream record and the identity taken from it; the stream
// states, completions, configuration and player join it where the engine's stream handling needs them.
//
// Threads: built by one thread, then shared; the identity fields are fixed after construction, the removed mark is
// atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "libVKLive/PullStreamInfo.h"
#include "libVKLive/PushStreamInfo.h"

namespace VKLIVE_INTER {

class CStream {
public:
    static constexpr int32_t kPulled = 1;  // direction of a pulled stream
    static constexpr int32_t kPushed = 2;  // direction of a pushed stream

    explicit CStream(std::shared_ptr<PullStreamInfo> pull);
    explicit CStream(std::shared_ptr<PushStreamInfo> push);
    virtual ~CStream() = default;
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    bool isPull() const { return direction_ == kPulled; }
    bool isPush() const { return direction_ == kPushed; }
    int32_t direction() const { return direction_; }
    const std::shared_ptr<PullStreamInfo>& pullInfo() const { return pullInfo_; }
    const std::shared_ptr<PushStreamInfo>& pushInfo() const { return pushInfo_; }
    int32_t streamId() const { return streamId_; }
    const std::string& idText() const { return idText_; }
    const std::string& name() const { return name_; }
    const std::string& streamName() const { return streamName_; }
    const std::string& userId() const { return userId_; }

    bool removed() const { return removed_.load() != 0; }
    void markRemoved() { removed_.store(1); }

private:
    std::atomic<int32_t> removed_{0};
    std::shared_ptr<PushStreamInfo> pushInfo_;
    std::shared_ptr<PullStreamInfo> pullInfo_;
    std::string name_;
    int32_t streamId_ = 0;
    std::string idText_;
    std::string streamName_;
    std::string userId_;
    int32_t direction_ = 0;
};

}  // namespace VKLIVE_INTER
