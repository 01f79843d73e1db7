// One open waveIn device: its queue of buffers and the thread that fills them on the clock layer.
//
// Threads: the calls of WaveIn.h reach it from any thread; its own thread fills and returns buffers.
#pragma once

#include <deque>
#include <mutex>
#include <thread>

#include "audio/WaveIn.h"
#include "win/Clock.h"

namespace audio {

class WaveInDevice {
public:
    WaveInDevice(HWAVEIN handle, const WAVEFORMATEX& format, win::DWORD threadId);
    ~WaveInDevice();
    WaveInDevice(const WaveInDevice&) = delete;
    WaveInDevice& operator=(const WaveInDevice&) = delete;

    MMRESULT Add(WAVEHDR* header);
    MMRESULT Start();
    MMRESULT Reset();
    // Ends the filling thread; WAVERR_STILLPLAYING while buffers are queued.
    MMRESULT Close();
    bool Queued(const WAVEHDR* header);
    void Post(win::UINT msg, WAVEHDR* header) const;

private:
    void Run();
    void Fill(WAVEHDR* header);

    const HWAVEIN handle_;
    const WAVEFORMATEX format_;
    const win::DWORD threadId_;
    std::mutex mutex_;
    win::TimedCondition changed_;
    std::deque<WAVEHDR*> queue_;
    bool started_ = false;
    bool closing_ = false;
    uint64_t nextMs_ = 0;
    double phase_ = 0.0;
    std::thread thread_;  // last: starts after the rest is set
};

}  // namespace audio
