// The audio client's constants and formats: share mode, stream and buffer flags, result codes and the extensible
// wave format the mix format comes as.
//
// Threads: constants only.
#pragma once

#include <cstdint>

#include "audio/WaveIn.h"
#include "win/HResult.h"

namespace audio {

// Holds the numbers and the wave format that callers and the audio client exchange, with the
// values the Windows audio headers give them.
constexpr uint32_t AUDCLNT_SHAREMODE_SHARED = 0;
constexpr uint32_t AUDCLNT_SHAREMODE_EXCLUSIVE = 1;
// The stream flags are separate bits, so a caller may combine them and the client tests each with
// a mask.
constexpr uint32_t AUDCLNT_STREAMFLAGS_LOOPBACK = 0x20000;
constexpr uint32_t AUDCLNT_STREAMFLAGS_EVENTCALLBACK = 0x40000;
constexpr uint32_t AUDCLNT_BUFFERFLAGS_SILENT = 0x2;
constexpr uint32_t DEVICE_STATE_ACTIVE = 0x1;

// The errors have the top bit set, which marks a failed HRESULT. AUDCLNT_S_BUFFER_EMPTY has it
// clear and so counts as success; a test for failure alone does not notice it.
constexpr win::HRESULT AUDCLNT_E_NOT_INITIALIZED = win::MakeHResult(0x88890001u);
constexpr win::HRESULT AUDCLNT_E_ALREADY_INITIALIZED = win::MakeHResult(0x88890002u);
constexpr win::HRESULT AUDCLNT_E_WRONG_ENDPOINT_TYPE = win::MakeHResult(0x88890003u);
constexpr win::HRESULT AUDCLNT_E_DEVICE_INVALIDATED = win::MakeHResult(0x88890004u);
constexpr win::HRESULT AUDCLNT_E_NOT_STOPPED = win::MakeHResult(0x88890005u);
constexpr win::HRESULT AUDCLNT_E_OUT_OF_ORDER = win::MakeHResult(0x88890007u);
constexpr win::HRESULT AUDCLNT_E_UNSUPPORTED_FORMAT = win::MakeHResult(0x88890008u);
constexpr win::HRESULT AUDCLNT_E_EXCLUSIVE_MODE_NOT_ALLOWED = win::MakeHResult(0x8889000Eu);
constexpr win::HRESULT AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED = win::MakeHResult(0x88890011u);
constexpr win::HRESULT AUDCLNT_E_EVENTHANDLE_NOT_SET = win::MakeHResult(0x88890014u);
constexpr win::HRESULT AUDCLNT_S_BUFFER_EMPTY = win::MakeHResult(0x08890001u);

constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// Format comes first, so a pointer to it can be passed where a plain WAVEFORMATEX is expected. The
// later fields carry meaning only with the extensible tag.
struct WAVEFORMATEXTENSIBLE {
    WAVEFORMATEX Format;
    uint16_t wValidBitsPerSample = 0;
    uint32_t dwChannelMask = 0;
    uint8_t SubFormat[16] = {};
};

}  // namespace audio
