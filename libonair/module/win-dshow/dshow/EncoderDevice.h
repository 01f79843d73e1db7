// A capture card's hardware H.264 encoder as one object: frames go in through the library's source filter, the
// card's device and encoder filters encode them, and the packets come back through a capture filter (HEncoder.h).
// Also lists the encoder cards of the system ("C985", "C353").
//
// Threads: one caller thread (libobs's encoder thread); packets arrive on the graph's streaming thread internally.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CaptureTypes.h"

namespace DShow {

class HEncoder;

struct EncoderConfig {
    std::wstring name;
    std::wstring path;
    int32_t fpsNumerator = 0;
    int32_t fpsDenominator = 0;
    int32_t bitrate = 0;           // the settings value, passed to the card unchanged
    int32_t keyframeInterval = 0;  // frames
    int32_t width = 0;
    int32_t height = 0;
};

// One packet of the card; the data stays valid until the next Encode.
struct EncodedPacket {
    const uint8_t* data = nullptr;
    size_t size = 0;
    int64_t pts = 0;  // 100-ns units, equal to dts
    int64_t dts = 0;
};

class EncoderDevice {
public:
    EncoderDevice();
    ~EncoderDevice();
    EncoderDevice(const EncoderDevice&) = delete;
    EncoderDevice& operator=(const EncoderDevice&) = delete;

    bool IsValid() const;
    bool IsActive() const;
    // A new graph context; answers whether its graph objects exist.
    bool ResetGraph();
    // Replaces a running context first, then configures and runs the card.
    bool SetConfig(const EncoderConfig& config);
    // False when no encoder filter is attached.
    bool GetConfig(EncoderConfig& config) const;
    // Hands one YV12 frame (three planes) to the card and answers the oldest packet it has returned, if any.
    bool Encode(const uint8_t* const planes[3], const size_t sizes[3], int64_t start, int64_t stop,
                EncodedPacket& packet, bool& newPacket);

    // The devices of the encoder category whose name holds "C985" or "C353".
    static bool EnumEncoders(std::vector<DeviceId>& encoders);

private:
    std::unique_ptr<HEncoder> context_;
};

}  // namespace DShow
