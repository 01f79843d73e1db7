// The engine's table of push streams (ILiveManager.h): an ordered map from push type to stream.
//
// Threads: the engine facade's callers and its message thread, always under the facade's lock.
#pragma once

#include <map>

#include "livemanager/ILiveManager.h"

namespace livemanager {

class LiveManager : public ILiveManager {
public:
    // The process-wide table; a shared copy for each caller.
    static std::shared_ptr<LiveManager> Instance();

    std::shared_ptr<Stream> createStream(int pushType) override;
    std::shared_ptr<Stream> getStream(int pushType) override;
    void removeStream(int pushType) override;
    void stopAll() override;
    size_t size() const { return streams_.size(); }

private:
    std::map<int, std::shared_ptr<Stream>> streams_;
};

}  // namespace livemanager
