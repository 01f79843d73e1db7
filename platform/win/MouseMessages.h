// Mouse message ids and the message parameter types, with the LPARAM packing of a mouse position: x in the low
// 16 bits and y in the high 16 bits, both signed.
//
// Threads: constants and pure functions; any thread.
#pragma once

#include <cstdint>

namespace win {

using UINT = unsigned int;
using WPARAM = uintptr_t;  // pointer-sized, as on 64-bit Windows
using LPARAM = intptr_t;
using LRESULT = intptr_t;

constexpr UINT kWmMouseMove = 0x0200;
constexpr UINT kWmLButtonDown = 0x0201;
constexpr UINT kWmLButtonUp = 0x0202;
constexpr UINT kWmLButtonDblClk = 0x0203;

inline int GetXLParam(LPARAM lp) { return static_cast<int16_t>(static_cast<uint16_t>(lp & 0xFFFF)); }
inline int GetYLParam(LPARAM lp) { return static_cast<int16_t>(static_cast<uint16_t>((lp >> 16) & 0xFFFF)); }
inline LPARAM MakeLParam(int x, int y) {
    return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                               static_cast<uint32_t>(static_cast<uint16_t>(x)));
}

}  // namespace win
