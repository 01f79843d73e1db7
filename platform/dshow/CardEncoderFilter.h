// The encoder filter of a synthetic encoder card (dshow/TestDevices.h, AddEncoderCard): it encodes each YV12 frame
// reaching "Virtual Video In" with libx264 (through FFmpeg) at the frame rate, bitrate, size and key interval last
// recorded on the card, and sends the picture's Annex B unit on its output, stamped with the frame's times. Frames the
// card was told to lose give nothing.
//
// Threads: as FilterBase; frames are encoded and sent on the upstream streaming thread, one at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "dshow/FilterBase.h"
#include "dshow/IMediaSample.h"
#include "dshow/TestDevices.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace dshow {

class SourcePin;

class CardEncoderFilter : public FilterBase {
public:
    static ComPtr<IBaseFilter> Make(const test::EncoderCardSpec& spec,
                                    std::shared_ptr<test::EncoderCardHandle::State> state);

    explicit CardEncoderFilter(std::shared_ptr<test::EncoderCardHandle::State> state);
    ~CardEncoderFilter() override;

private:
    struct Settings {
        int fps = 0;
        int bitrate = 0;
        int width = 0;
        int height = 0;
        int keyInterval = 0;
        bool operator==(const Settings&) const = default;
    };

    HRESULT OnFrame(IMediaSample* sample);
    // Opens the encoder for `settings` unless it is open for them already.
    bool Open(const Settings& settings);
    void Close();

    const std::shared_ptr<test::EncoderCardHandle::State> state_;
    SourcePin* output_ = nullptr;
    std::mutex encodeMutex_;  // one frame at a time
    Settings open_;
    int64_t encoded_ = 0;
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
};

}  // namespace dshow
