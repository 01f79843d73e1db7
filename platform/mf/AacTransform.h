// The AAC encoder transform (class CLSID_AACMFTEncoder): 16-bit PCM of 1 or 2 channels at 44100 or 48000 Hz in, one
// raw AAC-LC frame of 1024 samples per channel per output at 96, 128, 160 or 192 kbit/s (12000, 16000, 20000 or
// 24000 bytes a second), encoded through the AAC layer. Each output is stamped from the input sample times: the time
// of the input sample its first sample came from, plus the samples before it in that input.
//
// Threads: as TransformBase (synchronous).
#pragma once

#include <deque>

#include "aac/AacEncoderApi.h"
#include "mf/TransformBase.h"

namespace mf {

class AacTransform : public TransformBase {
public:
    AacTransform();
    ~AacTransform() override;

protected:
    HRESULT CheckInputType(IMFMediaType* type) override;
    HRESULT CheckOutputType(IMFMediaType* type) override;
    HRESULT StartCodec() override;
    HRESULT Encode(IMFSample* input, std::vector<ComPtr<IMFSample>>* outputs) override;
    DWORD OutputBufferSize() override;

private:
    struct InputSpan {
        int64_t firstSample;  // position of its first sample (per channel) in the stream
        LONGLONG time;
    };

    HRESULT TakeUnit(const std::vector<UINT8>& unit, std::vector<ComPtr<IMFSample>>* outputs);

    UINT32 channels_ = 0;
    UINT32 sampleRate_ = 0;
    HANDLE_AACENCODER encoder_ = nullptr;
    std::deque<InputSpan> spans_;
    int64_t samplesIn_ = 0;
    int64_t framesOut_ = 0;
};

}  // namespace mf
