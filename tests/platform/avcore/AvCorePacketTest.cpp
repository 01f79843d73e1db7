// The core library hub's payloads: each kind survives the round trip, and anything else is no packet.
#include <gtest/gtest.h>

#include <string>

#include "avcore/AvCorePacket.h"

namespace {

using avcore::AvCorePacket;

// Builds packets by hand, encodes them and decodes the result, with no state shared between the
// tests. One test compares the fields of a video packet and a live message after the trip. The
// other damages a single valid encoding in several ways and expects Decode to give no value for
// each.
TEST(AvCorePacketTest, EveryKindSurvivesTheRoundTrip) {
    AvCorePacket video;
    video.kind = AvCorePacket::Kind::kVideo;
    video.stream = 77;
    video.values[0] = 4;
    video.values[1] = 2;
    video.values[3] = -5;
    // The explicit length is needed because the first byte is NUL: built from the literal alone,
    // the string would be empty. The octal escapes run from 0 to 11, twelve bytes.
    video.data = std::string("\0\1\2\3\4\5\6\7\10\11\12\13", 12);
    AvCorePacket message;
    message.kind = AvCorePacket::Kind::kLiveMessage;
    message.streams = {1, 2, 0xFFFFFFFF};
    message.id = std::string(16, '\xAB');
    message.data = "question";
    for (const AvCorePacket& packet : {video, message}) {
        auto back = AvCorePacket::Decode(packet.Encode());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(packet.kind, back->kind);
        EXPECT_EQ(packet.stream, back->stream);
        EXPECT_EQ(packet.streams, back->streams);
        EXPECT_EQ(packet.values[3], back->values[3]);
        EXPECT_EQ(packet.id, back->id);
        EXPECT_EQ(packet.data, back->data);
    }
}

TEST(AvCorePacketTest, BrokenOrForeignPayloadsAreNoPackets) {
    AvCorePacket message;
    message.kind = AvCorePacket::Kind::kLiveMessage;
    message.streams = {1};
    message.id = std::string(16, 'x');
    message.data = "hello";
    const std::string good = message.Encode();
    AvCorePacket shortId = message;
    shortId.id = "short";
    // Cutting one byte and adding one show that the length must match exactly. "AVC1Z" replaces
    // the first five bytes, so only the fifth one can differ from a valid payload.
    const std::string cases[] = {
        "",
        "AVC1",
        "{\"not\":\"ours\"}",
        good.substr(0, good.size() - 1),
        good + "x",
        "AVC1Z" + good.substr(5),
        shortId.Encode(),
    };
    for (const std::string& payload : cases) {
        EXPECT_FALSE(AvCorePacket::Decode(payload).has_value()) << payload.size();
    }
    // Shows that the refusals come from the damage and not from the message they were made from.
    EXPECT_TRUE(AvCorePacket::Decode(good).has_value());
}

}  // namespace
