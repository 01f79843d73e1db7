// JPEG pictures through libjpeg-turbo: the declared size is checked after the header and before any scan line.
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "gdi/ImageCodec.h"
#include "gdi/ImageDecoders.h"

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace gdi {

namespace {

struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void OnJpegError(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void OnJpegMessage(j_common_ptr) {}  // warnings of damaged files stay off stderr

// What the decoding step fills; it lives in the caller's frame, so it keeps its value when the decoder jumps back.
struct JpegJob {
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::unique_ptr<Surface> surface;
    std::vector<uint8_t> cmykRow;  // one row of an Adobe CMYK picture, converted into the surface
};

// Adobe writes CMYK inverted: each channel is 255 - ink.
void CmykRowToBgra(const uint8_t* cmyk, uint8_t* bgra, int width) {
    for (int x = 0; x < width; ++x, cmyk += 4, bgra += 4) {
        const unsigned k = cmyk[3];
        bgra[0] = static_cast<uint8_t>(cmyk[2] * k / 255);
        bgra[1] = static_cast<uint8_t>(cmyk[1] * k / 255);
        bgra[2] = static_cast<uint8_t>(cmyk[0] * k / 255);
        bgra[3] = 255;
    }
}

// libjpeg leaves through longjmp on any error: no object with a destructor lives in this frame.
bool RunJpeg(JpegJob& job) {
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.output_message = OnJpegMessage;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, job.data, static_cast<unsigned long>(job.size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !ImageSizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    job.surface = Surface::Create(width, height);
    if (!job.surface || info.output_components != 4) {
        job.surface.reset();
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (cmyk) job.cmykRow.resize(static_cast<size_t>(width) * 4);
    uint8_t* pixels = job.surface->Data();
    const size_t stride = static_cast<size_t>(job.surface->Stride());
    while (info.output_scanline < info.output_height) {
        uint8_t* row = pixels + info.output_scanline * stride;
        JSAMPROW target = cmyk ? job.cmykRow.data() : row;
        if (jpeg_read_scanlines(&info, &target, 1) != 1) break;
        if (cmyk) CmykRowToBgra(job.cmykRow.data(), row, width);
    }
    const bool complete = info.output_scanline == info.output_height;
    if (complete) jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return complete;
}

}  // namespace

std::unique_ptr<Surface> DecodeJpeg(const uint8_t* data, size_t size) {
    JpegJob job;
    job.data = data;
    job.size = size;
    if (!RunJpeg(job) || !job.surface) return nullptr;
    job.surface->MarkDirty();  // opaque rows: nothing to premultiply
    return std::move(job.surface);
}

}  // namespace gdi
