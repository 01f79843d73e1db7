// Frames of the synthetic cameras.
#include "PatternVideoProducer.h"

#include <algorithm>

#include "dshow/TestPattern.h"
#include "win/Clock.h"

namespace dshow {

// Supplies a video stream's frames from a picture prepared at the start. Begin must succeed before
// Produce: it reads format, size and interval from the media type, then opens an H264 encoder,
// encodes a single MJPG picture or renders the raw bars, and returns 0 if it can't. Produce hands
// out spans into member buffers, so they hold only until the next call that refills those buffers.
REFERENCE_TIME PatternVideoProducer::Begin(const AM_MEDIA_TYPE& type, long) {
    const BITMAPINFOHEADER* header = BitmapHeaderOfType(type);
    const std::optional<PixelFormat> format = PixelFormatOfSubtype(type.subtype);
    if (header == nullptr || !format) {
        return 0;
    }
    const REFERENCE_TIME interval = FrameIntervalOfType(type) > 0 ? FrameIntervalOfType(type) : 333333;
    format_ = *format;
    width_ = header->biWidth;
    height_ = header->biHeight;
    encoder_.reset();
    picture_.clear();
    if (format_ == PixelFormat::H264) {
        encoder_ = std::make_unique<PatternEncoder>(format_, header->biWidth, header->biHeight, interval);
        return encoder_->Ok() ? interval : 0;
    }
    if (format_ == PixelFormat::MJPG) {
        PatternEncoder encoder(format_, header->biWidth, header->biHeight, interval);
        bool keyFrame = false;
        picture_ = encoder.Encode(0, keyFrame);
        return picture_.empty() ? 0 : interval;
    }
    picture_.resize(FrameBytes(format_, header->biWidth, header->biHeight));
    if (!TestPattern::Render(format_, header->biWidth, header->biHeight, picture_.data())) {
        return 0;
    }
    frame_ = picture_;
    return interval;
}

void PatternVideoProducer::Produce(int64_t n, std::vector<std::span<const uint8_t>>& parts, bool& keyFrame) {
    parts.clear();
    keyFrame = true;
    if (format_ == PixelFormat::MJPG) {
        parts.emplace_back(picture_);
        return;
    }
    if (format_ == PixelFormat::H264) {
        unit_ = encoder_->Encode(n, keyFrame);
        // Rounded up so that at most kH264Parts pieces result: 10 bytes give a share of 4 and
        // parts of 4, 4 and 2. An empty unit gives a share of 0, but the loop is never entered.
        const size_t share = (unit_.size() + kH264Parts - 1) / kH264Parts;
        for (size_t offset = 0; offset < unit_.size(); offset += share) {
            parts.emplace_back(unit_.data() + offset, std::min(share, unit_.size() - offset));
        }
        return;
    }
    // Restores the clean bars first, so marks drawn for the previous frame don't show through.
    std::copy(picture_.begin(), picture_.end(), frame_.begin());
    if (numbered_) {
        const TestPattern::FrameCode code{static_cast<uint32_t>(n), static_cast<uint32_t>(win::NowMs())};
        TestPattern::DrawCode(format_, width_, height_, frame_.data(), code);
    }
    TestPattern::StampFrameNumber(frame_.data(), static_cast<uint32_t>(n));
    parts.emplace_back(frame_);
}

}  // namespace dshow
