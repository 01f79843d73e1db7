// The hardware H.264 encoder kinds "dshow_c985_h264" and "dshow_c353_h264" (codec "h264"): libobs's raw frames go to
// an Avermedia C985 or C353 card's encoder (DShow::EncoderDevice) and its packets come back, the first one split
// into the parameter sets (the extra data) and the picture. RegisterDShowEncoders registers one kind per card type
// present; the engine does not call it.
//
// Threads: libobs calls create, destroy and encode on its encoder thread and update where the settings change; an
// instance has no lock of its own. RegisterDShowEncoders runs on the thread that loads modules.
#pragma once

#include <obs.h>

#include <cstdint>
#include <string>
#include <vector>

#include "module/win-dshow/dshow/EncoderDevice.h"

namespace onair_modules {

class DShowEncoder {
public:
    static struct obs_encoder_info C985Info();
    static struct obs_encoder_info C353Info();
    // Registers "dshow_c985_h264" for the first C985 card and "dshow_c353_h264" for a C353 card.
    static void RegisterDShowEncoders();
    // The card's size for a picture: 1024x768 when its aspect is strictly closer to 4:3 than to 16:9, else 1280x720.
    static void CardSize(uint32_t width, uint32_t height, int32_t& cardWidth, int32_t& cardHeight);

    DShowEncoder(obs_encoder_t* encoder, const wchar_t* deviceWord);

    bool Update(obs_data_t* settings);
    bool Encode(struct encoder_frame* frame, struct encoder_packet* packet, bool* received);
    bool ExtraData(uint8_t** data, size_t* size);
    void VideoInfo(struct video_scale_info* info);
    const DShow::EncoderConfig& Config() const { return config_; }
    int64_t FrameInterval() const { return frameInterval_; }

private:
    // Appends the first packet's parameter sets (with their start codes) to header_, every other unit to payload_.
    void SplitHeader(const uint8_t* data, size_t size);

    obs_encoder_t* const encoder_;
    const std::wstring deviceWord_;
    DShow::EncoderDevice device_;
    DShow::EncoderConfig config_;
    enum video_format format_ = VIDEO_FORMAT_NONE;
    int64_t frameInterval_ = 0;
    bool first_ = true;
    std::vector<uint8_t> payload_;
    std::vector<uint8_t> header_;
};

}  // namespace onair_modules
