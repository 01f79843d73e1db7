// The player of a stream played from the CDN, as the stream record holds it.
//
// Threads: see the implementation (CPlay).
#pragma once

#include <cstdint>
#include <string>

#include "libVKLive/VKLiveTypes.h"

namespace PlaySDK {

class IPlay {
public:
    // Plays `url` for the stream with that numeric id, drawing into `window` when it is not 0: 0, or -1.
    virtual int Start(int32_t streamId, const std::string& url, VKLIVE::WindowHandle window,
                      const VKLIVE::PlayOptions& options) = 0;
    // The player library's stop result, or -1 without a player.
    virtual int Stop() = 0;
    // Pauses (true) or resumes (false): the library's result, or -1 without a player.
    virtual int Pause(bool pause) = 0;
    virtual ~IPlay() = default;
};

}  // namespace PlaySDK
