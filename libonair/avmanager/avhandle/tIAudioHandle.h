// The audio face of a raw-frame handle (microphone, speaker, media file).
//
// Threads: as tHandle.
#pragma once

#include <media-io/audio-io.h>

#include <memory>
#include <optional>

#include "avmanager/avhandle/AVHandleCallback.h"
#include "avmanager/avhandle/tHandle.h"

namespace avmanager {

class tIAudioHandle : public virtual tHandle {
public:
    // A copy of the handle's audio information, or none without an open output.
    virtual std::optional<HandleAudioInfo> getAudioInfo() = 0;
    // The libobs audio output the handle feeds, or null.
    virtual audio_t* audioOutput() = 0;
    // The same output held: it stays open while the holder keeps it, after the device closed (a push holds it).
    virtual std::shared_ptr<audio_t> sharedAudioOutput() = 0;
    // Stores the audio callback (a null function turns deliveries off); true when stored.
    virtual bool setCallback(const AVHandleCallback& callback) = 0;
};

}  // namespace avmanager
