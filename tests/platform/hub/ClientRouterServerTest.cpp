// The router at a loopback hub server: the router contract over the wire, and what holds between processes (each
// played here by a link of its own): another process's sign-in kicks, a process that goes leaves every room, a reset
// forgets this process's parties only, and a link with no server fails every operation at once.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "FakeParty.h"
#include "HubTestParts.h"
#include "RouterContract.h"
#include "hub/ClientRouter.h"
#include "hub/HubLink.h"
#include "support/UnusedPort.h"

namespace hub_test {

constexpr char kLayer[] = "test";

// A router of one process at its own hub server; its link is the test control, so the server's side works too.
struct ServerRouterMaker {
    ServerRouterMaker() {
        EXPECT_TRUE(server.Start());
        link = std::make_unique<hub::HubLink>(server.Address(), server.Key());
        router = std::make_unique<hub::ClientRouter>(*link, kLayer);
    }
    hub::IRouter& Router() { return *router; }

    TestHubServer server;
    std::unique_ptr<hub::HubLink> link;
    std::unique_ptr<hub::ClientRouter> router;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Server, RouterContractTest, ServerRouterMaker);

}  // namespace hub_test

namespace {

using hub::Result;
using hub_test::FakeParty;
using hub_test::TakeAtLeast;
using Lines = std::vector<std::string>;

// One process at the server: its link and its router of the layer.
struct Process {
    explicit Process(const std::string& address)
        : link(std::make_unique<hub::HubLink>(address)), router(*link, hub_test::kLayer) {}
    ~Process() {
        for (FakeParty* party : {&a, &b}) {
            router.Detach(*party);
        }
    }

    std::unique_ptr<hub::HubLink> link;
    hub::ClientRouter router;
    FakeParty a, b;
};

class ClientRouterServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.Start()); }

    hub_test::TestHubServer server_;
};

TEST_F(ClientRouterServerTest, ProcessesMeetInRoomsAndEachSendersOrderHoldsAtEveryReceiver) {
    Process one(server_.Address());
    Process two(server_.Address());
    Process three(server_.Address());
    for (auto [process, id] : {std::pair{&one, "a"}, std::pair{&two, "b"}, std::pair{&three, "c"}}) {
        ASSERT_EQ(Result::kOk, process->router.SignIn(process->a, id));
        ASSERT_EQ(Result::kOk, process->router.Join(process->a, "r"));
    }
    EXPECT_EQ((Lines{"joined r|b|2", "joined r|c|3"}), TakeAtLeast(one.a, 2));
    EXPECT_EQ((Lines{"a", "b", "c"}), three.router.Members("r"));
    two.a.Take();
    three.a.Take();

    constexpr int kCount = 200;
    auto send = [](Process& from) {
        for (int i = 0; i < kCount; ++i) {
            EXPECT_EQ(Result::kOk, from.router.SendToRoom(from.a, "r", std::to_string(i)));
        }
    };
    std::thread ta(send, std::ref(one));
    std::thread tb(send, std::ref(two));
    ta.join();
    tb.join();
    int next[2] = {0, 0};
    for (const auto& line : TakeAtLeast(three.a, 2 * kCount)) {
        const int who = line[6] == 'a' ? 0 : 1;
        EXPECT_EQ("msg r|" + std::string(1, "ab"[who]) + "|" + std::to_string(next[who]), line);
        ++next[who];
    }
    EXPECT_EQ(kCount, next[0]);
    EXPECT_EQ(kCount, next[1]);
}

TEST_F(ClientRouterServerTest, AnotherProcessSigningInAsTheIdentifierKicksItsHolder) {
    Process one(server_.Address());
    Process two(server_.Address());
    ASSERT_EQ(Result::kOk, one.router.SignIn(one.a, "u"));
    ASSERT_EQ(Result::kOk, two.router.SignIn(two.a, "u"));
    EXPECT_EQ((Lines{"kicked"}), TakeAtLeast(one.a, 1));
    const hub::PartyState state = one.router.StateOf(one.a);
    EXPECT_TRUE(state.kicked);
    EXPECT_EQ("u", state.identifier);
    EXPECT_EQ(Result::kKicked, one.router.Join(one.a, "r"));
    // The identifier's messages reach its new holder only.
    ASSERT_EQ(Result::kOk, one.router.SignIn(one.b, "x"));
    ASSERT_EQ(Result::kOk, one.router.SendToParty(one.b, "u", "hi"));
    EXPECT_EQ((Lines{"msg |x|hi"}), TakeAtLeast(two.a, 1));
    EXPECT_TRUE(one.a.Take().empty());
}

TEST_F(ClientRouterServerTest, AProcessThatGoesLeavesEveryRoomAndTheOthersAreTold) {
    Process one(server_.Address());
    auto two = std::make_unique<Process>(server_.Address());
    ASSERT_EQ(Result::kOk, one.router.SignIn(one.a, "a"));
    ASSERT_EQ(Result::kOk, two->router.SignIn(two->a, "b"));
    ASSERT_EQ(Result::kOk, two->router.SignIn(two->b, "b2"));
    ASSERT_EQ(Result::kOk, two->router.SignOut(two->b));
    for (const char* room : {"r1", "r2"}) {
        ASSERT_EQ(Result::kOk, one.router.Join(one.a, room));
        ASSERT_EQ(Result::kOk, two->router.Join(two->a, room));
    }
    TakeAtLeast(one.a, 2);

    two->link->Close();  // the process ends without a word: its connection closes
    EXPECT_EQ((Lines{"left r1|b|1", "left r2|b|1"}), TakeAtLeast(one.a, 2));
    EXPECT_EQ((Lines{"a"}), one.router.Members("r2"));
    // The identifier is free again: a sign-in kicks no one.
    FakeParty late;
    ASSERT_EQ(Result::kOk, one.router.SignIn(late, "b"));
    one.router.Detach(late);
}

// At the server a room made by a join goes with its last member, so no process can make it hold rooms nobody is in;
// a room the server's control made stays.
TEST_F(ClientRouterServerTest, ARoomMadeByAJoinGoesWithItsLastMemberAndAMadeRoomStays) {
    hub::HubLink control(server_.Address(), server_.Key());
    hub::ClientRouter router(control, hub_test::kLayer);
    FakeParty a, b;
    ASSERT_EQ(Result::kOk, router.SignIn(a, "a"));
    ASSERT_EQ(Result::kOk, router.SignIn(b, "b"));
    ASSERT_EQ(Result::kOk, router.Join(a, "joined"));
    ASSERT_EQ(Result::kOk, router.Join(b, "joined"));
    router.CreateRoom("made");
    ASSERT_EQ(Result::kOk, router.Join(a, "made"));
    ASSERT_EQ(Result::kOk, router.Leave(a, "joined"));
    ASSERT_EQ(Result::kOk, router.Leave(b, "joined"));
    ASSERT_EQ(Result::kOk, router.Leave(a, "made"));
    EXPECT_EQ(Result::kRoomNotFound, router.Leave(a, "joined"));
    router.SetRequireExistingRooms(true);
    EXPECT_EQ(Result::kRoomNotFound, router.Join(a, "joined"));
    EXPECT_EQ(Result::kOk, router.Join(a, "made"));
    router.Detach(a);
    router.Detach(b);
}

// The identifiers a process signed in with leave their rooms with it even when it signed out first, unless another
// process holds them now: nothing of a process that went stays at the server.
TEST_F(ClientRouterServerTest, AProcessThatGoesTakesItsSignedOutIdentifiersOutOfTheirRoomsToo) {
    Process one(server_.Address());
    auto two = std::make_unique<Process>(server_.Address());
    ASSERT_EQ(Result::kOk, one.router.SignIn(one.a, "a"));
    ASSERT_EQ(Result::kOk, one.router.Join(one.a, "r"));
    ASSERT_EQ(Result::kOk, two->router.SignIn(two->a, "b"));
    ASSERT_EQ(Result::kOk, two->router.Join(two->a, "r"));
    ASSERT_EQ(Result::kOk, two->router.SignIn(two->b, "c"));
    ASSERT_EQ(Result::kOk, two->router.Join(two->b, "r"));
    EXPECT_EQ((Lines{"joined r|b|2", "joined r|c|3"}), TakeAtLeast(one.a, 2));
    ASSERT_EQ(Result::kOk, two->router.SignOut(two->a));
    ASSERT_EQ(Result::kOk, two->router.SignOut(two->b));
    // Another process holds "c" now: its membership stays.
    Process three(server_.Address());
    ASSERT_EQ(Result::kOk, three.router.SignIn(three.a, "c"));

    two->link->Close();
    EXPECT_EQ((Lines{"left r|b|2"}), TakeAtLeast(one.a, 1));
    EXPECT_EQ((Lines{"a", "c"}), one.router.Members("r"));
}

TEST_F(ClientRouterServerTest, ResetForgetsThisProcesssPartiesOnlyAndTheServersRoomsStay) {
    Process one(server_.Address());
    Process two(server_.Address());
    ASSERT_EQ(Result::kOk, one.router.SignIn(one.a, "a"));
    ASSERT_EQ(Result::kOk, one.router.Join(one.a, "r"));
    ASSERT_EQ(Result::kOk, two.router.SignIn(two.a, "b"));
    ASSERT_EQ(Result::kOk, two.router.Join(two.a, "r"));
    EXPECT_EQ((Lines{"joined r|b|2"}), TakeAtLeast(one.a, 1));  // the notice of b's join comes on its own time

    one.router.Reset();
    EXPECT_FALSE(one.router.StateOf(one.a).signedIn);
    EXPECT_EQ(Result::kNotSignedIn, one.router.SendToRoom(one.a, "r", "x"));
    EXPECT_EQ((Lines{"a", "b"}), two.router.Members("r"));  // membership is the identifier's
    EXPECT_TRUE(two.router.StateOf(two.a).signedIn);
    ASSERT_EQ(Result::kOk, two.router.SendToRoom(two.a, "r", "unheard"));
    one.router.Members("r");  // a round trip on one's link: anything sent to it before has arrived
    EXPECT_TRUE(one.a.Take().empty());

    // The server's own reset forgets every room.
    server_.Server().Reset();
    EXPECT_TRUE(two.router.Members("r").empty());
    EXPECT_FALSE(two.router.StateOf(two.a).signedIn);
}

TEST_F(ClientRouterServerTest, LayersKeepTheirRoomsApart) {
    auto link = std::make_unique<hub::HubLink>(server_.Address());
    hub::ClientRouter im(*link, "im");
    hub::ClientRouter ytx(*link, "ytx");
    FakeParty a, b;
    ASSERT_EQ(Result::kOk, im.SignIn(a, "same"));
    ASSERT_EQ(Result::kOk, ytx.SignIn(b, "same"));  // another layer's identifier: no kick
    ASSERT_EQ(Result::kOk, im.Join(a, "r"));
    EXPECT_TRUE(ytx.Members("r").empty());
    EXPECT_TRUE(a.Take().empty());
    im.Detach(a);
    ytx.Detach(b);
}

TEST_F(ClientRouterServerTest, WithoutAServerEveryOperationFailsAtOnce) {
    vktest::UnusedPort nobody;
    hub::HubLink link("127.0.0.1:" + std::to_string(nobody.Port()));
    EXPECT_FALSE(link.Up());
    hub::ClientRouter router(link, hub_test::kLayer);
    FakeParty a;
    EXPECT_EQ(Result::kNotSignedIn, router.SignIn(a, "a"));
    EXPECT_EQ(Result::kNotSignedIn, router.Join(a, "r"));
    EXPECT_EQ(Result::kNotSignedIn, router.Broadcast("r", "x"));
    EXPECT_TRUE(router.Members("r").empty());
    EXPECT_EQ("", router.StateOf(a).identifier);
    router.Detach(a);
}

TEST_F(ClientRouterServerTest, AServerThatGoesTakesTheLinkDownAndLaterOperationsFail) {
    Process one(server_.Address());
    ASSERT_EQ(Result::kOk, one.router.SignIn(one.a, "a"));
    server_.Stop();
    ASSERT_TRUE(hub_test::WaitFor([&] { return !one.link->Up(); }));
    EXPECT_EQ(Result::kNotSignedIn, one.router.Join(one.a, "r"));
    EXPECT_FALSE(one.router.StateOf(one.a).signedIn);
}

TEST(HubLinkAddressTest, OnlyLoopbackAddressesWithAPortAreTaken) {
    struct Case {
        const char* text;
        bool taken;
    };
    const Case cases[] = {
        {"127.0.0.1:8080", true},   {"127.1.2.3:1", true},       {"127.0.0.1:65535", true},
        {"10.0.0.1:8080", false},   {"0.0.0.0:8080", false},     {"localhost:8080", false},
        {"127.0.0.1", false},       {"127.0.0.1:", false},       {"127.0.0.1:0", false},
        {"127.0.0.1:65536", false}, {"127.0.0.1:80a", false},    {"127.0.0.1:-80", false},
        {":8080", false},           {"127.0.0.1:8080/x", false}, {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.taken, hub::HubLink::ParseAddress(c.text).has_value()) << c.text;
    }
}

}  // namespace
