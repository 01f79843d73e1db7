// The synthetic test pattern: making it, in I420 and BGRA, and recognising it.
#include "zego/TestPattern.h"

namespace zego {
namespace {

// Builds and checks synthetic frames from the same three formulas, so a receiver can recompute
// each sample from its position and the frame number. Only luma carries the number in I420; chroma
// depends on position alone. Matches gets the number through IndexOf, then compares the remaining
// samples against it.
uint8_t YAt(int x, int y, uint64_t n) { return static_cast<uint8_t>((x + 2 * y + n) & 0xFF); }
uint8_t UAt(int x, int y) { return static_cast<uint8_t>((64 + x + y) & 0xFF); }
// The mask also wraps negative sums: x = 0, y = 200 gives 192 - 200 = -8, stored as 248.
uint8_t VAt(int x, int y) { return static_cast<uint8_t>((192 + x - y) & 0xFF); }

}  // namespace

std::shared_ptr<I420Frame> TestPattern::Make(int width, int height, uint64_t index) {
    std::shared_ptr<I420Frame> frame = I420Frame::Make(width, height);
    if (!frame) {
        return nullptr;
    }
    uint8_t* y = frame->Y();
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            *y++ = YAt(x, row, index);
        }
    }
    uint8_t* u = frame->U();
    uint8_t* v = frame->V();
    for (int row = 0; row < frame->ChromaHeight(); ++row) {
        for (int x = 0; x < frame->ChromaWidth(); ++x) {
            *u++ = UAt(x, row);
            *v++ = VAt(x, row);
        }
    }
    return frame;
}

std::vector<uint8_t> TestPattern::MakeBgra(int width, int height, uint64_t index) {
    if (width < 1 || height < 1) {
        return {};
    }
    // Widening the first factor makes the whole product size_t, so a large picture does not
    // overflow int.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    uint8_t* p = pixels.data();
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            *p++ = static_cast<uint8_t>(x & 0xFF);
            *p++ = static_cast<uint8_t>(row & 0xFF);
            *p++ = static_cast<uint8_t>(index & 0xFF);
            *p++ = 0xFF;
        }
    }
    return pixels;
}

int TestPattern::IndexOf(const I420Frame& frame, int fromRow) {
    if (fromRow < 0 || fromRow >= frame.Height()) {
        return -1;
    }
    // At x = 0 the sample is 2 * row + n, so taking the row's share away leaves n mod 256. Row 100
    // of frame 100 holds 300 & 0xFF = 44, and (44 - 200) & 0xFF gives 100 again.
    return (frame.Y()[static_cast<size_t>(fromRow) * frame.Width()] - 2 * fromRow) & 0xFF;
}

bool TestPattern::Matches(const I420Frame& frame, int fromRow) {
    const int index = IndexOf(frame, fromRow);
    if (index < 0) {
        return false;
    }
    for (int row = fromRow; row < frame.Height(); ++row) {
        const uint8_t* y = frame.Y() + static_cast<size_t>(row) * frame.Width();
        for (int x = 0; x < frame.Width(); ++x) {
            if (y[x] != YAt(x, row, static_cast<uint64_t>(index))) {
                return false;
            }
        }
    }
    // Rounding up skips a chroma row shared with a luma row above fromRow: from row 5 the check
    // starts at chroma row 3 (luma 6 and 7), since chroma row 2 also covers luma row 4.
    for (int row = (fromRow + 1) / 2; row < frame.ChromaHeight(); ++row) {
        const size_t at = static_cast<size_t>(row) * frame.ChromaWidth();
        for (int x = 0; x < frame.ChromaWidth(); ++x) {
            if (frame.U()[at + x] != UAt(x, row) || frame.V()[at + x] != VAt(x, row)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace zego
