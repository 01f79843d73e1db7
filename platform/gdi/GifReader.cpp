// GIF frames through giflib, composed one at a time on one canvas.
#include "gdi/GifReader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "gdi/ImageCodec.h"
#include "gdi/ImageDecoders.h"

namespace gdi {

namespace {

constexpr int kGraphicsControl = 0xF9;
constexpr int kDisposeBackground = 2;
constexpr int kDisposePrevious = 3;
// Interlaced rows come in four passes: first row and step of each.
constexpr int kPassStart[] = {0, 4, 2, 1};
// In a 10-row interlaced image the passes give rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7
// and 9.
constexpr int kPassStep[] = {8, 8, 4, 2};

}  // namespace

// The read callback that giflib calls for its input; UserData is the reader that Open handed to
// DGifOpen. A request past the end gets only what is left: with 10 bytes, pos_ at 8 and length 5,
// it copies 2 and returns 2. pos_ never passes size_, so the subtraction cannot wrap.
int ReadGifBytes(GifFileType* gif, unsigned char* out, int length) {
    auto* reader = static_cast<GifReader*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(std::max(length, 0)), reader->size_ - reader->pos_);
    std::memcpy(out, reader->data_ + reader->pos_, n);
    reader->pos_ += n;
    return static_cast<int>(n);
}

GifReader::~GifReader() {
    if (gif_) {
        int error = 0;
        DGifCloseFile(gif_, &error);
    }
}

bool GifReader::Open(const uint8_t* data, size_t size) {
    if (gif_ || !data || size == 0) return false;
    data_ = data;
    size_ = size;
    // Must be set before DGifOpen, which already reads the file header through ReadGifBytes.
    pos_ = 0;
    int error = 0;
    gif_ = DGifOpen(this, ReadGifBytes, &error);
    if (!gif_) return false;
    // On refusal gif_ stays set, so the destructor still closes it and a second Open fails, while
    // the empty canvas_ makes Next return false.
    if (!ImageSizeAllowed(gif_->SWidth, gif_->SHeight)) return false;
    width_ = gif_->SWidth;
    height_ = gif_->SHeight;
    // Widened before multiplying, because SetMaxImageSize can raise the limit to where int would
    // overflow: 30000 × 30000 × 4 is 3.6 billion.
    canvas_.assign(static_cast<size_t>(width_) * height_ * 4, 0);
    return true;
}

// Walks the records until an image turns up. Graphics control values gathered on the way apply to
// that image, and a later control block overwrites an earlier one.
bool GifReader::ReadFrame(Control* control) {
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif_, &type) != GIF_OK) return false;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif_) != GIF_OK) return false;
            return DrawImage(*control);
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif_, &code, &block) != GIF_OK) return false;
            // block[0] is the length of the sub-block and its data starts at block[1], so four
            // bytes are needed to reach block[4].
            if (code == kGraphicsControl && block && block[0] >= 4) {
                // Bits 2 to 4 hold the disposal and bit 0 the transparency flag: 0x09 gives
                // disposal 2 and makes block[4] the transparent index.
                control->disposal = (block[1] >> 2) & 7;
                // The delay is little-endian in hundredths of a second: bytes 10 and 0 become 100
                // ms.
                control->delayMs = (block[2] | (block[3] << 8)) * 10;
                control->transparent = (block[1] & 1) ? block[4] : -1;
            }
            // The remaining sub-blocks must be consumed before the next record type can be read;
            // giflib sets block to null at the terminator.
            while (block) {
                if (DGifGetExtensionNext(gif_, &block) != GIF_OK) return false;
            }
            continue;
        }
        return false;  // the end of the file, or a record that is no frame
    }
}

// Disposal of the last frame waits until here, so that Pixels() can show that frame between two
// calls of Next.
bool GifReader::DrawImage(const Control& control) {
    const GifImageDesc& desc = gif_->Image;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif_->SColorMap;
    if (!map || desc.Width <= 0 || desc.Height <= 0) return false;

    // The last frame's disposal, then this frame's "previous" picture.
    if (lastDisposal_ == kDisposeBackground) {
        // The rectangle is clipped to the canvas: left 90 and width 20 on a canvas 100 wide clears
        // columns 90 to 99.
        for (int y = std::max(lastTop_, 0); y < std::min(lastTop_ + lastHeight_, height_); ++y) {
            const int from = std::max(lastLeft_, 0), to = std::min(lastLeft_ + lastWidth_, width_);
            if (from < to) std::fill_n(&canvas_[(static_cast<size_t>(y) * width_ + from) * 4], (to - from) * 4, 0);
        }
    } else if (lastDisposal_ == kDisposePrevious && saved_.size() == canvas_.size()) {
        canvas_ = saved_;
    }
    // Taken after the last disposal and before any drawing, so it holds exactly what this frame
    // covers.
    if (control.disposal == kDisposePrevious) saved_ = canvas_;

    // The canvas row of each line as it is read: in order, or in the four passes of an interlaced image.
    std::vector<int> rowOf;
    rowOf.reserve(static_cast<size_t>(desc.Height));
    if (desc.Interlace) {
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kPassStart[pass]; y < desc.Height; y += kPassStep[pass]) rowOf.push_back(y);
    } else {
        for (int y = 0; y < desc.Height; ++y) rowOf.push_back(y);
    }
    std::vector<GifPixelType> line(static_cast<size_t>(desc.Width));
    for (const int y : rowOf) {
        // Each line is read even when it falls outside the canvas, since the compressed pixels can
        // only be read in sequence.
        if (DGifGetLine(gif_, line.data(), desc.Width) != GIF_OK) return false;
        const int canvasY = desc.Top + y;
        if (canvasY < 0 || canvasY >= height_) continue;
        for (int x = 0; x < desc.Width; ++x) {
            const int canvasX = desc.Left + x;
            const int index = line[static_cast<size_t>(x)];
            // Skipped pixels keep what earlier frames left there. A transparent value of -1
            // matches no index, so nothing is skipped for it.
            if (canvasX < 0 || canvasX >= width_ || index == control.transparent || index >= map->ColorCount) continue;
            const GifColorType& c = map->Colors[index];
            uint8_t* p = &canvas_[(static_cast<size_t>(canvasY) * width_ + canvasX) * 4];
            p[0] = c.Blue;
            p[1] = c.Green;
            p[2] = c.Red;
            p[3] = 255;
        }
    }
    lastDisposal_ = control.disposal;
    lastLeft_ = desc.Left;
    lastTop_ = desc.Top;
    lastWidth_ = desc.Width;
    lastHeight_ = desc.Height;
    return true;
}

// The first failure sets ended_, and later calls return false without touching giflib. Control is
// built anew for each frame, so no delay or transparency carries over.
bool GifReader::Next(int* delayMs) {
    if (!gif_ || ended_ || canvas_.empty()) return false;
    Control control;
    if (!ReadFrame(&control)) {
        ended_ = true;
        return false;
    }
    ++frames_;
    if (delayMs) *delayMs = control.delayMs;
    return true;
}

// The surface takes its own copy of the canvas, so neither the reader nor `data` is needed after
// the return.
std::unique_ptr<Surface> DecodeGifFirstFrame(const uint8_t* data, size_t size) {
    GifReader reader;
    if (!reader.Open(data, size) || !reader.Next(nullptr)) return nullptr;
    return Surface::FromStraightBgra(reader.Pixels(), reader.Width(), reader.Height(), reader.Width() * 4);
}

}  // namespace gdi
