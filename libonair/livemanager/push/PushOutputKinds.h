// The RTMP output kinds of the pushes: one per media-flag set (video and audio, video only, audio only), built from
// the RTMP module's rtmp_stream_* callbacks and registered with libobs's global core whenever it lacks them (libobs
// forgets every kind when it shuts down). The kinds also remember each output's module data, so that a push can hand
// a packet straight to its output.
//
// Threads: Ensure on the engine's callers; the data table is locked and read from any thread.
#pragma once

#include <obs.h>

namespace livemanager {

class PushOutputKinds {
public:
    // The kind id for push media flags (1 video, 2 audio); null for no media.
    static const char* KindFor(int flags);
    // Registers the missing kinds; false without a running global core.
    static bool Ensure();
    // The module data libobs keeps for an output of these kinds, or null.
    static void* Data(obs_output_t* output);
};

}  // namespace livemanager
