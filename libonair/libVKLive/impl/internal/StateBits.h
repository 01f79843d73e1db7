// The room engine's records write their state words in logs as eight digits 0 or 1, most significant bit first.
//
// Threads: any thread.
#pragma once

#include <cstdint>
#include <string>

namespace VKLIVE_INTER {

// The low eight bits of `state` as "00000110".
inline std::string StateBits(unsigned state) {
    std::string text(8, '0');
    for (int bit = 0; bit < 8; ++bit) {
        if ((state >> bit) & 1u) text[7 - bit] = '1';
    }
    return text;
}

}  // namespace VKLIVE_INTER
