// The graph context of a hardware encoder card: the library's source filter -> the card's capture device -> its
// hardware encoder filter -> a capture filter that queues the encoded samples. Configuring finds the encoder by name
// and path, the device by the encoder's input medium and the crossbar by the device's analog input medium (none for a
// "C353"), writes the vendor's five encoder records to the device and runs the graph. Each frame sent is matched in
// order with the oldest packet the card returned; the queue of pending frame times keeps at most twice the key
// interval, so a card that loses frames neither grows it without end nor stamps packets with ever older times.
//
// Threads: the caller's thread (libobs's encoder thread); OnPacket on the graph's streaming thread, which shares only
// the packet queue, under its lock.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "EncoderDevice.h"
#include "dshow/IBaseFilter.h"
#include "dshow/ICaptureGraphBuilder2.h"
#include "dshow/IGraphBuilder.h"
#include "dshow/IMediaControl.h"
#include "dshow/IMediaSample.h"

namespace DShow {

class CaptureFilter;
class OutputFilter;

class HEncoder {
public:
    HEncoder();
    ~HEncoder();
    HEncoder(const HEncoder&) = delete;
    HEncoder& operator=(const HEncoder&) = delete;

    bool Initialized() const { return initialized_; }
    bool Active() const { return active_; }
    bool HasEncoder() const { return encoder_ != nullptr; }
    const EncoderConfig& Config() const { return config_; }

    bool Configure(const EncoderConfig& config);
    bool Encode(const uint8_t* const planes[3], const size_t sizes[3], int64_t start, int64_t stop,
                EncodedPacket& packet, bool& newPacket);

private:
    bool AttachEncoder(dshow::IBaseFilter* encoder);
    bool AttachCrossbar();
    bool ConnectChain();
    void OnPacket(dshow::IMediaSample* sample);

    dshow::ComPtr<dshow::IGraphBuilder> graph_;
    dshow::ComPtr<dshow::ICaptureGraphBuilder2> builder_;
    dshow::ComPtr<dshow::IMediaControl> control_;
    dshow::ComPtr<dshow::IBaseFilter> encoder_;
    dshow::ComPtr<dshow::IBaseFilter> device_;
    dshow::ComPtr<OutputFilter> source_;
    dshow::ComPtr<CaptureFilter> sink_;
    EncoderConfig config_;

    std::mutex lock_;
    std::deque<std::vector<uint8_t>> packets_;  // guarded by lock_

    std::vector<uint8_t> lastPacket_;
    std::deque<int64_t> times_;
    bool initialized_ = false;
    bool active_ = false;
};

}  // namespace DShow
