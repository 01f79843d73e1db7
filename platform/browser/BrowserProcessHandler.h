// Browser-process callbacks of the application.
// OnScheduleMessagePumpWork comes on the pump thread or the layer's watcher thread; the others on the pump thread.
#pragma once

#include <cstdint>

namespace browser {

class BrowserProcessHandler {
public:
    virtual ~BrowserProcessHandler() = default;
    virtual void OnContextInitialized() {}
    // Work waits: call DoMessageLoopWork on the pump thread after `delayMs` (0 or less: as soon as possible).
    virtual void OnScheduleMessagePumpWork(int64_t delayMs) = 0;
};

}  // namespace browser
