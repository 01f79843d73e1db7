// PNG pictures through libpng: its own size limits are set from the picture limit, so an oversized header fails
// before any row is read.
#include <png.h>

#include <cstring>
#include <vector>

#include "gdi/ImageCodec.h"
#include "gdi/ImageDecoders.h"

namespace gdi {

namespace {

// What the decoding step fills; it lives in the caller's frame, so it keeps its value when libpng jumps back.
struct PngJob {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    std::unique_ptr<Surface> surface;
    std::vector<png_bytep> rows;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (length > job->size - job->pos) png_error(png, "cut");
    std::memcpy(out, job->data + job->pos, length);
    job->pos += length;
}

void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}  // warnings of damaged files stay off stderr

// libpng leaves through longjmp on any error: no object with a destructor lives in this frame.
bool RunPng(PngJob& job) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_user_limits(png, static_cast<png_uint_32>(MaxImageWidth()), static_cast<png_uint_32>(MaxImageHeight()));
    png_set_read_fn(png, &job, ReadFromMemory);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!ImageSizeAllowed(width, height)) png_error(png, "too large");
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // no effect where an alpha channel exists
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) png_error(png, "layout");
    job.surface = Surface::Create(static_cast<int>(width), static_cast<int>(height));
    if (!job.surface) png_error(png, "no surface");
    job.rows.resize(height);
    const size_t stride = static_cast<size_t>(job.surface->Stride());
    for (png_uint_32 y = 0; y < height; ++y) job.rows[y] = job.surface->Data() + y * stride;
    png_read_image(png, job.rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

std::unique_ptr<Surface> DecodePng(const uint8_t* data, size_t size) {
    PngJob job;
    job.data = data;
    job.size = size;
    if (!RunPng(job) || !job.surface) return nullptr;
    job.surface->CopyFromStraightBgra(job.surface->Data(), job.surface->Stride());  // premultiplies in place
    return std::move(job.surface);
}

}  // namespace gdi
