// The slice scrambling rule and its settings.
#include <gtest/gtest.h>

#include <vector>

#include "common/KeyValueStore.h"
#include "module/obs-x264/SliceScrambler.h"

using onair_modules::SliceScrambler;

namespace {

// A unit with a start code of `start` bytes, header byte `header` and `length` bytes after the start code.
std::vector<uint8_t> Unit(size_t start, uint8_t header, size_t length) {
    // Zeros with a final 1 form the start code: 00 00 01 for 3 bytes, 00 00 00 01 for 4. The size
    // must be at least 1, because back() needs an element.
    std::vector<uint8_t> unit(start, 0);
    unit.back() = 1;
    unit.push_back(header);
    // The header counts as the first of the `length` bytes, so the loop starts at 1 and the unit
    // has start + length bytes in all.
    for (size_t i = 1; i < length; ++i) unit.push_back(static_cast<uint8_t>(i * 7 + 3));
    return unit;
}

class SliceScramblerTest : public ::testing::Test {
protected:
    // The settings store is shared by the whole process; clearing it keeps one test's rule values
    // out of the next.
    void TearDown() override { VKLIVE_COMMON::Settings().Clear(); }
};

TEST_F(SliceScramblerTest, SlicesChangeOneByteAtTheLengthsPlace) {
    // The low five bits of the header give the unit type: 5 for 0x65, 1 for 0x41 and 0x01, all
    // slices. Length 32 is the shortest that still changes; the next test shows 31 staying.
    const struct {
        size_t start;
        uint8_t header;
        size_t length;
    } cases[] = {{4, 0x65, 40}, {3, 0x41, 37}, {4, 0x01, 32}};
    for (const auto& c : cases) {
        std::vector<uint8_t> unit = Unit(c.start, c.header, c.length);
        const std::vector<uint8_t> before = unit;
        ASSERT_TRUE(SliceScrambler().ScrambleUnit(unit.data(), unit.size()));
        // For a 4-byte start code and length 40 this is 4 + 2 + 40 % 16 = 14; for length 32 the
        // remainder is 0 and it is 6. The place is always behind the mixing byte at start + 1, so
        // that byte keeps its value and applying the rule again restores the original.
        const size_t changed = c.start + 2 + c.length % 16;
        for (size_t i = 0; i < unit.size(); ++i) {
            if (i == changed) {
                EXPECT_EQ(unit[i], static_cast<uint8_t>(~(before[i] ^ before[c.start + 1])));
            } else {
                EXPECT_EQ(unit[i], before[i]) << i;
            }
        }
    }
}

TEST_F(SliceScramblerTest, ParameterSetsSeiAndShortUnitsStay) {
    // These are types 7, 8, 6 and 9. They are 64 bytes long, so it is the type and not the length
    // that keeps them unchanged.
    for (uint8_t header : {0x67, 0x68, 0x06, 0x09}) {
        std::vector<uint8_t> unit = Unit(4, header, 64);
        const std::vector<uint8_t> before = unit;
        EXPECT_FALSE(SliceScrambler().ScrambleUnit(unit.data(), unit.size()));
        EXPECT_EQ(unit, before);
    }
    std::vector<uint8_t> shortSlice = Unit(4, 0x65, 31);
    EXPECT_FALSE(SliceScrambler().ScrambleUnit(shortSlice.data(), shortSlice.size()));
}

TEST_F(SliceScramblerTest, TheRulesValuesAreSettings) {
    // The values replace 32, 16 and 1, and are stored before the scrambler is constructed. A
    // 10-byte unit would be too short under the default minimum. Mix offset 9 is the last byte of
    // the unit, counted from its header.
    VKLIVE_COMMON::Settings().SetInt("vksdk.x264ScrambleMinUnit", 8);
    VKLIVE_COMMON::Settings().SetInt("vksdk.x264ScrambleStep", 4);
    VKLIVE_COMMON::Settings().SetInt("vksdk.x264ScrambleMixOffset", 9);
    std::vector<uint8_t> unit = Unit(3, 0x65, 10);  // 10 mod 4 = 2: the byte 4 after the header
    const std::vector<uint8_t> before = unit;
    ASSERT_TRUE(SliceScrambler().ScrambleUnit(unit.data(), unit.size()));
    EXPECT_EQ(unit[3 + 4], static_cast<uint8_t>(~(before[3 + 4] ^ before[3 + 9])));
}

}  // namespace
