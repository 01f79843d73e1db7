// User-data SEI messages of H.264 packets: length-prefixed and start-code units, escaped bytes, other units and
// broken ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/SeiReader.h"

namespace {

using playersdk::ReadUserDataSei;

const std::string kId = "0123456789abcdef";

// An SEI NAL unit (header 0x06) holding one user-data message with `payload`, escaped as H.264 requires.
std::string SeiUnit(const std::string& payload) {
    std::string rbsp;
    rbsp.push_back(5);  // user data unregistered
    // The size fits in one byte only while id and payload together stay under 255 bytes, because
    // 0xFF would announce a further size byte; "hello" gives 16 + 5 = 21.
    rbsp.push_back(static_cast<char>(kId.size() + payload.size()));
    rbsp += kId + payload;
    rbsp.push_back(static_cast<char>(0x80));
    std::string unit(1, '\x06');
    int zeros = 0;
    for (char c : rbsp) {
        // After two zero bytes, a byte of 0 to 3 could be read as part of a start code or as an
        // escape, so 0x03 goes in between: 61 00 00 01 62 becomes 61 00 00 03 01 62. The inserted
        // byte also ends the run of zeros.
        if (zeros >= 2 && static_cast<unsigned char>(c) <= 3) {
            unit.push_back('\x03');
            zeros = 0;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        unit.push_back(c);
    }
    return unit;
}

std::string LengthPrefixed(const std::vector<std::string>& units) {
    std::string out;
    for (const std::string& u : units) {
        const size_t n = u.size();
        // Four bytes, high byte first, so these packets are read with a length size of 4.
        out += std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                           static_cast<char>(n)};
        out += u;
    }
    return out;
}

std::vector<std::string> Payloads(const std::string& packet, int lengthSize) {
    std::vector<std::string> out;
    for (const auto& m : ReadUserDataSei(reinterpret_cast<const uint8_t*>(packet.data()), packet.size(), lengthSize)) {
        EXPECT_EQ(kId, m.id);
        out.push_back(m.payload);
    }
    return out;
}

TEST(SeiReaderTest, FindsUserDataInLengthPrefixedAndStartCodeUnits) {
    // The explicit length keeps the zero bytes; without it the string would end after "a".
    const std::string escaped("a\0\0\1b", 5);  // needs an emulation-prevention byte
    const std::string slice = "\x65\x88\x84";  // an IDR slice: not SEI
    EXPECT_EQ((std::vector<std::string>{"hello", escaped}),
              Payloads(LengthPrefixed({SeiUnit("hello"), slice, SeiUnit(escaped)}), 4));
    const std::string annexB = std::string("\0\0\0\1", 4) + SeiUnit("one") + std::string("\0\0\1", 3) + slice +
                               std::string("\0\0\1", 3) + SeiUnit("two");
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), Payloads(annexB, 0));
}

TEST(SeiReaderTest, BrokenUnitsYieldNothingForThemselves) {
    std::string cut = LengthPrefixed({SeiUnit("hello")});
    // The unit has 25 bytes and its prefix still says so, but only 17 of them are left.
    cut.resize(cut.size() - 8);
    EXPECT_TRUE(Payloads(cut, 4).empty());
    EXPECT_TRUE(Payloads(LengthPrefixed({std::string("\x06\x05\x30", 3)}), 4).empty());  // says 48 bytes, has none
    EXPECT_TRUE(Payloads("", 4).empty());
    EXPECT_TRUE(ReadUserDataSei(nullptr, 10, 4).empty());
}

TEST(SeiReaderTest, NalLengthSizeComesFromTheDecoderConfiguration) {
    // The low two bits of the fifth byte hold the length size minus one: 0xff gives 3 + 1 = 4.
    const uint8_t avcc[] = {1, 0x64, 0, 0x1f, 0xff, 0xe1, 0};
    EXPECT_EQ(4, playersdk::NalLengthSize(avcc, sizeof(avcc)));
    const uint8_t annexB[] = {0, 0, 0, 1, 0x67, 0, 0};
    // Data that opens with a start code gives 0, the value Payloads passes on for start-code
    // packets.
    EXPECT_EQ(0, playersdk::NalLengthSize(annexB, sizeof(annexB)));
    EXPECT_EQ(0, playersdk::NalLengthSize(nullptr, 0));
}

}  // namespace
