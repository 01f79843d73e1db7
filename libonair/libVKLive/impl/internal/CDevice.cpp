// A device's identity, its open and close transitions and its result signal.
#include "libVKLive/impl/internal/CDevice.h"

#include "base/StrUtil.h"
#include "libVKLive/impl/internal/StateBits.h"
#include "util/OnairLog.h"

// The device's log texts. They are literals, since the log macros join them with their prefix at compile time.
#define TXT_SET_SIGNAL "CDevice::setSignal:'%s' code:%d"
#define TXT_SET_SIGNAL_REFUSED "setSignal set value(%d) exception:%s"
#define TXT_WAIT_FAILED "wait exception:%s"
#define TXT_OPEN "open device(%s) state(%s/%s)"
#define TXT_OPENING "opening device(%s) state(%s/%s)"
#define TXT_CLOSING "closing device(%s) state(%s/%s)"
#define TXT_CLOSE "close device(%s) state(%s/%s)"
#define TXT_DESCRIBE "dId:%s/%s/%s/%p t:%d st:%s use:%d"
// A transition's line: INFO when the state changed, ERROR when it did not.
#define STATE_LINE(fmt, id, before, after)                                                      \
    do {                                                                                        \
        if ((before) != (after)) {                                                              \
            ONAIR_LOGI(fmt, (id).c_str(), StateBits(before).c_str(), StateBits(after).c_str()); \
        } else {                                                                                \
            ONAIR_LOGE(fmt, (id).c_str(), StateBits(before).c_str(), StateBits(after).c_str()); \
        }                                                                                       \
    } while (0)

namespace VKLIVE_INTER {

namespace {

// Together with the pending bit this gives four states: 0 closed, 6 opening, 2 open, 4 closing.
// The usual round is 0, 6, 2, 4, 0.
constexpr uint8_t kOpenBit = 2;
constexpr uint8_t kPendingBit = 4;
constexpr uint8_t kOpening = kOpenBit | kPendingBit;

// Why a signal or a wait found no slot to use, as the promise's errors read.
constexpr char kNoState[] = "std::future_error: No associated state";
constexpr char kSatisfied[] = "std::future_error: Promise already satisfied";
constexpr char kTimeout[] = "timeout";

}  // namespace

// An unknown kind becomes 0: 8 stays 8, while 3 turns into 0.
int CDevice::NormaliseKind(int kind) { return KindIndex(kind) < 0 ? 0 : kind; }

// Turns a single-bit kind into its position, so 1 gives 0 and 32 gives 5. Zero and combinations
// such as 3 have no position and give -1.
int CDevice::KindIndex(int kind) {
    switch (kind) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 4:
            return 2;
        case 8:
            return 3;
        case 16:
            return 4;
        case 32:
            return 5;
        default:
            return -1;
    }
}

CDevice::CDevice() = default;

CDevice::CDevice(const VKLiveMerge::MergeDeviceItem& item)
    : id_(item.deviceId),
      secondId_(item.deviceId),
      name_(item.deviceName),
      kind_(NormaliseKind(item.kind)),
      handle_(item.extra) {}

// A device built from a bare id is a media file; its name stays empty and both ids are the same.
CDevice::CDevice(const std::string& id) : id_(id), secondId_(id), kind_(kMediaFileKind) {}

CDevice::~CDevice() = default;

// Takes over identity and open parameters only. The state, the result slot and the use flag stay
// this device's own.
void CDevice::copyFrom(const CDevice& other) {
    id_ = other.id_;
    secondId_ = other.secondId_;
    name_ = other.name_;
    kind_ = other.kind_;
    handle_ = other.handle_;
    // Each call takes just its own device's lock, one after the other, so two devices that copy
    // from each other can't block, and neither can a copy from itself.
    setOpenParams(other.openParams());
}

// ---------------------------------------------------------------------------------------------------------------
// Result signal

void CDevice::setSignal(int code) {
    ONAIR_LOGI(TXT_SET_SIGNAL, secondId_.c_str(), code);
    const char* refused = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A code is accepted only after resetWait has armed the slot.
        if (!slot_.armed) {
            refused = kNoState;
        } else if (slot_.value) {
            // The first code stays until the next resetWait; a second one is logged and dropped.
            refused = kSatisfied;
        } else {
            slot_.value = code;
        }
    }
    if (refused != nullptr) {
        ONAIR_LOGI(TXT_SET_SIGNAL_REFUSED, code, refused);
        return;
    }
    // Reached only when a code was stored, so a refused signal wakes nobody.
    signalled_.NotifyAll();
}

void CDevice::resetWait() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Drops any earlier code, so this belongs before the operation whose result is awaited. Called
    // after it, it could erase a code that had already come.
    slot_ = Slot{true, true, std::nullopt};
}

// A negative limit waits without end, while 0 or more is a limit in milliseconds. A code that came
// before the call is returned at once.
int CDevice::wait(int64_t limitMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // False after a wait that received its code, so each resetWait allows one successful wait.
    if (!slot_.waitable) {
        lock.unlock();
        ONAIR_LOGI(TXT_WAIT_FAILED, kNoState);
        return kWaitFailed;
    }
    const auto filled = [this] { return slot_.value.has_value(); };
    if (limitMs < 0) {
        signalled_.Wait(lock, filled);
    } else if (!signalled_.WaitFor(lock, static_cast<uint64_t>(limitMs), filled)) {
        lock.unlock();
        ONAIR_LOGI(TXT_WAIT_FAILED, kTimeout);
        // The slot stays waitable after a timeout, so a later wait can still receive a code that
        // comes late.
        return kWaitFailed;
    }
    // Only the right to wait is used up. The value stays in the slot, so another signal is still
    // refused as already satisfied.
    slot_.waitable = false;
    return *slot_.value;
}

// ---------------------------------------------------------------------------------------------------------------
// Transitions

void CDevice::opening() {
    const uint8_t before = state_.load();
    uint8_t expected = before;
    // Only a closed device may begin to open, going from 0 to 6. The exchange succeeds only if the
    // state is still the one read above, so a change from another thread isn't overwritten.
    if (before == 0) state_.compare_exchange_strong(expected, kOpening);
    // Read again rather than assumed, so the log shows the real state. An unchanged state means
    // that the transition was refused, and STATE_LINE writes it as an error.
    const uint8_t after = state_.load();
    ONAIR_LOGI(TXT_OPEN, id_.c_str(), StateBits(before).c_str(), StateBits(after).c_str());
    STATE_LINE(TXT_OPENING, id_, before, after);
}

void CDevice::open() {
    const uint8_t before = state_.load();
    uint8_t expected = before;
    if ((before & (kOpenBit | kPendingBit)) != 0) {
        // Clearing the pending bit completes the opening: 6 becomes 2. A closed device has neither
        // bit and stays at 0, so opening must come first.
        state_.compare_exchange_strong(expected, static_cast<uint8_t>(before & ~kPendingBit));
    }
    const uint8_t after = state_.load();
    ONAIR_LOGI(TXT_OPEN, id_.c_str(), StateBits(before).c_str(), StateBits(after).c_str());
    STATE_LINE(TXT_OPEN, id_, before, after);
}

void CDevice::closing() {
    const uint8_t before = state_.load();
    uint8_t expected = before;
    // Only a fully open device may begin to close, going from 2 to 4. One that is still opening,
    // at 6, is refused.
    if ((before & kOpenBit) != 0 && (before & kPendingBit) == 0) state_.compare_exchange_strong(expected, kPendingBit);
    const uint8_t after = state_.load();
    STATE_LINE(TXT_CLOSING, id_, before, after);
}

void CDevice::close() {
    const uint8_t before = state_.load();
    uint8_t expected = before;
    // Any pending state ends at 0: 4 completes a close, and 6 gives up an opening that never
    // finished. An open device at 2 stays open, because closing has to come first.
    if ((before & kPendingBit) != 0) state_.compare_exchange_strong(expected, 0);
    const uint8_t after = state_.load();
    STATE_LINE(TXT_CLOSE, id_, before, after);
}

// ---------------------------------------------------------------------------------------------------------------
// Open parameters and description

CDevice::OpenParams CDevice::openParams() const {
    // Answers a copy made under the lock, so the caller never sees parameters half replaced by
    // setOpenParams.
    std::lock_guard<std::mutex> lock(mutex_);
    return params_;
}

void CDevice::setOpenParams(const OpenParams& params) {
    std::lock_guard<std::mutex> lock(mutex_);
    params_ = params;
}

std::string CDevice::describe() const {
    // The temporary state text lives until the whole call has finished, so its pointer stays valid
    // while the line is formatted.
    return base::StrFormat(TXT_DESCRIBE, id_.c_str(), secondId_.c_str(), name_.c_str(),
                           reinterpret_cast<void*>(handle_), kind_, StateBits(state_.load()).c_str(), inUse_.load());
}

}  // namespace VKLIVE_INTER
