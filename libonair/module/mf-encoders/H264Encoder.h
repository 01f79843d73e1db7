// Drives one Media Foundation H.264 encoder transform for one libobs encoder instance: creates it from a
// descriptor, sets its codec properties and media types, feeds NV12 frames, collects encoded frames with their
// times and key-frame flags, keeps the sequence header as extra data, and serves synchronous transforms as well as
// asynchronous ones, whose input requests and ready outputs arrive as events (polled on the calling thread at 1 ms
// on the clock layer, at most 5 s for one input request).
//
// Threads: libobs's video encoder thread, one call at a time (create, encode, update and destroy); no lock. The
// request counts are atomic.
#pragma once

#include <obs.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "mf/ICodecAPI.h"
#include "mf/IMFMediaEventGenerator.h"
#include "mf/IMFTransform.h"
#include "module/mf-encoders/EncoderDescriptor.h"

namespace MF {

enum class H264Profile { Baseline = 0, Main = 1, High = 2 };
enum class H264RateControl { CBR = 0, ConstrainedVBR = 1, VBR = 2, CQP = 3 };
enum class H264EntropyEncoding { CAVLC = 0, CABAC = 1 };

struct QpValues {
    uint16_t defaultQp = 0;
    uint16_t i = 0;
    uint16_t p = 0;
    uint16_t b = 0;

    // With the default: default | I << 16 | P << 32 | B << 48; without: I | P << 16 | B << 32.
    uint64_t Pack(bool packDefault) const;
};

// Result of one step shared with the encoder types.
enum class H264Status { Failure = 0, Success = 1, NeedMoreInput = 3 };

class H264Encoder {
public:
    H264Encoder(obs_encoder_t* encoder, std::shared_ptr<EncoderDescriptor> descriptor, uint32_t width, uint32_t height,
                uint32_t framerateNum, uint32_t framerateDen, H264Profile profile, uint32_t initialBitrate);
    ~H264Encoder();
    H264Encoder(const H264Encoder&) = delete;
    H264Encoder& operator=(const H264Encoder&) = delete;

    // `setCustomProperties` (may be empty) runs once the codec interface exists, before the media types are set.
    bool Initialize(const std::function<bool()>& setCustomProperties);
    bool ProcessInput(uint8_t** data, uint32_t* linesize, uint64_t pts, H264Status* status);
    // The packet's bytes stay valid until the next packet is handed out.
    bool ProcessOutput(uint8_t** data, uint32_t* length, uint64_t* pts, uint64_t* dts, bool* keyframe,
                       H264Status* status);
    // False while no sequence header is known (before the first key frame).
    bool ExtraData(uint8_t** data, uint32_t* length);

    bool SetBitrate(uint32_t bitrate);  // same as ApplyMeanBitrate
    bool ApplyMeanBitrate(uint32_t bitrate);
    bool ApplyMaxBitrate(uint32_t maxBitrate);
    bool ApplyBufferSize(uint32_t bufferSize);
    bool ApplyRateControlMode(H264RateControl rateControl);
    bool ApplyKeyframeSeconds(uint32_t seconds);
    bool ApplyEntropyCoding(H264EntropyEncoding entropyEncoding);
    bool ApplyLowLatency(bool lowLatency);
    bool ApplyBFrameCount(uint32_t bFrames);
    bool ApplyMinQp(uint32_t minQp);
    bool ApplyMaxQp(uint32_t maxQp);
    bool ApplyQp(const QpValues& qp);

    // 100 - round(qp * 100 / 51): QP 0..51 onto quality 100..0.
    static uint32_t MapQpToQuality(uint16_t qp);

    // How long one wait for the transform's input request (and the drain at destruction) lasts at most.
    static constexpr uint64_t kEventWaitLimitMs = 5000;

private:
    struct Packet {
        bool keyframe = false;
        int64_t pts = 0;
        int64_t dts = 0;
        std::vector<uint8_t> data;
    };

    mf::HRESULT CreateMediaTypes(mf::ComPtr<mf::IMFMediaType>& input, mf::ComPtr<mf::IMFMediaType>& output);
    mf::HRESULT InitializeEventGenerator();
    mf::HRESULT InitializeExtraData();
    mf::HRESULT CreateEmptySample(mf::ComPtr<mf::IMFSample>& sample, mf::ComPtr<mf::IMFMediaBuffer>& buffer,
                                  uint32_t length);
    mf::HRESULT EnsureCapacity(mf::ComPtr<mf::IMFSample>& sample, uint32_t length);
    mf::HRESULT ProcessInput(mf::ComPtr<mf::IMFSample>& sample);
    mf::HRESULT ProcessOutput();
    mf::HRESULT DrainEvents();
    mf::HRESULT DrainEvent(bool block);
    bool SetCodecProperty(const mf::GUID& api, const mf::VARIANT& value, const char* text);
    bool SetUInt32(const mf::GUID& api, uint32_t value, const char* text);
    bool SetUInt64(const mf::GUID& api, uint64_t value, const char* text);
    bool SetBool(const mf::GUID& api, bool value, const char* text);

    obs_encoder_t* encoder_;
    std::shared_ptr<EncoderDescriptor> descriptor_;
    uint32_t width_;
    uint32_t height_;
    uint32_t framerateNum_;
    uint32_t framerateDen_;
    uint32_t initialBitrate_;
    H264Profile profile_;
    bool createOutputSample_ = false;
    mf::ComPtr<mf::IMFTransform> transform_;
    mf::ComPtr<mf::ICodecAPI> codecApi_;
    std::vector<uint8_t> extraData_;
    std::unique_ptr<Packet> activePacket_;
    std::deque<mf::ComPtr<mf::IMFSample>> inputSamples_;
    std::deque<std::unique_ptr<Packet>> encodedPackets_;
    mf::ComPtr<mf::IMFMediaEventGenerator> eventGenerator_;
    std::atomic<int32_t> inputRequests_{0};
    std::atomic<int32_t> outputRequests_{0};
    std::atomic<int32_t> pendingRequests_{0};
};

}  // namespace MF
