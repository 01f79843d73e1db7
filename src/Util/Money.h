// Money texts: amounts are held as integer hundredths (fen) and shown in whole units.
//
// Threads: any.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace money {

// "%d.%02d" of fen / 100 and fen % 100 when `force` is set or the hundredths are not 0, else "%d" of fen / 100.
// Negative amounts keep one minus sign ("-0.50").
std::string FormatFen(int64_t fen, bool force);

// The yuan value of `fen` with at most two decimals and no trailing zeros: 3750 "37.5", 1100 "11", 1205 "12.05",
// 13319334 "133193.34". For list amounts, where the cents matter but a trailing zero is noise.
std::string FormatYuan(int64_t fen);

// Fen of a typed yuan text: digits with at most one "." followed by at most two digits ("12" 1200, "12.5" 1250,
// "12.05" 1205, "12." 1200, ".5" 50, "" 0). Any other character, a second dot or a third decimal gives nullopt.
// A whole part too long for 64 bits saturates at INT64_MAX, so callers clamp instead of reading garbage.
std::optional<int64_t> YuanTextToFen(std::string_view text);

}  // namespace money
