// The machine's microphones: the sound server's sources (audio/AudioEndpoints.h), listed in the audio input category
// after the synthetic microphones, by their description as friendly name and their endpoint id as device path (the id
// they have on every media road). Each one's capture pin offers 16-bit and float PCM, stereo at 48 kHz, with any
// channel count from 1 to 2 and any rate from 8 to 96 kHz (the server converts), and records the source at the
// connected format, in packets of the allocator's buffer size, as the server delivers them. A source the server
// removes mid-run ends its stream, as a synthetic unplug does.
//
// Threads: every function is safe from any thread.
#pragma once

#include <memory>
#include <vector>

#include "dshow/DeviceRecord.h"

namespace dshow {

class ServerMicrophones {
public:
    static std::vector<std::shared_ptr<DeviceRecord>> Listed();
};

}  // namespace dshow
