// The microphone's waveIn capture: opens one waveIn device in 2-channel 48 kHz 32-bit PCM, keeps 32 buffers of 10 ms
// queued with it, and hands every full buffer to the data callback from its own capture thread.
//
// Threads: SetDataCallback, Start and Stop on the owner's thread (libobs's update and destroy); the capture thread
// takes the device's notifications and calls the data callback. What the capture thread touches is held by both,
// so a thread that outlives Stop's wait touches nothing freed; such a thread goes to the library's thread group
// (common/LibraryThreads.h), which joins it, never detached.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include "audio/WaveIn.h"
#include "win/Message.h"

namespace wave_audio {

class CAudioCapture {
public:
    using DataCallback = void (*)(void* userData, int reserved, const uint8_t* data, uint32_t bytes);

    static constexpr int kBufferCount = 32;
    static constexpr uint32_t kBlockSize = 3840;  // 480 frames of 8 bytes: 10 ms

    CAudioCapture();
    virtual ~CAudioCapture();
    CAudioCapture(const CAudioCapture&) = delete;
    CAudioCapture& operator=(const CAudioCapture&) = delete;

    // The format the source opens the device with: PCM, 2 channels, 48 000 Hz, 32 bits.
    static audio::WAVEFORMATEX CaptureFormat();

    void SetDataCallback(void* userData, DataCallback callback);
    // Opens device `index` with the object's own format and buffers of `size` bytes, and starts capture. A failed
    // start leaves what it created for the next Stop.
    bool Start(uint32_t index, const audio::WAVEFORMATEX* format, uint32_t size);
    void Stop();

    // Buffers now queued with the device.
    int Outstanding() const;

    struct Shared;

private:
    bool CreateWaveBuffer();
    void FreeWaveBuffer();

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    win::DWORD threadId_ = 0;
    void* userData_ = nullptr;
    DataCallback callback_ = nullptr;
};

}  // namespace wave_audio
