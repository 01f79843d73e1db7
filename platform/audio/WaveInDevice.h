// One open waveIn device: its queue of buffers and the thread that fills them, with a tone on the clock layer, or
// (a machine endpoint) with what the sound server records.
//
// Threads: the calls of WaveIn.h reach it from any thread; its own thread fills and returns buffers; recorded sound
// arrives on the sound server's thread.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "audio/PulseStream.h"
#include "audio/WaveIn.h"
#include "win/Clock.h"

namespace audio {

class WaveInDevice {
public:
    WaveInDevice(HWAVEIN handle, const WAVEFORMATEX& format, win::DWORD threadId);
    ~WaveInDevice();
    WaveInDevice(const WaveInDevice&) = delete;
    WaveInDevice& operator=(const WaveInDevice&) = delete;

    // Records the machine endpoint's source from now on (until Close); before the device is handed out.
    MMRESULT Record(const std::string& source);
    void SetHandle(HWAVEIN handle) { handle_ = handle; }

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
    // Copies recorded sound into queued buffers, returning each one that is full (mutex_ held; unlocked to post).
    void FillRecorded(std::unique_lock<std::mutex>& lock);
    void OnRecorded(const uint8_t* data, size_t bytes);

    HWAVEIN handle_;
    const WAVEFORMATEX format_;
    const win::DWORD threadId_;
    std::mutex mutex_;
    win::TimedCondition changed_;
    std::deque<WAVEHDR*> queue_;
    bool started_ = false;
    bool closing_ = false;
    uint64_t nextMs_ = 0;
    double phase_ = 0.0;
    std::unique_ptr<PulseStream> recording_;
    std::deque<uint8_t> recorded_;  // what the recording brought that no buffer holds yet
    std::thread thread_;            // last: starts after the rest is set
};

}  // namespace audio
