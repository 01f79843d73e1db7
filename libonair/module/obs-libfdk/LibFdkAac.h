// The engine's AAC encoder kind "libfdk_aac" (codec "AAC"): 16-bit interleaved PCM from libobs's audio output in,
// raw AAC-LC access units out, through the AAC encoder interface (platform/aac).
//
// Threads: libobs calls create and destroy when it starts and stops the encoder and encode on its audio encoder
// thread; an instance has no lock of its own. Install is safe from any thread.
#pragma once

#include <obs.h>

namespace onair_modules {

class LibFdkAac {
public:
    // The kind's libobs record.
    static struct obs_encoder_info Info();
    // Fills the kind's row of the engine's module table.
    static void Install();
    // The text of an AAC interface result code.
    static const char* ErrorText(int code);
};

}  // namespace onair_modules
