// I420 frames: making, copying from strided planes and converting from BGRA.
#include "zego/I420Frame.h"

#include <libyuv.h>

namespace zego {

// Builds I420 pictures in one contiguous buffer, sized and zero-filled by the constructor.
// FromPlanes and FromBgra check the source pointers and strides, get a frame from Make and let
// libyuv write straight into its planes. Make refuses sizes below 1, so a null from it ends both
// early.
I420Frame::I420Frame(int width, int height) : width_(width), height_(height), data_(SizeFor(width, height)) {}

size_t I420Frame::SizeFor(int width, int height) {
    if (width < 1 || height < 1) {
        return 0;
    }
    // Chroma sizes round up so that odd pictures keep their last column and row: 5 by 3 gives 15
    // luma bytes and two planes of 3 by 2, 27 bytes in all.
    const size_t chroma = static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
    return static_cast<size_t>(width) * height + 2 * chroma;
}

std::shared_ptr<I420Frame> I420Frame::Make(int width, int height) {
    if (width < 1 || height < 1) {
        return nullptr;
    }
    return std::shared_ptr<I420Frame>(new I420Frame(width, height));
}

std::shared_ptr<I420Frame> I420Frame::FromPlanes(const uint8_t* y, int yStride, const uint8_t* u, int uStride,
                                                 const uint8_t* v, int vStride, int width, int height) {
    if (y == nullptr || u == nullptr || v == nullptr || yStride < width || uStride < (width + 1) / 2 ||
        vStride < (width + 1) / 2) {
        return nullptr;
    }
    std::shared_ptr<I420Frame> frame = Make(width, height);
    if (!frame) {
        return nullptr;
    }
    libyuv::I420Copy(y, yStride, u, uStride, v, vStride, frame->Y(), width, frame->U(), frame->ChromaWidth(),
                     frame->V(), frame->ChromaWidth(), width, height);
    return frame;
}

std::shared_ptr<I420Frame> I420Frame::FromBgra(const uint8_t* bgra, int stride, int width, int height) {
    // A pixel takes 4 bytes, so a row 640 wide needs a stride of at least 2560; a negative
    // (bottom-up) stride is refused.
    if (bgra == nullptr || stride < width * 4) {
        return nullptr;
    }
    std::shared_ptr<I420Frame> frame = Make(width, height);
    if (!frame) {
        return nullptr;
    }
    // libyuv's "ARGB" is B, G, R, A in memory.
    libyuv::ARGBToI420(bgra, stride, frame->Y(), width, frame->U(), frame->ChromaWidth(), frame->V(),
                       frame->ChromaWidth(), width, height);
    return frame;
}

}  // namespace zego
