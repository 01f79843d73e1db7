// The bytes of FLV tags and of the "onMetaData" script tag.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libonair/LogCapture.h"
#include "module/obs-outputs/FlvMux.h"

using flv_mux::MetadataTag;
using flv_mux::MuxPacket;
using flv_mux::TrackMetadata;

namespace {

// Takes ints so that hex values and characters such as 'F' can share one list without narrowing
// errors; each value is cut to its low eight bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

// The timebase is 1/den, so the times are milliseconds with den 1000 and frame numbers with den
// 25. The packet only points at the caller's array, which must outlive it.
encoder_packet Packet(obs_encoder_type type, uint8_t* data, size_t size, int64_t pts, int64_t dts, int32_t den) {
    encoder_packet packet{};
    packet.type = type;
    packet.data = data;
    packet.size = size;
    packet.pts = pts;
    packet.dts = dts;
    packet.timebase_num = 1;
    packet.timebase_den = den;
    return packet;
}

uint32_t U24(const std::vector<uint8_t>& b, size_t at) { return (b[at] << 16) | (b[at + 1] << 8) | b[at + 2]; }
// The cast matters: a first byte of 0x80 or more shifted left by 24 as an int would reach the sign
// bit.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return (static_cast<uint32_t>(b[at]) << 24) | U24(b, at + 1); }

// Searches for the name together with its two-byte big-endian length, as AMF writes a property
// name. "width" is looked up as 00 05 and the five letters, so the same letters inside a longer
// name do not match.
bool HasName(const std::vector<uint8_t>& tag, const std::string& name) {
    std::string with_length;
    with_length.push_back(static_cast<char>(name.size() >> 8));
    with_length.push_back(static_cast<char>(name.size()));
    with_length += name;
    return std::string(tag.begin(), tag.end()).find(with_length) != std::string::npos;
}

}  // namespace

// The 27 bytes are 11 of tag header, 2 of audio header (AF 01), 10 of data and 4 of trailing size.
// The data size 0x0C is 2 + 10, the time 0x0003E8 is 1000 ms, and the trailing 0x17 is 23, the tag
// without its last four bytes.
TEST(FlvMuxTest, AudioPacketGivesTheTwentySevenByteTag) {
    uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<uint8_t> tag = MuxPacket(Packet(OBS_ENCODER_AUDIO, data, 10, 1000, 1000, 1000), false);
    std::vector<uint8_t> expected =
        Bytes({0x08, 0x00, 0x00, 0x0C, 0x00, 0x03, 0xE8, 0x00, 0x00, 0x00, 0x00, 0xAF, 0x01});
    expected.insert(expected.end(), data, data + 10);
    const std::vector<uint8_t> tail = Bytes({0x00, 0x00, 0x00, 0x17});
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(tag, expected);
}

// A tag holds the low 24 bits of its time in bytes 4 to 6 and the next bits in byte 7. Only seven
// of those are kept: 0x80123456 gives 0x123456 and an extension of 0x00, while 0x12345678 gives
// 0x345678 and 0x12.
TEST(FlvMuxTest, TagTimesOf2To31MsKeepTheTopBitOfTheExtensionClear) {
    uint8_t data[4] = {};
    struct Case {
        int64_t dtsMs;
        uint32_t low24;
        uint8_t extension;
    };
    const Case cases[] = {
        {0x7FFFFFFF, 0xFFFFFF, 0x7F},
        {0x80000000LL, 0x000000, 0x00},
        {0x80123456LL, 0x123456, 0x00},
        {0x12345678, 0x345678, 0x12},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> tag = MuxPacket(Packet(OBS_ENCODER_AUDIO, data, 4, c.dtsMs, c.dtsMs, 1000), false);
        EXPECT_EQ(U24(tag, 4), c.low24) << c.dtsMs;
        EXPECT_EQ(tag[7], c.extension) << c.dtsMs;
    }
}

// At 25 fps a frame lasts 40 ms, so dts 10 becomes 400 ms and the gap of two frames between pts
// and dts becomes 80 ms. The data size 11 is the 5-byte video header plus 6 bytes of data, and the
// trailing size 22 adds the 11-byte tag header.
TEST(FlvMuxTest, VideoTagCarriesKeyFrameFlagAndTheCompositionOffsetOfTwoFrames) {
    uint8_t data[6] = {0, 0, 0, 2, 0x65, 0x88};
    encoder_packet packet = Packet(OBS_ENCODER_VIDEO, data, 6, 12, 10, 25);  // pts two frames after dts at 25 fps
    packet.keyframe = true;
    const std::vector<uint8_t> tag = MuxPacket(packet, false);
    ASSERT_EQ(tag.size(), 11u + 5 + 6 + 4);
    EXPECT_EQ(tag[0], 9);
    EXPECT_EQ(U24(tag, 1), 11u);   // data size
    EXPECT_EQ(U24(tag, 4), 400u);  // 10 frames at 25 fps
    // The high half is the frame type, 1 for a key frame and 2 for an inter frame; the low half,
    // 7, is the AVC codec.
    EXPECT_EQ(tag[11], 0x17);
    EXPECT_EQ(tag[12], 1);
    EXPECT_EQ(U24(tag, 13), 80u);  // two frames: 80 ms
    EXPECT_EQ(U32(tag, tag.size() - 4), 22u);

    packet.keyframe = false;
    // The same packet muxed as a header differs in byte 12, where 0 marks a sequence header and 1
    // marks coded frames.
    const std::vector<uint8_t> header = MuxPacket(packet, true);
    EXPECT_EQ(header[11], 0x27);
    EXPECT_EQ(header[12], 0) << "a sequence header";
}

// The audio packet has no data pointer, while the video packet has one with size 0, so a valid
// pointer alone does not make a packet count as filled. The log line depends on the packet's type.
TEST(FlvMuxTest, EmptyPacketsAreLoggedAndGiveNoBytes) {
    onair_test::LogCapture log;
    uint8_t data[1] = {};
    EXPECT_TRUE(MuxPacket(Packet(OBS_ENCODER_AUDIO, nullptr, 0, 0, 0, 1000), false).empty());
    EXPECT_TRUE(MuxPacket(Packet(OBS_ENCODER_VIDEO, data, 0, 0, 0, 1000), false).empty());
    EXPECT_TRUE(log.Contains("----flv audio data err"));
    EXPECT_TRUE(log.Contains("----flv video data err"));
}

TEST(FlvMuxTest, MetadataOfTrackZeroCountsFourteenAndCarriesEveryValue) {
    TrackMetadata meta;
    meta.hasVideo = true;
    meta.width = 64;
    meta.height = 48;
    meta.videoDataRate = 512;
    meta.frameRate = 10;
    meta.encrypt = true;
    meta.hasAudio = true;
    meta.audioDataRate = 64;
    meta.audioSampleRate = 48000;
    meta.audioChannels = 2;
    const std::vector<uint8_t> tag = MetadataTag(0, meta, false);
    EXPECT_EQ(tag[0], 18);
    // The data size leaves out 15 bytes: the 11-byte tag header and the 4-byte trailing size.
    EXPECT_EQ(U24(tag, 1), tag.size() - 15);
    EXPECT_EQ(std::string(tag.begin() + 14, tag.begin() + 24), "onMetaData");
    // Byte 11 is the string marker, 12 and 13 the length of "onMetaData" and 14 to 23 its letters.
    // The array marker 8 follows at 24 and the four-byte entry count at 25.
    EXPECT_EQ(tag[24], 8);
    EXPECT_EQ(U32(tag, 25), 14u);
    for (const char* name : {"duration", "fileSize", "width", "height", "videocodecid", "videodatarate", "framerate",
                             "isEncrypt", "audiocodecid", "audiodatarate", "audiosamplerate", "audiosamplesize",
                             "audiochannels", "stereo", "encoder"}) {
        EXPECT_TRUE(HasName(tag, name)) << name;
    }
    const std::string text(tag.begin(), tag.end());
    const size_t encrypt = text.find("isEncrypt");
    ASSERT_NE(encrypt, std::string::npos);
    // The name is nine characters long, so its type marker lies nine bytes on and the value right
    // after that.
    EXPECT_EQ(text[encrypt + 9], 1) << "boolean marker";
    EXPECT_EQ(text[encrypt + 10], 1) << "the output's flag";
    EXPECT_NE(text.find("obs-output module (libobs version )"), std::string::npos);
    // 00 00 09 closes the AMF array; it sits directly before the four-byte trailing size.
    EXPECT_EQ(Bytes({0, 0, 9}), std::vector<uint8_t>(tag.end() - 7, tag.end() - 4));
    EXPECT_EQ(U32(tag, tag.size() - 4), tag.size() - 4);
}

// The tag of track 1 leaves out isEncrypt as well as the picture size, and its entry count is 9 in
// place of the 14 of track 0.
TEST(FlvMuxTest, MetadataOfOtherTracksCountsNineWithoutVideoValues) {
    TrackMetadata meta;
    meta.hasAudio = true;
    meta.audioChannels = 1;
    const std::vector<uint8_t> tag = MetadataTag(1, meta, false);
    EXPECT_EQ(U32(tag, 25), 9u);
    EXPECT_FALSE(HasName(tag, "width"));
    EXPECT_FALSE(HasName(tag, "isEncrypt"));
    EXPECT_TRUE(HasName(tag, "audiochannels"));
}

// The 13 extra bytes are the nine-byte FLV header, whose flags value 5 announces audio and video,
// and a zero previous-tag size. In the tag itself the first entry starts at byte 29, after the
// array count, which puts it at 13 + 29 = 42 in a file.
TEST(FlvMuxTest, FileHeaderComesOnlyWhenAskedAndFileInfoLiesAtByte42) {
    const std::vector<uint8_t> plain = MetadataTag(0, TrackMetadata{}, false);
    const std::vector<uint8_t> file = MetadataTag(0, TrackMetadata{}, true);
    EXPECT_EQ(plain[0], 18);
    ASSERT_EQ(file.size(), plain.size() + 13);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 13),
              Bytes({'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0}));
    // FileInfo with zeros must match the placeholders byte for byte. AMF numbers have a fixed
    // width, so the real values can later be written over them without moving what follows.
    const std::vector<uint8_t> zeros = flv_mux::FileInfo(0, 0);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + flv_mux::kFileInfoOffset,
                                   file.begin() + flv_mux::kFileInfoOffset + static_cast<long>(zeros.size())),
              zeros)
        << "the placeholders a finished file overwrites";
}
