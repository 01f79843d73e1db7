#include "Util/Money.h"

#include <cinttypes>
#include <cstdio>

namespace money {

std::string FormatFen(int64_t fen, bool force) {
    const bool negative = fen < 0;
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
    if (text.find('.') != std::string::npos && text.back() == '0') text.pop_back();
    return text;
}

}  // namespace money
