// The hub server's frames: a round trip over a socket, and what a reader refuses.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "hub/Wire.h"

namespace {

using hub::wire::FrameReader;
using hub::wire::Kind;

// Tests the frame format from both ends over a local socket pair, writing into fds_[0] and reading
// from fds_[1]. The round trip uses the library's own encoder, whereas the refusal cases use
// frames put together by hand with U32, Body and Framed, since the encoder would not produce them.
// The stream keeps no message boundaries, so the reader has only the lengths inside the bytes to
// find where a frame ends.
class WireTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_)); }
    void TearDown() override {
        for (int fd : fds_) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    void CloseWriter() {
        ::close(fds_[0]);
        // Marks the descriptor as closed so that TearDown does not close the same number again,
        // which might by then belong to another file.
        fds_[0] = -1;
    }

    int fds_[2] = {-1, -1};
};

// Lowest byte first: 1000 is 0x3E8 and becomes E8 03 00 00.
std::string U32(uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    return out;
}

// A frame's bytes after its length: layer, kind, header, raw bytes.
std::string Body(const std::string& layer, uint8_t kind, const std::string& header, const std::string& bytes = {}) {
    return std::string(1, static_cast<char>(layer.size())) + layer + std::string(1, static_cast<char>(kind)) +
           U32(static_cast<uint32_t>(header.size())) + header + bytes;
}

// The length leaves out its own four bytes. Body("im", 10, "{}") is 1 + 2 + 1 + 4 + 2 = 10 bytes,
// so the frame says 10 and takes 14.
std::string Framed(const std::string& body) { return U32(static_cast<uint32_t>(body.size())) + body; }

TEST_F(WireTest, FramesTravelWholeWithTheirLayerKindHeaderAndBytes) {
    Json::Value header(Json::objectValue);
    header["seq"] = 7;
    header["room"] = "r\xc3\xa9";
    // The explicit size of 10 is needed because the text starts with a zero byte, at which the
    // plain constructor would stop.
    const std::string bytes("\0\x01\xffpayload", 10);
    const std::string head = hub::wire::EncodeHead("zego", Kind::kSendToRoom, header, bytes.size());
    ASSERT_FALSE(head.empty());
    ASSERT_TRUE(hub::wire::WriteFrame(fds_[0], head, bytes));
    ASSERT_TRUE(hub::wire::WriteFrame(
        fds_[0], hub::wire::EncodeHead("im", Kind::kKicked, Json::Value(Json::objectValue), 0), {}));
    CloseWriter();

    FrameReader reader(fds_[1]);
    hub::wire::Frame frame;
    ASSERT_EQ(FrameReader::Status::kFrame, reader.Next(frame, nullptr));
    EXPECT_EQ("zego", frame.layer);
    EXPECT_EQ(Kind::kSendToRoom, frame.kind);
    EXPECT_EQ(7u, hub::wire::IdOf(frame.header, "seq"));
    EXPECT_EQ("r\xc3\xa9", hub::wire::TextOf(frame.header, "room"));
    EXPECT_EQ(bytes, frame.bytes);
    ASSERT_EQ(FrameReader::Status::kFrame, reader.Next(frame, nullptr));
    EXPECT_EQ(Kind::kKicked, frame.kind);
    // The same Frame is reused, so this also checks that the first frame's bytes do not linger.
    EXPECT_TRUE(frame.bytes.empty());
    // An end of stream between frames is kClosed; one inside a frame is kBroken, as the cut-short
    // case below expects.
    EXPECT_EQ(FrameReader::Status::kClosed, reader.Next(frame, nullptr));
}

TEST_F(WireTest, EncodingRefusesLayersThatMayNotTravelAndFramesTooLarge) {
    const Json::Value header(Json::objectValue);
    for (const char* layer : {"", "IM", "a b", "../x", "abcdefghijklmnopqrstuvwxyz0123456"}) {
        EXPECT_TRUE(hub::wire::EncodeHead(layer, Kind::kHello, header, 0).empty()) << layer;
    }
    // The raw bytes alone reach the limit, so the layer, kind and header push the frame over it.
    EXPECT_TRUE(hub::wire::EncodeHead("im", Kind::kHello, header, hub::wire::kMaxFrameSize).empty());
    EXPECT_FALSE(hub::wire::EncodeHead("ytx_2-a", Kind::kHello, header, 1000).empty());
}

TEST_F(WireTest, ReaderRefusesWhatIsNoFrame) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // A well-formed body from which cases are cut: its first four bytes are the layer's length,
    // "im" and the kind.
    const std::string ok = Body("im", 10, "{}");
    const Case cases[] = {
        {"length beyond the largest frame", U32(hub::wire::kMaxFrameSize + 1)},
        {"a sign-in longer than its kind's limit", U32(hub::wire::kMaxControlFrameSize + 1) + ok.substr(0, 4)},
        {"length too small for any frame", U32(3) + "abc"},
        {"empty layer", Framed(Body("", 10, "{}"))},
        {"layer with capitals", Framed(Body("IM", 10, "{}"))},
        {"unknown kind", Framed(Body("im", 99, "{}"))},
        {"header that is no JSON", Framed(Body("im", 10, "{x"))},
        {"header that is no object", Framed(Body("im", 10, "[1]"))},
        {"header with a key twice", Framed(Body("im", 10, "{\"a\":1,\"a\":2}"))},
        {"header longer than the frame", Framed(ok.substr(0, 4) + U32(1000) + "{}")},
        {"frame cut short", U32(100) + ok},
    };
    for (const Case& c : cases) {
        int fds[2];
        ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
        // The hand-made bytes go in as the head with no raw bytes after them, so they reach the
        // reader unaltered.
        ASSERT_TRUE(hub::wire::WriteFrame(fds[0], c.bytes, {}));
        ::close(fds[0]);
        FrameReader reader(fds[1]);
        hub::wire::Frame frame;
        std::string error;
        EXPECT_EQ(FrameReader::Status::kBroken, reader.Next(frame, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        ::close(fds[1]);
    }
}

}  // namespace
