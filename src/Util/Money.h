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

// A reward total in yuan from fen, as short as it reads: no decimals for whole yuan, no trailing zero ("37.5" for
// 3750, "12.05" for 1205, "10" for 1000). Exact for every amount, unlike a float's six significant digits.
std::string FormatYuan(int64_t fen);

// Fen of a typed yuan text: digits with at most one "." followed by at most two digits ("12" 1200, "12.5" 1250,
// "12.05" 1205, "12." 1200, ".5" 50, "" 0). Any other character, a second dot or a third decimal gives nullopt.
// A whole part too long for 64 bits saturates at INT64_MAX, so callers clamp instead of reading garbage.
std::optional<int64_t> YuanTextToFen(std::string_view text);

}  // namespace money
