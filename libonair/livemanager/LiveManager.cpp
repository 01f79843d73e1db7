// The engine's table of push streams.
#include "livemanager/LiveManager.h"

namespace livemanager {

// Streams are created, looked up and erased by push type in one ordered map. Erasing an entry
// drops the table's own reference, so a caller that still holds the shared pointer keeps the
// stream alive. Nothing here locks the map, so callers must serialise their calls.
std::shared_ptr<LiveManager> LiveManager::Instance() {
    static const std::shared_ptr<LiveManager> instance = std::make_shared<LiveManager>();
    return instance;
}

std::shared_ptr<Stream> LiveManager::createStream(int pushType) {
    if (streams_.count(pushType) != 0) return nullptr;
    auto stream = std::make_shared<Stream>(pushType);
    streams_[pushType] = stream;
    return stream;
}

std::shared_ptr<Stream> LiveManager::getStream(int pushType) {
    const auto it = streams_.find(pushType);
    return it != streams_.end() ? it->second : nullptr;
}

void LiveManager::removeStream(int pushType) { streams_.erase(pushType); }

void LiveManager::stopAll() {
    // begin() is read afresh on every pass because the erase below invalidates the iterator of the
    // stream just stopped.
    while (!streams_.empty()) {
        const auto first = streams_.begin();
        first->second->StopStreaming();
        first->second->clearSources();
        streams_.erase(first);
    }
}

}  // namespace livemanager
