// The speech-quality processing context that the microphone handle and the remote-audio renderer share: the kit made
// and opened in its two steps (echo canceller, then preprocessor), its near-end, far-end and playback processing, and
// its close.
//
// Threads: one thread at a time; the owner's lock guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "speechkit/SpeechKit.h"

namespace avmanager {

class SqeContext {
public:
    SqeContext();
    ~SqeContext();
    SqeContext(const SqeContext&) = delete;
    SqeContext& operator=(const SqeContext&) = delete;

    // Step 1: the kit's fixed parameters and its echo canceller.
    bool initialise();
    // Step 2: the preprocessor bound to step 1.
    bool open();
    // 48 kHz mono 16-bit in; at most 1024 bytes of 16 kHz mono 16-bit out (`*outBytes`: room in, count out).
    bool processNear(const uint8_t* in, size_t bytes, uint8_t* out, size_t* outBytes);
    // 16 kHz mono 16-bit in (the echo reference); processed far-end audio out with its rate.
    bool processFar(const uint8_t* in, size_t bytes, uint8_t* out, size_t* outBytes, uint32_t* outRate);
    // 48 kHz mono 16-bit in; 16 kHz mono 16-bit out (the echo reference).
    bool processPlayback(const uint8_t* in, size_t bytes, uint8_t* out, size_t* outBytes);
    void close();
    // Marks the context closed: later processing fails.
    void markClosed() { closed_ = true; }
    bool isOpen() const { return !closed_ && kit_ != nullptr && kit_->IsOpen(); }

private:
    std::unique_ptr<speechkit::SpeechKit> kit_;
    bool closed_ = false;
};

}  // namespace avmanager
