// The colour-bar picture of the synthetic cameras, converted to each raw format with libyuv.
#include "TestPattern.h"

#include <libyuv.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace dshow {

namespace {

// Paints the bars as ARGB and lets one band converter write them into a raw format, so the plane
// layouts live in a single place. The frame code takes the same path: number and time are packed
// into 64 bits, painted as black and white blocks and converted over the bottom band. Reading
// finds the same blocks from the picture size and checks their sum. Rendering overwrites the whole
// frame, so code and number stamp must come after it.
constexpr uint32_t kBarColors[TestPattern::kBars] = {0xFFFFFFFFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFF00FF00u,
                                                     0xFFFF00FFu, 0xFFFF0000u, 0xFF0000FFu, 0xFF000000u};

// The bars as top-down ARGB (libyuv's byte order B, G, R, A).
std::vector<uint8_t> BarsArgb(int width, int height) {
    std::vector<uint8_t> argb(static_cast<size_t>(width) * height * 4);
    for (int x = 0; x < width; ++x) {
        // At width 640 a bar is 80 columns wide: column 79 gives 79 * 8 / 640 = 0 and column 80
        // gives 1.
        const uint32_t color = kBarColors[TestPattern::BarOfColumn(x, width)];
        const uint8_t pixel[4] = {uint8_t(color), uint8_t(color >> 8), uint8_t(color >> 16), uint8_t(color >> 24)};
        std::memcpy(&argb[static_cast<size_t>(x) * 4], pixel, 4);
    }
    // Rows are identical, so the first is computed and then copied down.
    for (int y = 1; y < height; ++y) {
        std::memcpy(&argb[static_cast<size_t>(y) * width * 4], argb.data(), static_cast<size_t>(width) * 4);
    }
    return argb;
}

constexpr uint32_t kCodeWhite = 0xFFFFFFFFu;
constexpr uint32_t kCodeBlack = 0xFF000000u;
// The nonzero seed makes a black band fail: its seven data bytes sum to 0, the expected check byte
// is 0x5A, and the band holds 0.
constexpr uint8_t kCheckSeed = 0x5A;
constexpr int kCodeMinWidth = 64;
constexpr int kCodeMinHeight = 16;
constexpr int kLumaThreshold = 128;

// Converts `rows` rows of top-down ARGB into the picture's rows [top, top + rows) of a raw frame of width x height
// (top and rows even, so chroma rows line up).
bool ConvertBand(PixelFormat format, const uint8_t* src, int width, int height, int top, int rows, uint8_t* frame) {
    const int stride = width * 4;
    // Chroma is halved rounding up, so an odd width of 5 still has 3 chroma samples per row.
    const int chromaWidth = (width + 1) / 2;
    const size_t lumaBytes = static_cast<size_t>(width) * height;
    const size_t chromaBytes = static_cast<size_t>(chromaWidth) * ((height + 1) / 2);
    // Offsets count samples, not bytes: at 640 x 480 with top 420, lumaAt is 268800 and chromaAt
    // is 210 * 320 = 67200. Packed 4:2:2 doubles the first, NV12 doubles the second for its
    // interleaved U and V.
    const size_t lumaAt = static_cast<size_t>(top) * width;
    const size_t chromaAt = static_cast<size_t>(top / 2) * chromaWidth;
    switch (format) {
        case PixelFormat::YUY2:
            return libyuv::ARGBToYUY2(src, stride, frame + lumaAt * 2, width * 2, width, rows) == 0;
        case PixelFormat::UYVY:
            return libyuv::ARGBToUYVY(src, stride, frame + lumaAt * 2, width * 2, width, rows) == 0;
        case PixelFormat::NV12:
            return libyuv::ARGBToNV12(src, stride, frame + lumaAt, width, frame + lumaBytes + chromaAt * 2,
                                      chromaWidth * 2, width, rows) == 0;
        case PixelFormat::I420:
            return libyuv::ARGBToI420(src, stride, frame + lumaAt, width, frame + lumaBytes + chromaAt, chromaWidth,
                                      frame + lumaBytes + chromaBytes + chromaAt, chromaWidth, width, rows) == 0;
        case PixelFormat::YV12:  // Y, then V, then U
            // The I420 converter takes U before V, so handing it the later plane as U yields the
            // YV12 order.
            return libyuv::ARGBToI420(src, stride, frame + lumaAt, width, frame + lumaBytes + chromaBytes + chromaAt,
                                      chromaWidth, frame + lumaBytes + chromaAt, chromaWidth, width, rows) == 0;
        case PixelFormat::Y800:
            return libyuv::ARGBToI400(src, stride, frame + lumaAt, width, width, rows) == 0;
        case PixelFormat::RGB24: {  // bottom-up: the band's last row comes first, read the source upwards
            const int rowBytes = RowBytes(format, width);
            // A band that ends at the picture's last row lands at offset 0: 480 - 420 - 60 = 0.
            return libyuv::ARGBToRGB24(src, stride, frame + static_cast<size_t>(height - top - rows) * rowBytes,
                                       rowBytes, width, -rows) == 0;
        }
        case PixelFormat::RGB32:
        case PixelFormat::ARGB32:
            // Source and destination both use four bytes per pixel, so one stride serves both.
            return libyuv::ARGBCopy(src, stride, frame + static_cast<size_t>(height - top - rows) * stride, stride,
                                    width, -rows) == 0;
        case PixelFormat::MJPG:
        case PixelFormat::H264:
            break;
    }
    return false;
}

uint8_t CheckByte(uint64_t bits) {
    uint8_t sum = kCheckSeed;
    // Starts above the low byte, so the sum is the same before the check byte is filled in (Pack)
    // and after (ReadCode).
    for (int shift = 8; shift < 64; shift += 8) sum = static_cast<uint8_t>(sum + ((bits >> shift) & 0xFF));
    return sum;
}

uint64_t Pack(const TestPattern::FrameCode& code) {
    // Number in bits 63 to 40, time in 39 to 8, check byte in 7 to 0. Number 1 at 2 ms sums to
    // 0x5A + 1 + 2 and packs to 0x000001000000025D. Numbers wrap at 2^24.
    const uint64_t bits =
        (static_cast<uint64_t>(code.number & 0xFFFFFF) << 40) | (static_cast<uint64_t>(code.timeMs) << 8);
    return bits | CheckByte(bits);
}

// The code band: its first row and its height (even), for a picture of that size.
void CodeBand(int height, int* top, int* rows) {
    *rows = (height / 8) & ~1;
    *top = (height - *rows) & ~1;
}

// The left and right column of block `column`.
int BlockLeft(int column, int width) { return column * width / TestPattern::kCodeColumns; }

}  // namespace

uint32_t TestPattern::BarArgb(int index) { return kBarColors[index]; }

bool TestPattern::Render(PixelFormat format, int width, int height, uint8_t* frame) {
    // The sign of the height is dropped and does not change the row order: RGB is written
    // bottom-up either way.
    height = std::abs(height);
    if (width <= 0 || height <= 0 || InfoOf(format).encoded) {
        return false;
    }
    const std::vector<uint8_t> argb = BarsArgb(width, height);
    return ConvertBand(format, argb.data(), width, height, 0, height, frame);
}

bool TestPattern::DrawCode(PixelFormat format, int width, int height, uint8_t* frame, FrameCode code) {
    height = std::abs(height);
    if (width < kCodeMinWidth || height < kCodeMinHeight || InfoOf(format).encoded) {
        return false;
    }
    int top = 0;
    int rows = 0;
    CodeBand(height, &top, &rows);
    const uint64_t bits = Pack(code);
    std::vector<uint32_t> band(static_cast<size_t>(width) * rows);
    for (int row = 0; row < rows; ++row) {
        // With 60 band rows, rows 0 to 29 show the first code row and 30 to 59 the second.
        const int codeRow = row * kCodeRows / rows;
        for (int column = 0; column < kCodeColumns; ++column) {
            // Runs from bit 63 at the top left to bit 0 at the bottom right; ReadCode shifts bits
            // in by the same order, so the two must change together.
            const int bit = 63 - (codeRow * kCodeColumns + column);
            const uint32_t colour = ((bits >> bit) & 1) != 0 ? kCodeWhite : kCodeBlack;
            // A block ends where the next begins, so widths that 32 does not divide leave no gap:
            // at width 100 the first blocks cover columns 0 to 2 and 3 to 5, and the last ends at
            // 100.
            const int right = BlockLeft(column + 1, width);
            for (int x = BlockLeft(column, width); x < right; ++x) band[static_cast<size_t>(row) * width + x] = colour;
        }
    }
    // libyuv's ARGB is B, G, R, A in memory: the little-endian form of 0xAARRGGBB.
    return ConvertBand(format, reinterpret_cast<const uint8_t*>(band.data()), width, height, top, rows, frame);
}

std::optional<TestPattern::FrameCode> TestPattern::ReadCode(const uint8_t* luma, int stride, int width, int height) {
    if (luma == nullptr || width < kCodeMinWidth || height < kCodeMinHeight) {
        return std::nullopt;
    }
    int top = 0;
    int rows = 0;
    CodeBand(height, &top, &rows);
    uint64_t bits = 0;
    for (int codeRow = 0; codeRow < kCodeRows; ++codeRow) {
        // Block centres: for height 480 (top 420, 60 rows) the code rows are sampled at y = 435
        // and 465. At width 640 the first block spans 0 to 20 and is sampled at x = 10.
        const int y = top + (2 * codeRow + 1) * rows / (2 * kCodeRows);
        for (int column = 0; column < kCodeColumns; ++column) {
            const int x = (BlockLeft(column, width) + BlockLeft(column + 1, width)) / 2;
            // The mean of a small square at the block's centre, so that coding noise at one pixel does not count.
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) sum += luma[static_cast<size_t>(y + dy) * stride + (x + dx)];
            }
            // Compares the sum of nine pixels with 9 * 128 = 1152, which avoids a rounding
            // division.
            bits = (bits << 1) | (sum >= 9 * kLumaThreshold ? 1 : 0);
        }
    }
    if (CheckByte(bits) != (bits & 0xFF)) {
        return std::nullopt;
    }
    // The cast to 32 bits cuts the frame number off above the time.
    return FrameCode{static_cast<uint32_t>(bits >> 40) & 0xFFFFFF, static_cast<uint32_t>(bits >> 8)};
}

bool TestPattern::RenderI420(int width, int height, uint8_t* frame) {
    return Render(PixelFormat::I420, width, height, frame);
}

// In bottom-up RGB the first four bytes belong to the bottom row, which the code band covers when
// the height is even, so there the stamp has to follow DrawCode.
void TestPattern::StampFrameNumber(uint8_t* frame, uint32_t number) {
    const uint8_t bytes[4] = {uint8_t(number), uint8_t(number >> 8), uint8_t(number >> 16), uint8_t(number >> 24)};
    std::memcpy(frame, bytes, 4);
}

uint32_t TestPattern::FrameNumber(const uint8_t* frame) {
    return uint32_t(frame[0]) | (uint32_t(frame[1]) << 8) | (uint32_t(frame[2]) << 16) | (uint32_t(frame[3]) << 24);
}

}  // namespace dshow
