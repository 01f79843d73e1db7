// Converts a device's local audio blocks to what the closed core library takes: 16 000 Hz, 16-bit, mono PCM, through
// libobs's audio resampler. Blocks already in that format pass unchanged (the caller sends their own data).
//
// Threads: one device's audio path only (its frame thread); no lock.
#pragma once

#include <media-io/audio-resampler.h>

#include <cstdint>

#include "avmanager/avhandle/AVHandleCallback.h"

namespace NS_VelkanliveSdk {

class audioResample {
public:
    enum State : int { kNotSetUp = 0, kNoConversion = 1, kFailed = -1 };

    static constexpr uint32_t kTargetRate = 16000;
    static constexpr int kTargetFormat = AUDIO_FORMAT_16BIT;
    static constexpr int kTargetChannels = 1;

    explicit audioResample(uint32_t id = 0);
    virtual ~audioResample();
    audioResample(const audioResample&) = delete;
    audioResample& operator=(const audioResample&) = delete;

    // Sets up from the first block: 0 set up, 1 no conversion needed, -1 failed.
    int init(uint32_t id, const avmanager::RawAudioBlock* block);
    // Converts one block into `out` (capacity in *size, bytes written out): 0 done, or nothing to do in state 1 (size
    // untouched); -1 failed.
    int resample(uint32_t id, const avmanager::RawAudioBlock* block, uint8_t* out, uint32_t* size);
    bool needsResample() const { return state_ != kNoConversion; }

    int state() const { return state_; }
    uint32_t id() const { return id_; }

private:
    void keepId(uint32_t id);
    void destroyResampler();

    audio_resampler_t* resampler_ = nullptr;
    uint32_t srcRate_ = 0;
    int srcFormat_ = 0;
    int srcChannels_ = 0;
    int state_ = kNotSetUp;
    uint32_t id_ = 0;
    uint64_t createdSec_ = 0;
    uint64_t lastLogSec_ = 0;
    bool logged_ = false;
};

}  // namespace NS_VelkanliveSdk
