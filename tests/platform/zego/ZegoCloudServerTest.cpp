// The Zego cloud at a hub server run in the test's own process: one process publishes only under its own parties'
// user ids, another process sees and plays its streams, and a process that goes takes its streams with it.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "hub/ClientRouter.h"
#include "hub/HubLink.h"
#include "hub/IServiceConnection.h"
#include "hub/LocalRouter.h"
#include "hub/Party.h"
#include "support/HubServer.h"
#include "support/PollUntil.h"
#include "zego/CloudService.h"
#include "zego/CloudWire.h"
#include "zego/RemoteCloud.h"
#include "zego/StreamSink.h"
#include "zego/TestPattern.h"
#include "zego/ZegoCloud.h"
#include "zego/ZegoCodes.h"

namespace {

using zego::CloudStream;

// A party of one process: signs in on the router and plays from the cloud, keeping what reached it.
class Member : public hub::Party, public zego::StreamSink {
public:
    // Swaps the recorded lines for an empty vector under the lock, so each line is handed out once
    // and a caller that polls has to gather the batches itself.
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(seen_, {});
    }
    // Payloads that don't parse as a stream update are ignored. Only the first stream of an update
    // is recorded, and at(0) throws if the list is empty.
    void OnMessage(const hub::Message& message) override {
        if (std::optional<zego::StreamUpdate> update = zego::ZegoCloud::ParseStreamUpdate(message.payload)) {
            Add("update " + std::to_string(update->type) + " " + update->streams.at(0).streamId + "@" +
                update->streams.at(0).userId);
        }
    }
    void OnRoomEvent(const hub::RoomEvent&) override {}
    void OnKicked() override {}
    // The index is read back out of the picture, so a line such as "frame cam 2" proves which
    // frame arrived and not merely that one did.
    void OnStreamFrame(const std::string& streamId, const std::shared_ptr<const zego::I420Frame>& frame) override {
        Add("frame " + streamId + " " + std::to_string(zego::TestPattern::IndexOf(*frame)));
    }
    // Four bytes come ahead of the text and are cut off here: side information sent as "quiz" is
    // recorded as "side cam quiz". A payload shorter than four bytes would make substr throw.
    void OnStreamSideInfo(const std::string& streamId, const std::string& bytes) override {
        Add("side " + streamId + " " + bytes.substr(4));
    }
    void OnStreamSound(const std::string& streamId, const sound::Packet& packet) override {
        Add("sound " + streamId + " " + std::to_string(packet.seq) + " " + std::to_string(packet.captureMs) + " " +
            packet.opus);
    }

private:
    void Add(std::string line) {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(std::move(line));
    }

    std::mutex mutex_;
    std::vector<std::string> seen_;
};

// One process at the server: its link, its router and its cloud of the layer, and one member.
struct Process {
    // The router and the cloud share this one link and use the same layer name that the fixture
    // registers its service under; with another name they would not address that service.
    explicit Process(const std::string& address)
        : link(address), router(link, zego::cloudwire::kLayer), cloud(link, zego::cloudwire::kLayer) {}
    // The member is declared last and so is destroyed first. The cloud and the router have to let
    // go of it here, while it still exists.
    ~Process() {
        cloud.Reset();
        router.Detach(member);
    }

    // Has to stay ahead of the router and the cloud: members are built in declaration order, and
    // both take the link in their constructors.
    hub::HubLink link;
    hub::ClientRouter router;
    zego::RemoteCloud cloud;
    Member member;
};

// Takes what reaches the member until it holds `count` lines (real time, bounded).
std::vector<std::string> TakeAtLeast(Member& member, size_t count) {
    std::vector<std::string> lines;
    // The poll's result is dropped on purpose of the return value: after a timeout the caller gets
    // fewer lines than asked for, and one batch can also bring more, so callers check the size
    // themselves.
    vktest::PollUntil(
        [&] {
            for (std::string& line : member.Take()) {
                lines.push_back(std::move(line));
            }
            return lines.size() >= count;
        },
        10'000);
    return lines;
}

class ZegoCloudServerTest : public ::testing::Test {
protected:
    // The service is registered before the server starts. If the start fails, the fatal assertion
    // in SetUp keeps the test body from running.
    void SetUp() override {
        vktest::HubServer::Options options;
        options.log = [](const std::string&) {};
        server_ = std::make_unique<vktest::HubServer>(options);
        server_->AddService(zego::cloudwire::kLayer,
                            [](hub::IRouter& router) { return std::make_unique<zego::CloudService>(router); });
        ASSERT_TRUE(server_->Start());
    }

    // Belongs to the fixture, which gtest builds anew for each test, so no streams carry over.
    // Processes local to a test body are destroyed before it.
    std::unique_ptr<vktest::HubServer> server_;
};

TEST_F(ZegoCloudServerTest, AProcessPublishesOnlyUnderTheUserIdOfOneOfItsParties) {
    Process anchor(server_->Address());
    const CloudStream cam{"cam", "room1", "alice", "Alice", ""};
    // Nobody has signed in yet, so the process has no user id to publish under.
    EXPECT_EQ(zego::kErrNotLoggedIn, anchor.cloud.Publish(anchor.member, cam));
    ASSERT_EQ(hub::Result::kOk, anchor.router.SignIn(anchor.member, "bob"));
    // Being signed in isn't enough: the stream names alice while the only sign-in is bob's, and
    // the code is the same as with no sign-in.
    EXPECT_EQ(zego::kErrNotLoggedIn, anchor.cloud.Publish(anchor.member, cam));
    ASSERT_EQ(hub::Result::kOk, anchor.router.SignIn(anchor.member, "alice"));
    EXPECT_EQ(zego::kOk, anchor.cloud.Publish(anchor.member, cam));
    // Stops the test before the next line dereferences an empty optional.
    ASSERT_TRUE(anchor.cloud.Find("cam").has_value());
    EXPECT_EQ("alice", anchor.cloud.Find("cam")->userId);
}

TEST_F(ZegoCloudServerTest, AnotherProcessPlaysTheStreamAndTheStreamEndsWithItsProcess) {
    Process anchor(server_->Address());
    auto viewer = std::make_unique<Process>(server_->Address());
    ASSERT_EQ(hub::Result::kOk, anchor.router.SignIn(anchor.member, "alice"));
    ASSERT_EQ(hub::Result::kOk, anchor.router.Join(anchor.member, "room1"));
    ASSERT_EQ(hub::Result::kOk, viewer->router.SignIn(viewer->member, "bob"));
    // The viewer is in the room before anything is published, which is why the expected list
    // further down starts with the stream update.
    ASSERT_EQ(hub::Result::kOk, viewer->router.Join(viewer->member, "room1"));
    // Playing doesn't wait for a stream to appear: before the publish the same call is refused,
    // and after it the call succeeds.
    EXPECT_EQ(zego::kErrStreamNotFound, viewer->cloud.Play(viewer->member, "room1", "cam"));

    ASSERT_EQ(zego::kOk, anchor.cloud.Publish(anchor.member, {"cam", "room1", "alice", "Alice", ""}));
    ASSERT_EQ(1u, viewer->cloud.StreamsIn("room1").size());
    EXPECT_EQ(zego::kOk, viewer->cloud.Play(viewer->member, "room1", "cam"));
    for (uint64_t i = 0; i < 3; ++i) {
        ASSERT_EQ(zego::kOk, anchor.cloud.SendFrame(anchor.member, "cam", zego::TestPattern::Make(32, 16, i)));
    }
    ASSERT_EQ(zego::kOk, anchor.cloud.SendSound(anchor.member, "cam", {7, 123456, "opus"}));
    // A refused packet must leave no trace at the viewer; a line for sequence 8 would break the
    // exact comparison below.
    EXPECT_EQ(zego::kErrInvalidParam, anchor.cloud.SendSound(anchor.member, "cam", {8, 123476, ""}));
    ASSERT_EQ(zego::kOk, anchor.cloud.SendSideInfo(anchor.member, "cam", 1004, "quiz"));
    // Playing a stream gives no right to send into it. The index 9 differs from the frames 0 to 2
    // sent above, so a leaked frame would be recognizable.
    EXPECT_EQ(zego::kErrNotPublishing,
              viewer->cloud.SendFrame(viewer->member, "cam", zego::TestPattern::Make(32, 16, 9)));
    // Six lines are one update, three frames, one sound and one side information. The comparison
    // also fixes their order across the different kinds.
    const std::vector<std::string> seen = TakeAtLeast(viewer->member, 6);
    ASSERT_EQ(6u, seen.size());
    EXPECT_EQ((std::vector<std::string>{"update 2001 cam@alice", "frame cam 0", "frame cam 1", "frame cam 2",
                                        "sound cam 7 123456 opus", "side cam quiz"}),
              seen);

    // The viewer's process goes: its plays end. The anchor's process goes: its stream ends for the room.
    viewer->link.Close();
    anchor.link.Close();
    // A fresh process asks the server, so the answer can't come from state kept by the two closed
    // ones. It is polled because the removal may finish after Close returns.
    Process late(server_->Address());
    EXPECT_TRUE(vktest::PollUntil([&] { return late.cloud.StreamsIn("room1").empty(); }, 10'000));
}

// One process's connection as the cloud's service sees it: signed in as anyone, keeping what is pushed to it.
class RecordingConnection : public hub::IServiceConnection {
public:
    struct Pushed {
        Json::Value header;
        std::string bytes;
        bool droppable = false;
    };
    // The publisher and the player in the test below share this one connection and are told apart
    // by their sink numbers alone.
    uint64_t Id() const override { return 1; }
    // Records without a lock, and the test reads the list right after its calls without waiting,
    // so it relies on pushes being made before Call returns.
    void Push(const Json::Value& header, std::string bytes, bool droppable) override {
        pushed.push_back({header, std::move(bytes), droppable});
    }
    // Lets the publish as alice pass the user id check without a sign-in.
    bool SignedInAs(const std::string&) const override { return true; }
    std::vector<Pushed> pushed;
};

TEST(ZegoCloudServiceTest, SoundReachesPlayersAsDroppablePushesOfOneWholeFrameEachAndSideInformationNever) {
    hub::LocalRouter router;
    zego::CloudService service(router);
    RecordingConnection process;
    // The header is taken by value, so setting the operation changes a copy and the same frame
    // header can be used for several calls.
    auto call = [&](const char* op, Json::Value header, const std::string& bytes = {}) {
        header[zego::cloudwire::kOp] = op;
        return service.Call(process, header, bytes);
    };
    Json::Value publish;
    publish[zego::cloudwire::kSink] = 1;
    publish[zego::cloudwire::kStream] = zego::cloudwire::StreamJson({"cam", "room1", "alice", "Alice", ""});
    ASSERT_EQ(zego::kOk, call(zego::cloudwire::kPublish, publish)[zego::cloudwire::kCode].asInt());
    Json::Value play;
    // A different sink from the publisher's 1, so the pushes can show whom they are meant for.
    play[zego::cloudwire::kSink] = 2;
    play[zego::cloudwire::kRoom] = "room1";
    play[zego::cloudwire::kStreamId] = "cam";
    ASSERT_EQ(zego::kOk, call(zego::cloudwire::kPlay, play)[zego::cloudwire::kCode].asInt());

    Json::Value frame;
    frame[zego::cloudwire::kSink] = 1;
    frame[zego::cloudwire::kStreamId] = "cam";
    frame[zego::cloudwire::kNumber] = 41;
    frame[zego::cloudwire::kTimestamp] = 5000;
    const std::string packet(300, 'p');
    ASSERT_EQ(zego::kOk, call(zego::cloudwire::kSound, frame, packet)[zego::cloudwire::kCode].asInt());
    // No packet, or one larger than a frame's: refused.
    EXPECT_EQ(zego::kErrInvalidParam, call(zego::cloudwire::kSound, frame)[zego::cloudwire::kCode].asInt());
    // One byte over the limit is the smallest packet that has to be refused for its size.
    EXPECT_EQ(zego::kErrInvalidParam,
              call(zego::cloudwire::kSound, frame, std::string(sound::kMaxPacketBytes + 1, 'p'))[zego::cloudwire::kCode]
                  .asInt());
    Json::Value side = frame;
    side[zego::cloudwire::kType] = 1004;
    ASSERT_EQ(zego::kOk, call(zego::cloudwire::kSide, side, "quiz")[zego::cloudwire::kCode].asInt());

    // Four calls followed the play, but the two refused ones push nothing: what remains is the
    // sound and then the side information.
    ASSERT_EQ(process.pushed.size(), 2u);
    const RecordingConnection::Pushed& sound = process.pushed[0];
    EXPECT_EQ(sound.header[zego::cloudwire::kOp].asString(), zego::cloudwire::kSound);
    // The call carried the publisher's sink 1; the push carries the player's sink 2.
    EXPECT_EQ(sound.header[zego::cloudwire::kSink].asUInt64(), 2u);
    EXPECT_EQ(sound.header[zego::cloudwire::kNumber].asUInt(), 41u);
    EXPECT_EQ(sound.header[zego::cloudwire::kTimestamp].asUInt64(), 5000u);
    EXPECT_EQ(sound.bytes, packet);
    EXPECT_TRUE(sound.droppable);
    EXPECT_FALSE(process.pushed[1].droppable);
    // The connection is declared after the service and so is destroyed before it. The reset runs
    // while the connection is still there.
    service.Reset();
}

}  // namespace
