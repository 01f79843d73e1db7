// The table of the process's push streams, one per push type.
//
// Threads: no lock of its own; the engine facade guards every call with its lock.
#pragma once

#include <memory>

#include "livemanager/push/Stream.h"

namespace livemanager {

class ILiveManager {
public:
    virtual ~ILiveManager() = default;
    // The new stream; empty when the table already holds one for that type.
    virtual std::shared_ptr<Stream> createStream(int pushType) = 0;
    virtual std::shared_ptr<Stream> getStream(int pushType) = 0;
    virtual void removeStream(int pushType) = 0;
    // Stops, empties and removes every stream in ascending push-type order.
    virtual void stopAll() = 0;
};

}  // namespace livemanager
