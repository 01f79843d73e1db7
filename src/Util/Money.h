// Money texts: amounts are held as integer hundredths (fen) and shown in whole units.
//
// Threads: any.
#pragma once

#include <cstdint>
#include <string>

namespace money {

// "%d.%02d" of fen / 100 and fen % 100 when `force` is set or the hundredths are not 0, else "%d" of fen / 100.
// Negative amounts keep one minus sign ("-0.50").
std::string FormatFen(int64_t fen, bool force);

}  // namespace money
