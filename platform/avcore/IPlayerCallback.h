// Reports of played streams: play results, video size changes and live messages carried in a played stream. Called on
// the client's callback thread.
#pragma once

#include <cstdint>

namespace VKL::AVCORE {

class IPlayerCallback {
public:
    virtual void onPlay(uint32_t roomId, uint32_t streamId, int errorCode) = 0;
    virtual void onVideoSizeChanged(uint32_t roomId, uint32_t streamId, uint32_t fps, uint32_t bitsPerSecond,
                                    uint32_t width, uint32_t height) = 0;
    // The message is valid only during the call.
    virtual void onReceiveLiveMessage(const char* data, int size) = 0;
    // The same message with the played stream it came in (the publisher's stream this client plays); the library
    // calls this one. A callback that does not take it hears the message through onReceiveLiveMessage.
    virtual void onReceiveStreamLiveMessage(uint32_t /*roomId*/, uint32_t /*streamId*/, const char* data, int size) {
        onReceiveLiveMessage(data, size);
    }
    virtual ~IPlayerCallback() = default;
};

}  // namespace VKL::AVCORE
