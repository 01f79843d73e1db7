// The process-wide slot that holds the engine's door, the local engine until another is installed.
#include "livecontrol/LiveControl.h"

#include <mutex>
#include <utility>

#include "livecontrol/LiveControlImpl.h"

namespace NS_VelkanliveSdk {

namespace {

std::mutex& EngineLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<LiveControl>& EngineSlot() {
    static std::shared_ptr<LiveControl> engine = LocalLiveControl();
    return engine;
}

}  // namespace

std::shared_ptr<LiveControl> LocalLiveControl() {
    static const std::shared_ptr<LiveControl> engine = std::make_shared<LiveControlImpl>();
    return engine;
}

std::shared_ptr<LiveControl> GetLiveControl() {
    std::lock_guard<std::mutex> lock(EngineLock());
    return EngineSlot();
}

void SetLiveControl(std::shared_ptr<LiveControl> engine) {
    std::shared_ptr<LiveControl> previous;
    {
        std::lock_guard<std::mutex> lock(EngineLock());
        previous = std::exchange(EngineSlot(), std::move(engine));
    }
    // `previous` goes here, outside the lock.
}

}  // namespace NS_VelkanliveSdk
