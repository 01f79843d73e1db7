// The RTMP output handler's pieces that need no libobs: the push URL split, the SEI unit, encoder texts and the sent
// rate.
#include <gtest/gtest.h>

#include <numeric>

#include "livemanager/push/PushOutputKinds.h"
#include "livemanager/push/RtmpStream.h"
#include "livemanager/push/SimpleOutput.h"

using livemanager::RtmpStream;
using livemanager::SimpleOutput;

// The part before the last slash is the server and the rest is the key. A query stays with the
// key, and a trailing slash gives an empty key that is still accepted. Without a slash the split
// fails and both outputs stay empty.
TEST(RtmpHandlerTest, PushUrlSplitsAtTheLastSlash) {
    struct Case {
        const char* url;
        bool ok;
        const char* server;
        const char* key;
    };
    const Case cases[] = {
        {"rtmp://127.0.0.1:1935/live/room-7?sign=abc", true, "rtmp://127.0.0.1:1935/live", "room-7?sign=abc"},
        {"rtmp://host/app/", true, "rtmp://host/app", ""},
        {"rtmp:", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string server;
        std::string key;
        EXPECT_EQ(RtmpStream::SplitUrl(c.url, &server, &key), c.ok) << c.url;
        EXPECT_EQ(server, c.server) << c.url;
        EXPECT_EQ(key, c.key) << c.url;
    }
}

// Checks the unit's layout from front to back, then the escaping of zero runs, then the smallest
// units and their padding.
TEST(RtmpHandlerTest, SeiUnitCarriesIdentifierPayloadAndSizeBytes) {
    std::vector<uint8_t> id(16);
    std::iota(id.begin(), id.end(), 0xA0);
    // 16 + 239 = 255, which is written as the size bytes 255 and 0. This is the case where the
    // size first takes two bytes.
    std::vector<uint8_t> data(239, 0x42);
    const std::vector<uint8_t> unit = SimpleOutput::SeiUnit(id.data(), data.data(), data.size());
    // A four-byte start code, NAL type 6 (SEI), payload type 5 (unregistered user data) and the
    // two size bytes.
    const std::vector<uint8_t> head{0, 0, 0, 1, 6, 5, 255, 0};
    // Stops the test here if the unit is short, since the iterator ranges below would run past its
    // end.
    ASSERT_GE(unit.size(), head.size() + 16 + 239 + 1);
    EXPECT_EQ(std::vector<uint8_t>(unit.begin(), unit.begin() + 8), head);
    EXPECT_EQ(std::vector<uint8_t>(unit.begin() + 8, unit.begin() + 24), id);
    EXPECT_EQ(std::vector<uint8_t>(unit.begin() + 24, unit.begin() + 24 + 239), data);
    // The stop bit that closes the unit, directly after the data at index 263.
    EXPECT_EQ(unit[24 + 239], 0x80);
    EXPECT_EQ(unit.size() % 2, 0u);
    // 8 + 16 + 239 + 1 = 264 is already even, so no padding byte follows.
    EXPECT_EQ(unit.size(), 264u);

    // Zero runs are escaped: no start code can appear inside the unit.
    const std::vector<uint8_t> zeros{0, 0, 1, 0, 0, 0, 0, 3, 0, 0, 4};
    const std::vector<uint8_t> escaped = SimpleOutput::SeiUnit(id.data(), zeros.data(), zeros.size());
    // A 3 goes in wherever two zeros are followed by a byte of 3 or less, and the count of zeros
    // then starts again. So 0 0 1 becomes 0 0 3 1, four zeros and a 3 become 0 0 3 0 0 3 3, and 0
    // 0 4 stays as it is.
    const std::vector<uint8_t> wantTail{0, 0, 3, 1, 0, 0, 3, 0, 0, 3, 3, 0, 0, 4, 0x80};
    ASSERT_GE(escaped.size(), 23 + wantTail.size());  // one size byte: the identifier at 7, the data at 23
    EXPECT_EQ(std::vector<uint8_t>(escaped.begin() + 23, escaped.begin() + 23 + wantTail.size()), wantTail);
    // Starts at 4 to pass over the unit's own start code, which has to stay unescaped.
    for (size_t i = 4; i + 2 < escaped.size(); ++i)
        EXPECT_FALSE(escaped[i] == 0 && escaped[i + 1] == 0 && escaped[i + 2] < 3) << "a start code inside, at " << i;
    // An identifier of zeros shows that escaping covers the identifier too. The size byte still
    // reads 16, because it counts the bytes before escaping.
    std::vector<uint8_t> zeroId(16, 0);
    const std::vector<uint8_t> idZeros = SimpleOutput::SeiUnit(zeroId.data(), nullptr, 0);
    EXPECT_EQ(std::vector<uint8_t>(idZeros.begin() + 4, idZeros.begin() + 12),
              (std::vector<uint8_t>{6, 5, 16, 0, 0, 3, 0, 0}))
        << "the size byte, then the escaped identifier";

    const std::vector<uint8_t> none = SimpleOutput::SeiUnit(id.data(), nullptr, 0);
    EXPECT_EQ(none[6], 16) << "payload size is the identifier alone";
    // 4 start code bytes, 3 header bytes, 16 of identifier and the stop byte make 24, with no
    // padding.
    EXPECT_EQ(none.size(), 24u);
    EXPECT_EQ(none.back(), 0x80);
    const uint8_t one = 7;
    const std::vector<uint8_t> odd = SimpleOutput::SeiUnit(id.data(), &one, 1);
    EXPECT_EQ(odd.size(), 26u) << "25 bytes, padded to even";
    // The stop byte keeps its place right after the data, and the padding zero comes behind it.
    EXPECT_EQ(odd[24], 0x80);
    EXPECT_EQ(odd.back(), 0);
}

// Shorter texts pass unchanged, longer ones keep their first fifteen characters, and null gives an
// empty string.
TEST(RtmpHandlerTest, EncoderTextsAreCutToFifteenCharacters) {
    EXPECT_EQ(SimpleOutput::EncoderText("veryfast"), "veryfast");
    EXPECT_EQ(SimpleOutput::EncoderText("abcdefghijklmnopqrst"), "abcdefghijklmno");
    EXPECT_EQ(SimpleOutput::EncoderText(nullptr), "");
}

// sample() takes the total bytes sent and a time in nanoseconds, and answers in kilobits per
// second.
TEST(RtmpHandlerTest, SentRateKeepsItsLastFigureUntilNewBytesCome) {
    SimpleOutput::SentRate rate;
    rate.reset(0);
    EXPECT_EQ(rate.sample(0, 1'000'000'000), 0) << "nothing sent yet";
    // 125,000 bytes are 1,000,000 bits, over the one second since reset(0). The sample without
    // bytes just before did not move the starting time, or the span here would be zero.
    EXPECT_DOUBLE_EQ(rate.sample(125'000, 1'000'000'000), 1000.0);
    EXPECT_DOUBLE_EQ(rate.sample(125'000, 2'000'000'000), 1000.0) << "no new bytes: the last figure";
    rate.reset(2'000'000'000);  // a reconnect: the count starts again
    // reset() restarts the byte count and the clock but keeps the last figure, so the rate does
    // not fall to zero during a reconnect.
    EXPECT_DOUBLE_EQ(rate.sample(0, 3'000'000'000), 1000.0);
    // 250,000 bytes over the second since the reset at 2 s: 2,000,000 bits, or 2000 kbit/s.
    EXPECT_DOUBLE_EQ(rate.sample(250'000, 3'000'000'000), 2000.0);
}

// Bit 1 stands for video and bit 2 for audio, so 3 asks for both. With neither set there is no
// kind, and the answer is null.
TEST(RtmpHandlerTest, OutputKindPerMediaFlagSet) {
    EXPECT_STREQ(livemanager::PushOutputKinds::KindFor(3), "rtmp_output_av");
    EXPECT_STREQ(livemanager::PushOutputKinds::KindFor(1), "rtmp_output_v");
    EXPECT_STREQ(livemanager::PushOutputKinds::KindFor(2), "rtmp_output_a");
    EXPECT_EQ(livemanager::PushOutputKinds::KindFor(0), nullptr);
}

// Nothing was started, so each getter has to answer a fixed value: -1 for the encode times, 0 or
// false for the rest. stop() and sendUserData() must also return quietly, even with null pointers.
TEST(RtmpHandlerTest, ForwardersAnswerTheirNamedValuesWithoutAHandler) {
    RtmpStream stream;
    EXPECT_FALSE(stream.streamingActive());
    EXPECT_EQ(stream.audioEncodeMs(), -1);
    EXPECT_EQ(stream.videoEncodeMs(), -1);
    EXPECT_EQ(stream.bitrate(), 0);
    EXPECT_EQ(stream.droppedPercent(), 0);
    EXPECT_EQ(stream.videoSentCount(), 0u);
    EXPECT_EQ(stream.videoSentFps(), 0);
    stream.stop();
    stream.sendUserData(nullptr, nullptr, 0);
}
