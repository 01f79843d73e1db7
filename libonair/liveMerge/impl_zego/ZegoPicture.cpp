// The still picture of a media-file stream: decoding through Debian's stb_image and the I420 conversion.
#include "liveMerge/impl_zego/ZegoPicture.h"

#include <stb_image.h>

#include <memory>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VKLiveMergeInter {
namespace {

int RoundUp4(int value) { return (value + 3) / 4 * 4; }

// The formulas for one pixel's luma, and for the chroma of the 2 x 2 block whose top-left pixel is `top` (`bottom` the
// pixel below it).
uint8_t LumaOf(const uint8_t* p) {
    return static_cast<uint8_t>(((66 * p[2] + 129 * p[1] + 25 * p[0] + 128) >> 8) + 16);
}

void ChromaOf(const uint8_t* top, const uint8_t* bottom, uint8_t* u, uint8_t* v) {
    const int b = (top[0] + top[4] + bottom[0] + bottom[4] + 2) / 4;
    const int g = (top[1] + top[5] + bottom[1] + bottom[5] + 2) / 4;
    const int r = (top[2] + top[6] + bottom[2] + bottom[6] + 2) / 4;
    *u = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
    *v = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

#if defined(__SSE2__)
// The same formulas on 16-bit lanes, eight pixels (or blocks) at a time, with the same results: every luma sum stays
// within 16 bits unsigned (at most 220 x 255 + 128) and every chroma sum within 16 bits signed (at most 112 x 255 +
// 128 either way), and the shifts are the formulas' own.

// The blue, green and red of eight pixels.
struct Channels8 {
    __m128i b;
    __m128i g;
    __m128i r;
};

Channels8 Split8(const uint8_t* p) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i byte = _mm_set1_epi32(0xff);
    auto channel = [&](int shift) {
        return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, shift), byte),
                               _mm_and_si128(_mm_srli_epi32(hi, shift), byte));
    };
    return Channels8{channel(0), channel(8), channel(16)};
}

__m128i Luma8(const Channels8& c) {
    __m128i sum = _mm_mullo_epi16(c.r, _mm_set1_epi16(66));
    sum = _mm_add_epi16(sum, _mm_mullo_epi16(c.g, _mm_set1_epi16(129)));
    sum = _mm_add_epi16(sum, _mm_mullo_epi16(c.b, _mm_set1_epi16(25)));
    sum = _mm_add_epi16(sum, _mm_set1_epi16(128));
    return _mm_add_epi16(_mm_srli_epi16(sum, 8), _mm_set1_epi16(16));
}

// One channel's rounded average over eight 2 x 2 blocks: sixteen columns of a top and a bottom row, in two halves.
__m128i Average8(__m128i top0, __m128i bottom0, __m128i top1, __m128i bottom1) {
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i first = _mm_madd_epi16(_mm_add_epi16(top0, bottom0), ones);
    const __m128i second = _mm_madd_epi16(_mm_add_epi16(top1, bottom1), ones);
    return _mm_srli_epi16(_mm_add_epi16(_mm_packs_epi32(first, second), _mm_set1_epi16(2)), 2);
}

__m128i Chroma8(__m128i r, __m128i g, __m128i b, int16_t cr, int16_t cg, int16_t cb) {
    __m128i sum = _mm_mullo_epi16(r, _mm_set1_epi16(cr));
    sum = _mm_add_epi16(sum, _mm_mullo_epi16(g, _mm_set1_epi16(cg)));
    sum = _mm_add_epi16(sum, _mm_mullo_epi16(b, _mm_set1_epi16(cb)));
    sum = _mm_add_epi16(sum, _mm_set1_epi16(128));
    return _mm_add_epi16(_mm_srai_epi16(sum, 8), _mm_set1_epi16(128));
}

// Sixteen pixels of two rows: their luma, and the chroma of their eight blocks. Answers the pixels done.
int RowPair16(const uint8_t* top, const uint8_t* bottom, int width, uint8_t* yTop, uint8_t* yBottom, uint8_t* u,
              uint8_t* v) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const Channels8 t0 = Split8(top + x * 4);
        const Channels8 t1 = Split8(top + x * 4 + 32);
        const Channels8 b0 = Split8(bottom + x * 4);
        const Channels8 b1 = Split8(bottom + x * 4 + 32);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(yTop + x), _mm_packus_epi16(Luma8(t0), Luma8(t1)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(yBottom + x), _mm_packus_epi16(Luma8(b0), Luma8(b1)));
        const __m128i r = Average8(t0.r, b0.r, t1.r, b1.r);
        const __m128i g = Average8(t0.g, b0.g, t1.g, b1.g);
        const __m128i b = Average8(t0.b, b0.b, t1.b, b1.b);
        const __m128i uv = _mm_packus_epi16(Chroma8(r, g, b, -38, -74, 112), Chroma8(r, g, b, 112, -94, -18));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x / 2), uv);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x / 2), _mm_srli_si128(uv, 8));
    }
    return x;
}
#endif

#if defined(__x86_64__)
// The same steps on 256-bit lanes, thirty-two pixels of two rows at a time, where the processor has AVX2. The packs
// work within each 128-bit half, so the results are put back in pixel order before they are stored.
struct Channels16 {
    __m256i b;
    __m256i g;
    __m256i r;
};

__attribute__((target("avx2"))) Channels16 Split16(const uint8_t* p) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i byte = _mm256_set1_epi32(0xff);
    auto channel = [&](int shift) __attribute__((target("avx2"))) {
        return _mm256_packs_epi32(_mm256_and_si256(_mm256_srli_epi32(lo, shift), byte),
                                  _mm256_and_si256(_mm256_srli_epi32(hi, shift), byte));
    };
    return Channels16{channel(0), channel(8), channel(16)};
}

__attribute__((target("avx2"))) __m256i Luma16(const Channels16& c) {
    __m256i sum = _mm256_mullo_epi16(c.r, _mm256_set1_epi16(66));
    sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(c.g, _mm256_set1_epi16(129)));
    sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(c.b, _mm256_set1_epi16(25)));
    sum = _mm256_add_epi16(sum, _mm256_set1_epi16(128));
    return _mm256_add_epi16(_mm256_srli_epi16(sum, 8), _mm256_set1_epi16(16));
}

__attribute__((target("avx2"))) __m256i Average16(__m256i top0, __m256i bottom0, __m256i top1, __m256i bottom1) {
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i first = _mm256_madd_epi16(_mm256_add_epi16(top0, bottom0), ones);
    const __m256i second = _mm256_madd_epi16(_mm256_add_epi16(top1, bottom1), ones);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_packs_epi32(first, second), _mm256_set1_epi16(2)), 2);
}

__attribute__((target("avx2"))) __m256i Chroma16(__m256i r, __m256i g, __m256i b, int16_t cr, int16_t cg, int16_t cb) {
    __m256i sum = _mm256_mullo_epi16(r, _mm256_set1_epi16(cr));
    sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(g, _mm256_set1_epi16(cg)));
    sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(b, _mm256_set1_epi16(cb)));
    sum = _mm256_add_epi16(sum, _mm256_set1_epi16(128));
    return _mm256_add_epi16(_mm256_srai_epi16(sum, 8), _mm256_set1_epi16(128));
}

// Thirty-two luma bytes packed from two Luma16 results: groups of four pixels come out as 0 2 4 6 | 1 3 5 7.
__attribute__((target("avx2"))) __m256i InPixelOrder(__m256i packed) {
    return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

__attribute__((target("avx2"))) int RowPair32(const uint8_t* top, const uint8_t* bottom, int width, uint8_t* yTop,
                                              uint8_t* yBottom, uint8_t* u, uint8_t* v) {
    // The chroma bytes come out as pairs of blocks (0 1)(4 5)(8 9)(12 13) | (2 3)(6 7)(10 11)(14 15) for U then V: the
    // 64-bit halves are brought together, then the pairs interleaved.
    const __m256i pairs = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10,
                                           11, 4, 5, 12, 13, 6, 7, 14, 15);
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const Channels16 t0 = Split16(top + x * 4);
        const Channels16 t1 = Split16(top + x * 4 + 64);
        const Channels16 b0 = Split16(bottom + x * 4);
        const Channels16 b1 = Split16(bottom + x * 4 + 64);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(yTop + x),
                            InPixelOrder(_mm256_packus_epi16(Luma16(t0), Luma16(t1))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(yBottom + x),
                            InPixelOrder(_mm256_packus_epi16(Luma16(b0), Luma16(b1))));
        const __m256i r = Average16(t0.r, b0.r, t1.r, b1.r);
        const __m256i g = Average16(t0.g, b0.g, t1.g, b1.g);
        const __m256i b = Average16(t0.b, b0.b, t1.b, b1.b);
        const __m256i uv = _mm256_packus_epi16(Chroma16(r, g, b, -38, -74, 112), Chroma16(r, g, b, 112, -94, -18));
        const __m256i ordered = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(uv, _MM_SHUFFLE(3, 1, 2, 0)), pairs);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u + x / 2), _mm256_castsi256_si128(ordered));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x / 2), _mm256_extracti128_si256(ordered, 1));
    }
    return x;
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

bool LoadBgraPicture(const std::string& path, BgraPicture* out) {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load(path.c_str(), &width, &height, &channels, 0),
                                                     stbi_image_free);
    if (!pixels || width <= 0 || height <= 0 || channels < 1 || channels > 4) {
        return false;
    }
    BgraPicture picture;
    picture.width = RoundUp4(width);
    picture.height = RoundUp4(height);
    picture.data.assign(static_cast<size_t>(picture.width) * picture.height * 4, 0);
    for (size_t i = 3; i < picture.data.size(); i += 4) {
        picture.data[i] = 255;
    }
    for (int y = 0; y < height; ++y) {
        const stbi_uc* src = pixels.get() + static_cast<size_t>(y) * width * channels;
        uint8_t* dst = picture.data.data() + static_cast<size_t>(y) * picture.width * 4;
        for (int x = 0; x < width; ++x, src += channels, dst += 4) {
            const bool colour = channels >= 3;
            dst[0] = colour ? src[2] : src[0];
            dst[1] = colour ? src[1] : src[0];
            dst[2] = src[0];
        }
    }
    *out = std::move(picture);
    return true;
}

void BgraToI420(const uint8_t* bgra, int width, int height, uint8_t* i420) {
    uint8_t* yPlane = i420;
    uint8_t* uPlane = yPlane + static_cast<size_t>(width) * height;
    uint8_t* vPlane = uPlane + static_cast<size_t>(width / 2) * (height / 2);
    const size_t stride = static_cast<size_t>(width) * 4;
    const int chromaWidth = width / 2;
    // Two rows at a time: their luma and the chroma of their blocks from one read of the pixels.
    int y = 0;
    for (; y + 2 <= height; y += 2) {
        const uint8_t* top = bgra + y * stride;
        const uint8_t* bottom = top + stride;
        uint8_t* yTop = yPlane + static_cast<size_t>(y) * width;
        uint8_t* yBottom = yTop + width;
        uint8_t* u = uPlane + static_cast<size_t>(y / 2) * chromaWidth;
        uint8_t* v = vPlane + static_cast<size_t>(y / 2) * chromaWidth;
        int x = 0;
#if defined(__x86_64__)
        if (HasAvx2()) x = RowPair32(top, bottom, width, yTop, yBottom, u, v);
#endif
#if defined(__SSE2__)
        x += RowPair16(top + x * 4, bottom + x * 4, width - x, yTop + x, yBottom + x, u + x / 2, v + x / 2);
#endif
        for (int block = x / 2; block < chromaWidth; ++block)
            ChromaOf(top + block * 8, bottom + block * 8, u + block, v + block);
        for (; x < width; ++x) {
            yTop[x] = LumaOf(top + x * 4);
            yBottom[x] = LumaOf(bottom + x * 4);
        }
    }
    if (y < height) {
        const uint8_t* row = bgra + y * stride;
        uint8_t* out = yPlane + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) out[x] = LumaOf(row + x * 4);
    }
}

}  // namespace VKLiveMergeInter
