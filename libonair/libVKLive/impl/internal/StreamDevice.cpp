// The four steps of a stream-device link and the release of a failed push.
#include "libVKLive/impl/internal/StreamDevice.h"

#include <algorithm>
#include <utility>

#include "libVKLive/impl/internal/StateBits.h"
#include "util/OnairLog.h"

// The link's log texts. They are literals, since the log macros join them with their prefix at compile time.
#define TXT_REFUSED "stream&device using device(%d)/stream(%d) not exist or stream has push(%d)."
#define TXT_USING "stream&device using device(%d)/stream(%d) state(%s/%s)"
#define TXT_USE "stream&device use device(%d)/stream(%d) state(%s/%s)"
#define TXT_UNUSING "stream&device unusing device(%d)/stream(%d) state(%s/%s)"
#define TXT_UNUSE "stream&device unuse device(%d)/stream(%d) state(%s/%s)"
#define TXT_RELEASE "stream&device release device(%d)/stream(%d) state(%s/%s)"
// A step's line: INFO when the state changed, ERROR when it did not.
#define LINK_LINE(fmt, first, second, before, after)                                                 \
    do {                                                                                             \
        if ((before) != (after)) {                                                                   \
            ONAIR_LOGI(fmt, (first), (second), StateBits(before).c_str(), StateBits(after).c_str()); \
        } else {                                                                                     \
            ONAIR_LOGE(fmt, (first), (second), StateBits(before).c_str(), StateBits(after).c_str()); \
        }                                                                                            \
    } while (0)

namespace VKLIVE_INTER {

namespace {

// Bits of state_. They are tested and changed separately: use() clears the pending bit and leaves
// the in-use bit standing, which is how a link goes from 3 to 2.
constexpr int32_t kPending = 1;
constexpr int32_t kInUse = 2;
// 2 | 1 = 3, which StateBits prints as 00000011.
constexpr int32_t kUsing = kInUse | kPending;

}  // namespace

StreamDevice::StreamDevice(std::shared_ptr<CStream> stream) : stream_(std::move(stream)) {}

// Only the list and the stream are set. The state and use count start at 0, and the listed devices
// are not marked in use here.
StreamDevice::StreamDevice(std::shared_ptr<CStream> stream, Devices devices)
    : devices_(std::move(devices)), stream_(std::move(stream)) {}

void StreamDevice::using_(const std::shared_ptr<CDevice>& device) {
    if (!device || !stream_ || stream_->isPushed()) {
        ONAIR_LOGE(TXT_REFUSED, device ? 0 : 1, stream_ ? 0 : 1, stream_ ? (stream_->isPushed() ? 1 : 0) : -1);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The list's length is the number of confirmations use() waits for, so a device linked
        // twice must be listed once.
        if (std::find(devices_.begin(), devices_.end(), device) == devices_.end()) devices_.push_back(device);
    }
    // Runs after the block above has released mutex_, since the stream's transitions must not run
    // under the link's lock.
    stream_->pushing(device);
    device->setInUse(true);
    const int32_t before = state_.load();
    // The second and later devices of one push find the link already at 3. Returning here keeps
    // LINK_LINE from logging their unchanged state as an error.
    if (before == kUsing) {
        return;
    }
    // Only an idle link moves, from 0 to 3. A link at 2 or 1 keeps its state, and LINK_LINE then
    // logs an error.
    if (before == 0) state_.fetch_or(kUsing);
    const int32_t after = state_.load();
    LINK_LINE(TXT_USING, 0, 0, static_cast<unsigned>(before), static_cast<unsigned>(after));
}

void StreamDevice::use(const std::shared_ptr<CDevice>& device) {
    bool linked = false;
    if (device && stream_ && !stream_->isPushed()) {
        std::lock_guard<std::mutex> lock(mutex_);
        linked = std::find(devices_.begin(), devices_.end(), device) != devices_.end();
    }
    if (!linked) {
        ONAIR_LOGW(TXT_REFUSED, device ? 0 : 1, stream_ ? 0 : 1, stream_ ? (stream_->isPushed() ? 1 : 0) : -1);
        return;
    }
    // fetch_add answers the old value, so adding 1 gives this call its own position among the
    // confirmations, even with several threads confirming at once.
    const unsigned count = useCount_.fetch_add(1) + 1u;
    size_t linkedCount = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        linkedCount = devices_.size();
    }
    // With two linked devices the first call has count 1 against 2 and returns; the second has 2
    // against 2 and goes on to push the stream.
    if (count != linkedCount) {
        return;
    }
    stream_->pushed(device);
    const int32_t before = state_.load();
    // Clears the pending bit: 3 becomes 2. An idle link is left at 0.
    if ((before & (kPending | kInUse)) != 0) state_.fetch_and(~kPending);
    const int32_t after = state_.load();
    LINK_LINE(TXT_USE, 0, 0, static_cast<unsigned>(before), static_cast<unsigned>(after));
}

void StreamDevice::unusing() {
    int32_t expected = kInUse;
    // Test and change are one atomic step from 2 to 1, so of two simultaneous stop requests one
    // succeeds and the other returns without logging.
    if (!state_.compare_exchange_strong(expected, kPending)) {
        return;
    }
    size_t linkedCount = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        linkedCount = devices_.size();
    }
    LINK_LINE(TXT_UNUSING, static_cast<int>(linkedCount), stream_ ? 0 : 1, static_cast<unsigned>(kInUse),
              static_cast<unsigned>(state_.load()));
}

size_t StreamDevice::dropDevices() {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t count = devices_.size();
    // setInUse runs under mutex_, which is not recursive, so it must not call back into this link.
    for (const auto& device : devices_) device->setInUse(false);
    devices_.clear();
    return count;
}

void StreamDevice::unuse() {
    dropDevices();
    useCount_.store(0);
    const int32_t before = state_.load();
    // The devices are released whatever the state, but only a link that went through unusing()
    // closes its stream's push here.
    if (before != kPending) {
        return;
    }
    if (stream_) stream_->closePushed();
    int32_t expected = kPending;
    // Goes to idle only if the state is still 1, so a change made by another thread during
    // closePushed is not overwritten.
    state_.compare_exchange_strong(expected, 0);
    LINK_LINE(TXT_UNUSE, 0, stream_ ? 0 : 1, static_cast<unsigned>(before), static_cast<unsigned>(state_.load()));
}

void StreamDevice::release() {
    const size_t count = dropDevices();
    useCount_.store(0);
    // Reads the old state for the log and makes the link idle in one step. Unlike unuse(), this
    // works from whatever state the link is in.
    const int32_t before = state_.exchange(0);
    LINK_LINE(TXT_RELEASE, static_cast<int>(count), stream_ ? 0 : 1, static_cast<unsigned>(before), 0u);
    if (stream_) stream_->closeFailedPush();
}

bool StreamDevice::hasCaptureDevice() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(devices_.begin(), devices_.end(), [](const auto& device) { return device->isKind(5); });
}

StreamDevice::Devices StreamDevice::devices() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy made under the lock, so the caller can walk it without holding mutex_ while
    // the link changes.
    return devices_;
}

}  // namespace VKLIVE_INTER
