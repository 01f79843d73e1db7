// GIF pictures through giflib, one frame at a time: each Next decodes one frame onto the reader's one canvas by the
// frame's disposal and transparency, so memory stays one canvas (and one saved canvas for "restore to previous")
// whatever the number of frames. The screen size is checked against the picture limit when the file is opened.
//
// Not provided: the background colour (the canvas starts and is cleared transparent), the loop count, plain-text
// extensions.
//
// Threads: one object on one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct GifFileType;

namespace gdi {

class GifReader {
public:
    GifReader() = default;
    ~GifReader();
    GifReader(const GifReader&) = delete;
    GifReader& operator=(const GifReader&) = delete;

    // Opens GIF bytes, which must outlive the reader. False when they are no GIF or the screen is beyond the limit.
    bool Open(const uint8_t* data, size_t size);
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Decodes the next frame onto the canvas; false at the end of the file or at damage (the canvas keeps the last
    // good frame). `delayMs` gets the frame's delay.
    bool Next(int* delayMs);
    // The canvas: straight-alpha BGRA, 4 × Width() bytes a row, rows top-down.
    const uint8_t* Pixels() const { return canvas_.data(); }
    int FramesRead() const { return frames_; }

private:
    struct Control {
        int disposal = 0;
        int delayMs = 0;
        int transparent = -1;
    };
    // Reads records up to and including the next image; false at the end or on damage.
    bool ReadFrame(Control* control);
    bool DrawImage(const Control& control);

    GifFileType* gif_ = nullptr;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    int width_ = 0;
    int height_ = 0;
    int frames_ = 0;
    std::vector<uint8_t> canvas_;
    std::vector<uint8_t> saved_;  // the canvas before the last frame, for its "restore to previous" disposal
    // The last frame's disposal and rectangle, applied before the next frame is drawn.
    int lastDisposal_ = 0;
    int lastLeft_ = 0, lastTop_ = 0, lastWidth_ = 0, lastHeight_ = 0;
    bool ended_ = false;

    friend int ReadGifBytes(GifFileType* gif, unsigned char* out, int length);
};

}  // namespace gdi
