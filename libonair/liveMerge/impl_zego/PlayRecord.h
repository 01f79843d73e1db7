// One remote stream the Zego adapter was asked to play or the vendor announced in the room.
//
// Threads: a plain record; the adapter keeps its play records under their own lock.
#pragma once

#include <string>

namespace VKLiveMergeInter {

struct PlayRecord {
    std::string text;        // not used
    bool announced = false;  // the vendor announced the stream in the room
    bool playing = false;    // the adapter started playing it
    std::string streamId;    // the vendor stream id
    int value = 0;           // not used
    int requestedKind = 4;   // the device kind the room engine asked for (a MergeDeviceKind bit)
};

}  // namespace VKLiveMergeInter
