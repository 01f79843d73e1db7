// The loopback hub server: a receiver that does not read loses only its oldest video frames and stalls no one, what
// is no frame ends only its own connection, and a layer's service hears its processes' calls and their parting.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>

#include "FakeParty.h"
#include "HubTestParts.h"
#include "hub/ClientRouter.h"
#include "hub/HubLink.h"
#include "hub/IHubService.h"
#include "hub/IServiceConnection.h"
#include "hub/Wire.h"

namespace {

using hub::Result;
using hub::wire::Kind;
using hub_test::FakeParty;
using hub_test::TakeAtLeast;
using hub_test::WaitFor;
using Lines = std::vector<std::string>;

// Drives an in-process hub server over loopback TCP from two sides. RawClient builds wire frames
// itself, which lets a test stop reading, send malformed bytes or send kinds that are no request;
// Member goes through a real HubLink and ClientRouter. Both speak for the same layer, so they meet
// in room "r". What one connection causes at another arrives in its own time, so the tests wait
// for it with TakeAtLeast or WaitFor before they compare.
constexpr char kLayer[] = "test";
constexpr int kStuckPid = 424242;  // the number the stuck receiver gives itself, to find it in the log

// A process that speaks the wire itself, and may stop reading.
class RawClient {
public:
    explicit RawClient(int port, int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Set before connect, because TCP settles its window scaling in the handshake. A small
        // buffer makes the server's sends back up sooner; 0 keeps the system's default.
        if (receiveBuffer > 0) {
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0;
    }
    ~RawClient() { ::close(fd_); }

    bool Connected() const { return connected_; }
    // The caller supplies the whole frame, length fields included, in place of the head that
    // EncodeHead builds for Send.
    bool SendRaw(const std::string& bytes) { return hub::wire::WriteFrame(fd_, bytes, {}); }
    bool Send(Kind kind, Json::Value header, const std::string& bytes = {}) {
        // The header is a copy, so the caller's value stays unstamped. Numbers start at 1 per
        // client, which lets a test match an answer to its request.
        header[hub::wire::kSeq] = static_cast<Json::UInt64>(++seq_);
        return hub::wire::WriteFrame(fd_, hub::wire::EncodeHead(kLayer, kind, header, bytes.size()), bytes);
    }
    // The next frame, or nothing when the connection ended.
    std::optional<hub::wire::Frame> Next() {
        hub::wire::Frame frame;
        hub::wire::FrameReader reader(fd_);
        // Any status but a complete frame gives nothing, so a caller cannot tell a closed
        // connection from an unreadable frame.
        if (reader.Next(frame, nullptr) != hub::wire::FrameReader::Status::kFrame) {
            return std::nullopt;
        }
        return frame;
    }
    bool Hello(int pid) {
        Json::Value h(Json::objectValue);
        h[hub::wire::kPid] = pid;
        // True means only that some frame came back. Reading it here keeps it from being taken for
        // the answer to a later request.
        return Send(Kind::kHello, h) && Next();
    }
    // Signs in as party 1 and joins the room, reading both answers.
    bool SignInAndJoin(const std::string& identifier, const std::string& room) {
        Json::Value h(Json::objectValue);
        h[hub::wire::kParty] = 1;
        h[hub::wire::kIdentifier] = identifier;
        Json::Value j(Json::objectValue);
        j[hub::wire::kParty] = 1;
        j[hub::wire::kRoom] = room;
        // Each request goes out only after the previous answer was read, so the sign-in is settled
        // before the join that depends on it. The results inside the answers are not looked at.
        return Send(Kind::kSignIn, h) && Next() && Send(Kind::kJoin, j) && Next();
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    uint64_t seq_ = 0;
};

struct Member {
    Member(const std::string& address, const std::string& identifier) : link(address), router(link, kLayer) {
        // EXPECT, since gtest's ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(Result::kOk, router.SignIn(party, identifier));
        EXPECT_EQ(Result::kOk, router.Join(party, "r"));
    }
    ~Member() { router.Detach(party); }

    // The order of these three matters: the router is built on the link, so it must be made after
    // it and destroyed before it. The party is destroyed first of all, hence the Detach in the
    // destructor.
    hub::HubLink link;
    hub::ClientRouter router;
    FakeParty party;
};

TEST(HubServerServerTest, AReceiverThatDoesNotReadLosesItsOldestFramesOnlyAndStallsNoOne) {
    constexpr size_t kQueueBytes = 512 << 10;
    hub_test::TestHubServer server(kQueueBytes);
    ASSERT_TRUE(server.Start());
    RawClient stuck(server.Server().Port(), 4096);
    ASSERT_TRUE(stuck.Connected());
    ASSERT_TRUE(stuck.Hello(kStuckPid));
    ASSERT_TRUE(stuck.SignInAndJoin("stuck", "r"));
    Member sender(server.Address(), "sender");
    Member healthy(server.Address(), "healthy");

    // Far more frames than the stuck receiver's socket and queue hold; a message after every tenth.
    constexpr int kFrames = 80;
    // 80 frames of 256 KiB make 20 MiB against a frame queue of 512 KiB. Messages follow frames 9,
    // 19 and so on up to 79, so message 7 is the last thing sent and frame 79 comes right before
    // it.
    constexpr int kMessages = kFrames / 10;
    const std::string frame(256 << 10, 'f');
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_EQ(Result::kOk, sender.router.SendDroppableToRoom(sender.party, "r", std::to_string(i) + ":" + frame));
        if (i % 10 == 9) {
            ASSERT_EQ(Result::kOk, sender.router.SendToRoom(sender.party, "r", "message " + std::to_string(i / 10)));
        }
    }
    // The healthy receiver keeps receiving: every message in order, and the last frame.
    Lines got;
    ASSERT_TRUE(WaitFor([&] {
        for (std::string& line : healthy.party.Take()) {
            // Cuts the payload's filler: "msg r|sender|12:fff..." becomes "msg r|sender|12". A
            // message line has no colon, so find gives npos and the line stays whole.
            got.push_back(line.substr(0, line.find(':')));
        }
        return !got.empty() && got.back() == "msg r|sender|message " + std::to_string(kMessages - 1);
    }));
    Lines messages;
    std::copy_if(got.begin(), got.end(), std::back_inserter(messages),
                 [](const std::string& line) { return line.find("message") != std::string::npos; });
    ASSERT_EQ(static_cast<size_t>(kMessages), messages.size());
    // The wait ended on the last message, so the line before it must be frame 79. The eight
    // messages asserted above guarantee that this index exists.
    EXPECT_EQ("msg r|sender|" + std::to_string(kFrames - 1), got[got.size() - 2]);
    // The counter and the log line show that the queue really overflowed; without that, the
    // reading below would prove nothing about dropping.
    EXPECT_GT(server.Server().DroppedFrames(), 0u);
    EXPECT_NE(std::string::npos, server.Log().find("(pid " + std::to_string(kStuckPid) + ") does not keep up"))
        << server.Log();

    // The stuck receiver, reading at last, gets every message in order and a tail of the frames, oldest dropped.
    int taken = 0;
    int lastFrame = -1;
    int frames = 0;
    while (taken < kMessages) {
        std::optional<hub::wire::Frame> next = stuck.Next();
        // Must stop the test: with the connection gone no message could arrive, and the loop would
        // never end.
        ASSERT_TRUE(next.has_value());
        // The two members joined after this client, so room events stand in its stream as well.
        if (next->kind != Kind::kMessage) {
            continue;
        }
        if (hub::wire::BoolOf(next->header, hub::wire::kDrop)) {
            const int index = std::stoi(next->bytes.substr(0, next->bytes.find(':')));
            // Gaps are allowed, but a repeated or reordered frame fails.
            EXPECT_GT(index, lastFrame);
            lastFrame = index;
            ++frames;
        } else {
            EXPECT_EQ("message " + std::to_string(taken), next->bytes);
            ++taken;
        }
    }
    EXPECT_LT(frames, kFrames);
    // Together with the count this shows which end was dropped: fewer than 80 frames came, yet the
    // newest is among them.
    EXPECT_EQ(kFrames - 1, lastFrame);
}

TEST(HubServerServerTest, WhatIsNoFrameEndsOnlyItsOwnConnection) {
    hub_test::TestHubServer server;
    ASSERT_TRUE(server.Start());
    Member a(server.Address(), "a");
    {
        RawClient garbage(server.Server().Port());
        ASSERT_TRUE(garbage.SignInAndJoin("g", "r"));
        // Takes the notice of g's join, so that the comparison below sees the parting alone.
        TakeAtLeast(a.party, 1);
        // A frame of a layer named in capitals.
        ASSERT_TRUE(garbage.SendRaw(std::string("\x0a\x00\x00\x00\x02IM\x0a\x02\x00\x00\x00{}", 14)));
        EXPECT_FALSE(garbage.Next().has_value());  // the server closed it
    }
    EXPECT_EQ((Lines{"left r|g|1"}), TakeAtLeast(a.party, 1));
    EXPECT_NE(std::string::npos, server.Log().find("bad layer name"));
    // The other connection still works after the bad one was closed.
    EXPECT_EQ(Result::kOk, a.router.SendToRoom(a.party, "r", "still here"));
}

TEST(HubServerServerTest, RequestsWithoutAPartyOrOfNoRequestKindAreAnsweredWithAnError) {
    hub_test::TestHubServer server;
    ASSERT_TRUE(server.Start());
    RawClient raw(server.Server().Port());
    Json::Value noParty(Json::objectValue);
    noParty[hub::wire::kRoom] = "r";
    // This is the client's first request, so the answer has to carry sequence number 1.
    ASSERT_TRUE(raw.Send(Kind::kJoin, noParty));
    std::optional<hub::wire::Frame> answer = raw.Next();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(Kind::kReply, answer->kind);
    EXPECT_EQ(1u, hub::wire::IdOf(answer->header, hub::wire::kSeq));
    EXPECT_EQ(static_cast<int>(Result::kNotSignedIn), hub::wire::IntOf(answer->header, hub::wire::kResult));
    EXPECT_FALSE(hub::wire::TextOf(answer->header, hub::wire::kError).empty());

    // A notice kind sent as a request. It gets an error but does not cost the connection, which
    // carries the next request too.
    ASSERT_TRUE(raw.Send(Kind::kKicked, Json::Value(Json::objectValue)));
    answer = raw.Next();
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(hub::wire::TextOf(answer->header, hub::wire::kError).empty());

    ASSERT_TRUE(raw.Send(Kind::kServiceCall, Json::Value(Json::objectValue)));
    answer = raw.Next();
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(hub::wire::TextOf(answer->header, hub::wire::kError).empty());  // the layer has no service
}

// A service that answers who its caller is signed in as, pushes to it on request and notes partings.
class ProbeService : public hub::IHubService {
public:
    Json::Value Call(hub::IServiceConnection& from, const Json::Value& header, const std::string& bytes) override {
        Json::Value reply(Json::objectValue);
        reply["signedIn"] = from.SignedInAs(hub::wire::TextOf(header, "as"));
        // Pushed before the reply is returned, so the caller receives the push ahead of its
        // answer. The test below relies on that order.
        from.Push(header, bytes, false);
        return reply;
    }
    void Closed(hub::IServiceConnection& from) override {
        // Partings are noted while the test polls ClosedCount from its own thread.
        std::lock_guard<std::mutex> lock(mutex_);
        closed_.insert(from.Id());
    }
    void Reset() override {}
    size_t ClosedCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return closed_.size();
    }

private:
    std::mutex mutex_;
    std::set<uint64_t> closed_;
};

TEST(HubServerServerTest, AServiceHearsItsProcessesAndKnowsOnlyTheirOwnSignIns) {
    hub_test::TestHubServer server;
    // Borrowed: the factory hands ownership to the server, so the pointer holds only while the
    // server keeps the service.
    ProbeService* probe = nullptr;
    server.Server().AddService(kLayer, [&](hub::IRouter&) {
        auto made = std::make_unique<ProbeService>();
        probe = made.get();
        return made;
    });
    ASSERT_TRUE(server.Start());
    Member alice(server.Address(), "alice");
    auto bob = std::make_unique<Member>(server.Address(), "bob");
    std::mutex mutex;
    Lines pushed;
    bob->link.SetHandler(kLayer, Kind::kServicePush, [&](const hub::wire::Frame& frame) {
        std::lock_guard<std::mutex> lock(mutex);
        pushed.push_back(hub::wire::TextOf(frame.header, "as") + " " + frame.bytes);
    });

    auto ask = [&](hub::HubLink& link, const std::string& as) {
        Json::Value header(Json::objectValue);
        header["as"] = as;
        const std::optional<hub::HubLink::Answer> answer = link.Call(kLayer, Kind::kServiceCall, header, "bytes");
        // A call without an answer also reads as false. The pushes compared below show that bob's
        // question about alice did reach the service.
        return answer && hub::wire::BoolOf(answer->header, "signedIn");
    };
    EXPECT_TRUE(ask(bob->link, "bob"));
    EXPECT_FALSE(ask(bob->link, "alice"));  // another process's account
    EXPECT_TRUE(ask(alice.link, "alice"));
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Alice's own question was pushed to her link, where this handler is not set, so only
        // bob's two calls appear.
        EXPECT_EQ((Lines{"bob bytes", "alice bytes"}), pushed);  // each push had reached bob before its answer
    }
    // The handler refers to mutex and pushed, which are declared after bob and so are destroyed
    // before his link.
    bob->link.RemoveHandler(kLayer, Kind::kServicePush);
    bob->link.Close();
    // Alice's link is still open, so exactly one parting is due.
    EXPECT_TRUE(WaitFor([&] { return probe->ClosedCount() == 1; }));
}

}  // namespace
