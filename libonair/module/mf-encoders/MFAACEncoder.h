// One "mf_aac" encoder instance: the platform's AAC encoder transform fed 16-bit PCM frames and read back one raw
// AAC frame at a time, with the 3-byte decoder configuration as extra data.
//
// Threads: libobs's audio encoder thread, one call at a time; no lock.
#pragma once

#include <obs.h>

#include <cstdint>
#include <vector>

#include "mf/IMFSample.h"
#include "mf/IMFTransform.h"

namespace onair_modules {

class MFAACEncoder {
public:
    // Result of one input or output step.
    enum class Status { Failure = 0, Success = 1, NotAccepting = 2, NeedMoreInput = 3 };

    MFAACEncoder(obs_encoder_t* encoder, uint32_t bitrate, uint32_t channels, uint32_t sampleRate,
                 uint32_t bitsPerSample);

    // Validates the parameters, creates the transform, sets its types and starts streaming.
    bool Initialize();
    bool ProcessInput(const uint8_t* data, uint32_t length, uint64_t pts, Status* status);
    // The packet's bytes stay valid until the next call.
    bool ProcessOutput(uint8_t** data, uint32_t* length, uint64_t* pts, Status* status);
    bool ExtraData(uint8_t** data, uint32_t* length);

    const char* Name() const { return obs_encoder_get_name(encoder_); }
    uint32_t Bitrate() const { return bitrate_; }
    uint32_t Channels() const { return channels_; }
    uint32_t SampleRate() const { return sampleRate_; }
    uint32_t BitsPerSample() const { return bitsPerSample_; }

    // Best matches in the allowed tables: the first allowed value not below the request, else the last one.
    static uint32_t FindBestBitrateMatch(uint32_t value);
    static uint32_t FindBestSampleRateMatch(uint32_t value);

private:
    mf::HRESULT CreateMediaTypes(mf::ComPtr<mf::IMFMediaType>& input, mf::ComPtr<mf::IMFMediaType>& output);
    mf::HRESULT EnsureCapacity(uint32_t length);

    obs_encoder_t* encoder_;
    uint32_t bitrate_;
    uint32_t channels_;
    uint32_t sampleRate_;
    uint32_t bitsPerSample_;
    mf::ComPtr<mf::IMFTransform> transform_;
    mf::ComPtr<mf::IMFSample> outputSample_;
    std::vector<uint8_t> packet_;
    uint8_t extraData_[3] = {};
};

}  // namespace onair_modules
