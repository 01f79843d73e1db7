// The replay buffer output "replay_buffer": keeps the last seconds (and megabytes) of the output's encoded packets
// in memory and, when its save hotkey "ReplayBuffer.Save" fires, writes them into a new file under "directory" through
// the muxer program, on a save thread of its own. The engine does not register it.
//
// Threads: libobs's control threads call create, start, stop and destroy, the packet thread the packet callback, the
// hotkey thread the save hotkey; the save thread works on its own copy of the packets. One lock guards the queue.
#pragma once

#include <obs.h>

namespace onair_modules {

class ReplayBuffer {
public:
    // The output-type record: id "replay_buffer", flags as the muxer's (23).
    static struct obs_output_info Info();
};

}  // namespace onair_modules
