// Money texts from integer hundredths.
#include <gtest/gtest.h>

#include "Util/Money.h"

TEST(Money, FormatFenTable) {
    // Without force, the decimals go only when both are zero: 1200 gives "12" but 1250 keeps
    // "12.50". For -50 the whole part is 0 and carries no sign, so the minus must be added
    // separately. INT64_MIN has no positive counterpart in int64_t, so simply negating it would
    // overflow.
    struct Case {
        int64_t fen;
        bool force;
        const char* text;
    } cases[] = {
        {1250, true, "12.50"}, {1250, false, "12.50"},
        {1200, false, "12"},   {1200, true, "12.00"},
        {5, false, "0.05"},    {0, false, "0"},
        {0, true, "0.00"},     {-50, false, "-0.50"},
        {-1200, false, "-12"}, {INT64_MIN, true, "-92233720368547758.08"},
    };
    for (const Case& c : cases) EXPECT_EQ(money::FormatFen(c.fen, c.force), c.text) << c.fen << " " << c.force;
}

TEST(Money, FormatYuanTable) {
    // Unlike FormatFen, this drops each trailing zero after the point: 1250 gives "12.5", while
    // 1205 keeps "12.05" and 1000 stays "10".
    struct Case {
        int64_t fen;
        const char* text;
    } cases[] = {
        {3 * 1250, "37.5"},
        {1000, "10"},
        {1205, "12.05"},
        {1250, "12.5"},
        {0, "0"},
        {-50, "-0.5"},
        {123456789, "1234567.89"},
        {10, "0.1"},
        {2 * 550, "11"},
        {666LL * 19999, "133193.34"},
        {5, "0.05"},
    };
    for (const Case& c : cases) EXPECT_EQ(money::FormatYuan(c.fen), c.text) << c.fen;
}

TEST(Money, YuanTextToFenReadsTypedAmounts) {
    // One decimal counts as tenths, so "12.5" is 1250. A missing side of the point is 0, and so
    // are "" and ".". A third decimal, a second point, a sign, a space or a letter gives no value,
    // whereas an amount too large is held at INT64_MAX.
    struct Case {
        const char* text;
        std::optional<int64_t> fen;
    } cases[] = {
        {"12", 1200},
        {"12.5", 1250},
        {"12.05", 1205},
        {"12.", 1200},
        {".5", 50},
        {"0.5", 50},
        {"", 0},
        {".", 0},
        {"200", 20000},
        {"1.234", std::nullopt},
        {"1a", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1..", std::nullopt},
        {"-1", std::nullopt},
        {" 1", std::nullopt},
        {"1234567890123456789012345", INT64_MAX},
        {"92233720368547758.07", INT64_MAX},
        {"922337203685477.99", 92233720368547799},
    };
    for (const Case& c : cases) EXPECT_EQ(money::YuanTextToFen(c.text), c.fen) << c.text;
}
