// The audio face of a raw-frame handle (microphone, speaker, media file).
//
// Threads: as tHandle.
#pragma once

#include <media-io/audio-io.h>

#include "avmanager/avhandle/AVHandleCallback.h"
#include "avmanager/avhandle/tHandle.h"

namespace avmanager {

class tIAudioHandle : public virtual tHandle {
public:
    // The handle's audio information record, or null.
    virtual const HandleAudioInfo* getAudioInfo() = 0;
    // The libobs audio output the handle feeds, or null.
    virtual audio_t* audioOutput() = 0;
    // Stores the audio callback (a null function turns deliveries off); true when stored.
    virtual bool setCallback(const AVHandleCallback& callback) = 0;
};

}  // namespace avmanager
