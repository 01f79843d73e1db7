// The beauty filter's blend of a picture with its blur: each colour byte moves toward the blurred one by the blend
// weight, then the picture's detail (picture minus blur) is added back by the sharpness. One formula, written per
// byte and on vectors (SSE2, and AVX2 where the processor has it) with the same results.
//
// Threads: any thread; no state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace beauty {

// One colour byte: original + (smooth - original) x weight / 255, then + (original - smooth) x sharpness / 8, each
// quotient taken toward zero, the sum clamped to 0..255. Weight 0..255, sharpness 0..10.
uint8_t BlendByte(int original, int smooth, int weight, int sharpness);

// BlendByte over the colour bytes of `bytes` bytes of ARGB pixels (the alpha bytes left alone), in place.
void Blend(uint8_t* pixels, const uint8_t* blurred, size_t bytes, int weight, int sharpness);

}  // namespace beauty
