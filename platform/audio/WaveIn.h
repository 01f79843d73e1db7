// Stands in for the waveIn capture calls over the capture endpoints that have a waveIn device (AudioEndpoints), in
// thread-callback mode.
//
// Behaviour relied on: the open, data and close notifications (MM_WIM_OPEN, MM_WIM_DATA with the header in lParam,
// MM_WIM_CLOSE) are posted to the thread given to waveInOpen, handle in wParam; after waveInStart one queued buffer is
// filled every 10 ms of the clock layer (a tone, or fewer bytes when a test asked for short buffers) and returned done
// (on a machine endpoint: filled with what its sound-server source records in the asked format, and returned done
// once full; when the source goes away, filling stops);
// waveInReset stops capture and returns every queued buffer with what it holds; waveInClose refuses
// (WAVERR_STILLPLAYING) while buffers are queued, so is unprepare for a queued header; MMSYSERR codes as Windows has
// them. A test can fail any call by its name with a code.
// Not provided: callback modes other than CALLBACK_THREAD, formats other than PCM, waveInGetPosition, mapper ids.
//
// Threads: every call is safe from any thread; each open device fills its buffers on a thread of its own.
#pragma once

#include <cstdint>

#include "win/Message.h"

namespace audio {

using MMRESULT = uint32_t;
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

constexpr win::UINT MM_WIM_OPEN = 0x3BE;
constexpr win::UINT MM_WIM_CLOSE = 0x3BF;
constexpr win::UINT MM_WIM_DATA = 0x3C0;

constexpr uint32_t CALLBACK_THREAD = 0x00020000;
constexpr uint16_t WAVE_FORMAT_PCM = 1;

constexpr uint32_t WHDR_DONE = 0x01;
constexpr uint32_t WHDR_PREPARED = 0x02;
constexpr uint32_t WHDR_INQUEUE = 0x10;

struct WAVEFORMATEX {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
};

struct WAVEHDR {
    char* lpData = nullptr;
    uint32_t dwBufferLength = 0;
    uint32_t dwBytesRecorded = 0;
    uintptr_t dwUser = 0;
    uint32_t dwFlags = 0;
    uint32_t dwLoops = 0;
    WAVEHDR* lpNext = nullptr;
    uintptr_t reserved = 0;
};

struct WAVEINCAPSW {
    uint16_t wMid = 0;
    uint16_t wPid = 0;
    uint32_t vDriverVersion = 0;
    wchar_t szPname[32] = {};
    uint32_t dwFormats = 0;
    uint16_t wChannels = 0;
    uint16_t wReserved1 = 0;
};

struct HWAVEIN__;
using HWAVEIN = HWAVEIN__*;

uint32_t waveInGetNumDevs();
MMRESULT waveInGetDevCapsW(uintptr_t deviceId, WAVEINCAPSW* caps, uint32_t size);
// `callback` is the thread id to post to (CALLBACK_THREAD in `flags`); `instance` is kept for the caller.
MMRESULT waveInOpen(HWAVEIN* out, uint32_t deviceId, const WAVEFORMATEX* format, uintptr_t callback, uintptr_t instance,
                    uint32_t flags);
MMRESULT waveInPrepareHeader(HWAVEIN wave, WAVEHDR* header, uint32_t size);
MMRESULT waveInUnprepareHeader(HWAVEIN wave, WAVEHDR* header, uint32_t size);
MMRESULT waveInAddBuffer(HWAVEIN wave, WAVEHDR* header, uint32_t size);
MMRESULT waveInStart(HWAVEIN wave);
MMRESULT waveInReset(HWAVEIN wave);
MMRESULT waveInClose(HWAVEIN wave);

namespace test {
// waveIn devices open now.
int OpenWaveInCount();
// The device index of the latest successful waveInOpen (-1 before any).
int LastOpenIndex();
}  // namespace test

}  // namespace audio
