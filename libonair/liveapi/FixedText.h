// Copies into the fixed zero-terminated text fields of the records the live back-end clients hand out.
//
// Threads: pure function; any thread.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace liveapi {

// Copies `src` into a fixed zero-terminated field, cut to fit.
template <size_t N>
void CopyCut(char (&dst)[N], const std::string& src) {
    const size_t n = src.size() < N - 1 ? src.size() : N - 1;
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

}  // namespace liveapi
