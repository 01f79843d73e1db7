// The beauty blend per byte and on vectors; the widest path the processor has is chosen once.
#include "beauty/BeautyBlend.h"

#include <algorithm>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace beauty {
namespace {

constexpr int kArgb = 4;

#if defined(__SSE2__)
// BlendByte on eight 16-bit lanes, with the same results. With d = smooth - original, both terms are |d| x factor
// divided toward zero with the sign of d: |d| x weight / 255 as (x + 1 + (x >> 8)) >> 8 (exact for x below 65535; x is
// at most 255 x 255) and |d| x sharpness / 8 as a shift.
__m128i Blend8(__m128i original, __m128i smooth, __m128i weight, __m128i sharpness) {
    const __m128i d = _mm_sub_epi16(smooth, original);
    const __m128i negative = _mm_srai_epi16(d, 15);
    auto withSignOfD = [&](__m128i magnitude) { return _mm_sub_epi16(_mm_xor_si128(magnitude, negative), negative); };
    const __m128i size = withSignOfD(d);  // |d|
    const __m128i product = _mm_mullo_epi16(size, weight);
    const __m128i blend =
        _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(product, _mm_set1_epi16(1)), _mm_srli_epi16(product, 8)), 8);
    const __m128i detail = _mm_srli_epi16(_mm_mullo_epi16(size, sharpness), 3);
    return _mm_sub_epi16(_mm_add_epi16(original, withSignOfD(blend)), withSignOfD(detail));
}

// Blend8 over 16 bytes at a time; answers how many bytes it did.
size_t BlendSse2(uint8_t* pixels, const uint8_t* blurred, size_t bytes, int weight, int sharpness) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i w = _mm_set1_epi16(static_cast<int16_t>(weight));
    const __m128i sh = _mm_set1_epi16(static_cast<int16_t>(sharpness));
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000u));
    size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i original = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        const __m128i smooth = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blurred + i));
        const __m128i lo = Blend8(_mm_unpacklo_epi8(original, zero), _mm_unpacklo_epi8(smooth, zero), w, sh);
        const __m128i hi = Blend8(_mm_unpackhi_epi8(original, zero), _mm_unpackhi_epi8(smooth, zero), w, sh);
        const __m128i blended = _mm_packus_epi16(lo, hi);  // clamps to 0..255 as BlendByte does
        const __m128i out = _mm_or_si128(_mm_and_si128(original, alpha), _mm_andnot_si128(alpha, blended));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), out);
    }
    return i;
}
#endif

#if defined(__x86_64__) && defined(__SSE2__)
#define VK_BEAUTY_AVX2 1
// A magnitude with the sign of the lanes of `negative` (all ones where negative).
__attribute__((target("avx2"))) inline __m256i WithSign(__m256i magnitude, __m256i negative) {
    return _mm256_sub_epi16(_mm256_xor_si256(magnitude, negative), negative);
}

// Blend8 on sixteen lanes.
__attribute__((target("avx2"))) inline __m256i Blend16(__m256i original, __m256i smooth, __m256i weight,
                                                       __m256i sharpness) {
    const __m256i d = _mm256_sub_epi16(smooth, original);
    const __m256i negative = _mm256_srai_epi16(d, 15);
    const __m256i size = WithSign(d, negative);  // |d|
    const __m256i product = _mm256_mullo_epi16(size, weight);
    const __m256i blend = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(product, _mm256_set1_epi16(1)), _mm256_srli_epi16(product, 8)), 8);
    const __m256i detail = _mm256_srli_epi16(_mm256_mullo_epi16(size, sharpness), 3);
    return _mm256_sub_epi16(_mm256_add_epi16(original, WithSign(blend, negative)), WithSign(detail, negative));
}

// Blend16 over 32 bytes at a time; answers how many bytes it did. The unpacking and packing both work within each
// 128-bit half, so the bytes come back in their order.
__attribute__((target("avx2"))) size_t BlendAvx2(uint8_t* pixels, const uint8_t* blurred, size_t bytes, int weight,
                                                 int sharpness) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i w = _mm256_set1_epi16(static_cast<int16_t>(weight));
    const __m256i sh = _mm256_set1_epi16(static_cast<int16_t>(sharpness));
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    size_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        const __m256i original = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i));
        const __m256i smooth = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blurred + i));
        const __m256i lo = Blend16(_mm256_unpacklo_epi8(original, zero), _mm256_unpacklo_epi8(smooth, zero), w, sh);
        const __m256i hi = Blend16(_mm256_unpackhi_epi8(original, zero), _mm256_unpackhi_epi8(smooth, zero), w, sh);
        const __m256i blended = _mm256_packus_epi16(lo, hi);
        const __m256i out = _mm256_or_si256(_mm256_and_si256(original, alpha), _mm256_andnot_si256(alpha, blended));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i), out);
    }
    return i;
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

uint8_t BlendByte(int original, int smooth, int weight, int sharpness) {
    const int blended = original + (smooth - original) * weight / 255;
    return static_cast<uint8_t>(std::clamp(blended + (original - smooth) * sharpness / 8, 0, 255));
}

void Blend(uint8_t* pixels, const uint8_t* blurred, size_t bytes, int weight, int sharpness) {
    size_t i = 0;
#if defined(VK_BEAUTY_AVX2)
    if (HasAvx2()) i = BlendAvx2(pixels, blurred, bytes, weight, sharpness);
#endif
#if defined(__SSE2__)
    i += BlendSse2(pixels + i, blurred + i, bytes - i, weight, sharpness);
#endif
    for (; i < bytes; ++i) {
        if (i % kArgb == 3) continue;  // alpha
        pixels[i] = BlendByte(pixels[i], blurred[i], weight, sharpness);
    }
}

}  // namespace beauty
