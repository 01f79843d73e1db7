/*
 * Turns integer fen into yuan text and typed yuan text back into fen, in integer arithmetic alone,
 * so nothing is rounded. FormatYuan trims what FormatFen prints; YuanTextToFen goes the other way
 * and checks every character before it computes.
 */
#include "Util/Money.h"

#include <cinttypes>
#include <cstdio>
#include <limits>

namespace money {

std::string FormatFen(int64_t fen, bool force) {
    const bool negative = fen < 0;
    // Negating as unsigned also works for INT64_MIN, whose magnitude does not fit int64_t.
    const uint64_t abs = negative ? 0 - static_cast<uint64_t>(fen) : static_cast<uint64_t>(fen);
    char buf[48];
    if (force || abs % 100 != 0) {
        std::snprintf(buf, sizeof buf, "%s%" PRIu64 ".%02" PRIu64, negative ? "-" : "", abs / 100, abs % 100);
    } else {
        std::snprintf(buf, sizeof buf, "%s%" PRIu64, negative ? "-" : "", abs / 100);
    }
    return buf;
}

std::string FormatYuan(int64_t fen) {
    std::string text = FormatFen(fen, false);
    // Without the dot test "10" for 1000 fen would lose its zero.
    if (text.find('.') != std::string::npos && text.back() == '0') text.pop_back();
    return text;
}

std::optional<int64_t> YuanTextToFen(std::string_view text) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    const size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view decimals = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if (decimals.size() > 2) return std::nullopt;
    for (std::string_view part : {whole, decimals}) {
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;  // also a second dot
        }
    }
    int64_t fen = 0;
    for (char c : whole) {
        // The limit assumes the worst that can follow, a digit 9 and 99 fen, so neither the next
        // line nor the multiplication by 100 can overflow.
        if (fen > ((kMax - 99) / 100 - 9) / 10) return kMax;  // one more digit (and the cents) could overflow
        fen = fen * 10 + (c - '0');
    }
    fen *= 100;
    if (decimals.size() >= 1) fen += (decimals[0] - '0') * 10;
    if (decimals.size() == 2) fen += decimals[1] - '0';
    return fen;
}

}  // namespace money
