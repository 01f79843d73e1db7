// Frame conversions of the converter filter, through libyuv.
#include "FrameConverter.h"

#include <libyuv.h>

#include <cstdlib>

namespace dshow {

namespace {

// The uncompressed formats accepted as input. RGB32 is missing, so it is an output only.
bool IsRawSource(PixelFormat format) {
    return format == PixelFormat::RGB24 || format == PixelFormat::I420 || format == PixelFormat::NV12 ||
           format == PixelFormat::YUY2 || format == PixelFormat::UYVY;
}

// Planes of an I420 frame.
struct I420Planes {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    int chromaStride;
};

// Chroma sizes round up, so odd sizes keep their last column and row. For 5 x 3, luma takes 15
// bytes and each chroma plane 3 x 2 = 6, which puts u at offset 15 and v at 21. The planes point
// into the frame and own nothing.
I420Planes PlanesOf(uint8_t* frame, int width, int height) {
    const int chromaWidth = (width + 1) / 2;
    const size_t luma = static_cast<size_t>(width) * height;
    const size_t chroma = static_cast<size_t>(chromaWidth) * ((height + 1) / 2);
    return {frame, frame + luma, frame + luma + chroma, chromaWidth};
}

}  // namespace

// RGB24 is reachable exactly where RGB32 is, except from itself; the recursion ends after one step
// because it asks for RGB32. Equal formats can be a valid pair, such as I420 to I420, which
// Convert copies.
bool FrameConverter::Supports(PixelFormat from, PixelFormat to) {
    if (to == PixelFormat::RGB24) {
        return from != PixelFormat::RGB24 && Supports(from, PixelFormat::RGB32);
    }
    if (from == PixelFormat::MJPG) {
        return to == PixelFormat::RGB32;
    }
    return IsRawSource(from) && (to == PixelFormat::RGB32 || to == PixelFormat::I420 || to == PixelFormat::YUY2);
}

std::vector<PixelFormat> FrameConverter::OutputsOf(PixelFormat from) {
    std::vector<PixelFormat> outputs;
    // The order of this list is the order in which outputs are offered, RGB32 first.
    for (PixelFormat to : {PixelFormat::RGB32, PixelFormat::I420, PixelFormat::YUY2, PixelFormat::RGB24}) {
        if (Supports(from, to)) {
            outputs.push_back(to);
        }
    }
    return outputs;
}

bool FrameConverter::Convert(PixelFormat from, const uint8_t* source, size_t sourceBytes, PixelFormat to,
                             uint8_t* target, size_t targetBytes, int width, int height) {
    // The sign is dropped: row order follows from the pixel format alone, and further down a
    // negative height is used only to make libyuv flip the picture.
    height = std::abs(height);
    if (!Supports(from, to) || width <= 0 || height <= 0 || targetBytes < FrameBytes(to, width, height)) {
        return false;
    }
    // A compressed MJPG frame has no fixed size, so only raw sources are measured; a truncated one
    // is left to the decoder to reject.
    if (from != PixelFormat::MJPG && sourceBytes < FrameBytes(from, width, height)) {
        return false;
    }
    const int argbStride = width * 4;
    const int packedStride = width * 2;
    // Taken from RowBytes instead of width * 3, because rows of RGB24 bitmaps are padded to four
    // bytes.
    const int rgb24Stride = RowBytes(PixelFormat::RGB24, width);
    if (to == PixelFormat::RGB24) {
        // Needs a buffer apart from scratch_: the nested call writes its result here and, for
        // MJPG, uses scratch_ for the decoded picture at the same time. Both steps are bottom-up,
        // so the second does not flip.
        argb_.resize(FrameBytes(PixelFormat::RGB32, width, height));
        return Convert(from, source, sourceBytes, PixelFormat::RGB32, argb_.data(), argb_.size(), width, height) &&
               libyuv::ARGBToRGB24(argb_.data(), argbStride, target, rgb24Stride, width, height) == 0;
    }
    // The cast only lets the source share PlanesOf; the planes of in are read, not written. They
    // make sense for I420, and in.u also for NV12, whose interleaved chroma starts at the same
    // offset.
    I420Planes in = PlanesOf(const_cast<uint8_t*>(source), width, height);
    if (to == PixelFormat::RGB32) {
        // YUV sources are top-down: read them upwards to write bottom-up rows.
        switch (from) {
            case PixelFormat::MJPG: {
                // MJPG takes two steps: decode top-down into scratch_, then copy with a negative
                // height to turn the rows bottom-up in the target.
                scratch_.resize(static_cast<size_t>(argbStride) * height);
                if (libyuv::MJPGToARGB(source, sourceBytes, scratch_.data(), argbStride, width, height, width,
                                       height) != 0) {
                    return false;
                }
                return libyuv::ARGBCopy(scratch_.data(), argbStride, target, argbStride, width, -height) == 0;
            }
            case PixelFormat::RGB24:
                // Both sides are bottom-up, so this is the one RGB32 case with a positive height.
                return libyuv::RGB24ToARGB(source, rgb24Stride, target, argbStride, width, height) == 0;
            case PixelFormat::I420:
                return libyuv::I420ToARGB(in.y, width, in.u, in.chromaStride, in.v, in.chromaStride, target, argbStride,
                                          width, -height) == 0;
            case PixelFormat::NV12:
                // Interleaved chroma holds a U and a V byte per pair of pixels, hence twice the
                // chroma stride: 6 bytes for a width of 5.
                return libyuv::NV12ToARGB(source, width, in.u, in.chromaStride * 2, target, argbStride, width,
                                          -height) == 0;
            case PixelFormat::YUY2:
                return libyuv::YUY2ToARGB(source, packedStride, target, argbStride, width, -height) == 0;
            case PixelFormat::UYVY:
                return libyuv::UYVYToARGB(source, packedStride, target, argbStride, width, -height) == 0;
            default:
                return false;
        }
    }
    // YUV targets go through I420 (top-down).
    uint8_t* i420 = target;
    // An I420 target is written directly; for YUY2 the intermediate picture goes to scratch_,
    // which keeps its memory between frames.
    if (to != PixelFormat::I420) {
        scratch_.resize(FrameBytes(PixelFormat::I420, width, height));
        i420 = scratch_.data();
    }
    I420Planes out = PlanesOf(i420, width, height);
    int result = -1;
    switch (from) {
        case PixelFormat::RGB24:
            // The only bottom-up source here, so the negative height flips it to top-down; the YUV
            // sources below keep their row order.
            result = libyuv::RGB24ToI420(source, rgb24Stride, out.y, width, out.u, out.chromaStride, out.v,
                                         out.chromaStride, width, -height);
            break;
        case PixelFormat::I420:
            result = libyuv::I420Copy(in.y, width, in.u, in.chromaStride, in.v, in.chromaStride, out.y, width, out.u,
                                      out.chromaStride, out.v, out.chromaStride, width, height);
            break;
        case PixelFormat::NV12:
            result = libyuv::NV12ToI420(source, width, in.u, in.chromaStride * 2, out.y, width, out.u, out.chromaStride,
                                        out.v, out.chromaStride, width, height);
            break;
        case PixelFormat::YUY2:
            result = libyuv::YUY2ToI420(source, packedStride, out.y, width, out.u, out.chromaStride, out.v,
                                        out.chromaStride, width, height);
            break;
        case PixelFormat::UYVY:
            result = libyuv::UYVYToI420(source, packedStride, out.y, width, out.u, out.chromaStride, out.v,
                                        out.chromaStride, width, height);
            break;
        // MJPG would end here, but Supports has already refused it for YUV targets.
        default:
            return false;
    }
    if (result != 0) {
        return false;
    }
    // The second step for YUY2. Even a YUY2 source comes this way, so its chroma is halved
    // vertically and expanded again rather than copied.
    if (to == PixelFormat::YUY2) {
        return libyuv::I420ToYUY2(out.y, width, out.u, out.chromaStride, out.v, out.chromaStride, target, packedStride,
                                  width, height) == 0;
    }
    return true;
}

}  // namespace dshow
