// The vendor interface's picture part: beauty style and green screen. Nothing in the system gives the arguments a
// meaning.
//
// Threads: the room engine's threads.
#pragma once

#include <cstdint>

namespace VKLiveMerge {

class iVKLiveAPIPre {
public:
    virtual ~iVKLiveAPIPre() = default;

    virtual void setBeautyStyle(int32_t a, int32_t b, int32_t c, int32_t d) = 0;
    virtual void setGreenScreenFile(int32_t a, int32_t b) = 0;
};

}  // namespace VKLiveMerge
