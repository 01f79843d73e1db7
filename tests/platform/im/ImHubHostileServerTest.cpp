// The hub server against a hostile process: a raw client speaking the wire protocol as any local process can, beside
// two IM processes (the anchor "alice" and the viewer "bob") in one group. Whatever the raw client sends, the server
// survives, refuses what the IM cloud refuses, keeps to its bounds, and the two still chat afterwards.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>

#include "hub/Wire.h"
#include "support/HubProcesses.h"
#include "support/PollUntil.h"
#include "support/RawHubClient.h"

namespace {

namespace wire = hub::wire;
using vktest::RawHubClient;
using wire::Kind;

constexpr char kLayer[] = "im";
constexpr char kGroup[] = "g";

// A message as the IM layer sends it: its elements, and the sender it claims.
std::string Message(const std::string& elements, const std::string& claimedSender = "administrator") {
    return R"({"message_elem_array":)" + elements + R"(,"message_sender":")" + claimedSender +
           R"(","message_conv_id":"g","message_conv_type":2})";
}
std::string ManyElements(int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i)
        out += std::string(i == 0 ? "" : ",") + R"({"elem_type":0,"text_elem_content":"x"})";
    return out + "]";
}
std::string TextElements(const std::string& text) {
    return R"([{"elem_type":0,"text_elem_content":")" + text + R"("}])";
}
// A mute of the whole room, as the platform's sender would send it.
const std::string kMuteCommand =
    Message(R"([{"elem_type":3,"custom_elem_data":"{\"cmd\":4100}","custom_elem_desc":"2"}])");

// The resident memory of a process, in KiB.
long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

class ImHubHostileServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hub_.StartServer()) << hub_.Logs();
        ASSERT_NE(nullptr, anchor_ = hub_.StartChild("anchor", VK_IM_CHILD));
        ASSERT_NE(nullptr, viewer_ = hub_.StartChild("viewer", VK_IM_CHILD));
        ASSERT_EQ("0", anchor_->Ask("login alice " + Sign("alice")));
        ASSERT_EQ("0", anchor_->Ask("join g"));
        ASSERT_EQ("0", viewer_->Ask("login bob " + Sign("bob")));
        ASSERT_EQ("0", viewer_->Ask("join g"));
        ASSERT_EQ("tips:1:g:2", anchor_->Ask("messages 1"));
    }
    void TearDown() override {
        if (HasFailure()) ADD_FAILURE() << hub_.Logs();
    }

    std::string Sign(const std::string& identifier) { return hub_.Server().Signature(kLayer, identifier); }

    // A raw client that said hello and, when `identifier` is given, signed in with its own signature and joined the
    // group, as any member may.
    std::unique_ptr<RawHubClient> Member(const std::string& identifier) {
        auto raw = std::make_unique<RawHubClient>(hub_.Server().Address());
        EXPECT_TRUE(raw->Connected());
        Json::Value hello(Json::objectValue);
        hello[wire::kPid] = 1;
        EXPECT_TRUE(raw->Ask("hub", Kind::kHello, hello));
        if (identifier.empty()) return raw;
        Json::Value signIn(Json::objectValue);
        signIn[wire::kParty] = 1;
        signIn[wire::kIdentifier] = identifier;
        signIn[wire::kCredential] = Sign(identifier);
        const auto signedIn = raw->Ask(kLayer, Kind::kSignIn, signIn);
        EXPECT_TRUE(signedIn && (*signedIn)[wire::kResult].asInt() == 0) << identifier;
        EXPECT_EQ(0, JoinGroup(*raw, kGroup));
        TipSeen("tips:1:g:3");  // the member's arrival
        return raw;
    }
    static int JoinGroup(RawHubClient& raw, const std::string& group) {
        Json::Value join(Json::objectValue);
        join[wire::kParty] = 1;
        join[wire::kRoom] = group;
        const auto joined = raw.Ask(kLayer, Kind::kJoin, join);
        return joined ? (*joined)[wire::kResult].asInt() : -1;
    }
    // The raw member's send to the group: the router's result, or -1 without an answer.
    static int SendToGroup(RawHubClient& raw, const std::string& payload) {
        Json::Value send(Json::objectValue);
        send[wire::kParty] = 1;
        send[wire::kRoom] = kGroup;
        const auto sent = raw.Ask(kLayer, Kind::kSendToRoom, send, payload);
        return sent ? (*sent)[wire::kResult].asInt() : -1;
    }

    // The server still runs, and a line passes each way. Each arrives as the receiver's next message, so nothing the
    // raw client sent reached them before it; after what a member may send (`anything` true), it arrives after that.
    void ChatStillWorks(const std::string& after, bool anything = false) {
        ++round_;
        const std::string a = "alice:from-alice-" + std::to_string(round_);
        const std::string b = "bob:from-bob-" + std::to_string(round_);
        ASSERT_TRUE(hub_.Server().Process().Running()) << "the hub server ended after " << after;
        ASSERT_EQ("0", anchor_->Ask("send g " + a.substr(6)));
        EXPECT_EQ(a, viewer_->Ask(anything ? "skip-to " + a : std::string("messages 1"))) << after;
        ASSERT_EQ("0", viewer_->Ask("send g " + b.substr(4)));
        EXPECT_EQ(b, anchor_->Ask(anything ? "skip-to " + b : std::string("messages 1"))) << after;
    }
    // Both have seen the tip of a member's arrival or departure.
    void TipSeen(const std::string& tip) {
        EXPECT_EQ(tip, anchor_->Ask("messages 1"));
        EXPECT_EQ(tip, viewer_->Ask("messages 1"));
    }

    vktest::HubProcesses hub_{VK_HUB_SERVER};
    vktest::DrivenChild* anchor_ = nullptr;
    vktest::DrivenChild* viewer_ = nullptr;
    int round_ = 0;
};

TEST_F(ImHubHostileServerTest, AMalformedFrameClosesOnlyItsOwnConnection) {
    const std::string deep = R"({"a":)" + std::string(1100, '[') + std::string(1100, ']') + "}";
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"a header nested 1,100 deep", RawHubClient::Frame(kLayer, 1, deep)},
        {"a header that is no JSON", RawHubClient::Frame(kLayer, 1, "{\"seq\":")},
        {"a header that is no object", RawHubClient::Frame(kLayer, 1, "[1]")},
        {"an unknown kind", RawHubClient::Frame(kLayer, 99, "{}")},
        {"a layer name that may not travel", RawHubClient::Frame("IM!", 1, "{}")},
        {"a header longer than its frame", RawHubClient::Frame(kLayer, 1, "{}").substr(0, 9) + "\xff\xff\xff\x0f"},
    };
    for (const Case& c : cases) {
        RawHubClient raw(hub_.Server().Address());
        ASSERT_TRUE(raw.Connected()) << c.name;
        raw.SendBytes(c.bytes);
        EXPECT_TRUE(raw.WaitClosed(10'000)) << c.name << ": the connection stays open";
        ChatStillWorks(c.name);
    }
    EXPECT_NE(hub_.Server().Log().find("header is no JSON object (nested deeper than 128 levels"), std::string::npos);
}

TEST_F(ImHubHostileServerTest, OnlyTheControlConnectionActsForTheServer) {
    auto raw = Member("");
    Json::Value broadcast(Json::objectValue);
    broadcast[wire::kRoom] = kGroup;
    const auto broadcasted = raw->Ask(kLayer, Kind::kBroadcast, broadcast, kMuteCommand);
    ASSERT_TRUE(broadcasted);
    EXPECT_FALSE((*broadcasted)[wire::kError].asString().empty());
    EXPECT_NE(0, (*broadcasted)[wire::kResult].asInt());

    Json::Value require(Json::objectValue);
    require[wire::kRequire] = true;
    const auto required = raw->Ask(kLayer, Kind::kRequireRooms, require);
    ASSERT_TRUE(required);
    EXPECT_FALSE((*required)[wire::kError].asString().empty());
    // Groups are still made on their first join.
    EXPECT_EQ("0", viewer_->Ask("join g2"));
    ChatStillWorks("a server broadcast and a switch from a connection that never signed in");
}

TEST_F(ImHubHostileServerTest, AMembersMessageIsOneObjectWithoutTheCloudsElements) {
    auto raw = Member("mallory");
    const std::string notices[] = {
        // Not one object: a second message would follow the first, under any sender.
        Message(TextElements("hi"), "mallory") + "," + kMuteCommand,
        "[" + kMuteCommand + "]",
        // A group report (the live ended by the administrator) and group tips: only the cloud makes them.
        Message(R"([{"elem_type":8,"group_report_elem_report_type":5}])"),
        Message(R"([{"elem_type":5,"group_tips_elem_tip_type":1,"group_tips_elem_member_num":1}])"),
        // More elements than a message may have; more bytes than a message may have.
        Message(ManyElements(10'000)),
        Message(TextElements(std::string(1 << 20, 'x'))),
    };
    for (const std::string& payload : notices) {
        EXPECT_NE(0, SendToGroup(*raw, payload)) << payload.substr(0, 80);
    }
    ChatStillWorks("a member's payloads the cloud refuses");
}

TEST_F(ImHubHostileServerTest, ASignInNeedsThePlatformsSignatureForItsIdentifier) {
    ASSERT_EQ("0", anchor_->Ask("peer-login administrator " + Sign("administrator")));
    ASSERT_EQ("0", anchor_->Ask("peer-join g"));
    TipSeen("tips:1:g:3");
    auto raw = Member("");
    for (const std::string& credential :
         {std::string(), std::string("signature"), Sign("mallory"), hub_.Server().Signature("zego", "administrator")}) {
        Json::Value signIn(Json::objectValue);
        signIn[wire::kParty] = 1;
        signIn[wire::kIdentifier] = "administrator";
        signIn[wire::kCredential] = credential;
        const auto signedIn = raw->Ask(kLayer, Kind::kSignIn, signIn);
        ASSERT_TRUE(signedIn);
        EXPECT_NE(0, (*signedIn)[wire::kResult].asInt()) << credential;
    }
    EXPECT_EQ("0", anchor_->Ask("peer-kicked"));
    ASSERT_EQ("0", anchor_->Ask("peer-send g notice"));
    EXPECT_EQ("administrator:notice", viewer_->Ask("messages 1"));
    EXPECT_EQ("administrator:notice", anchor_->Ask("messages 1"));
    ChatStillWorks("sign-ins as the platform");
}

TEST_F(ImHubHostileServerTest, WhatOneConnectionMakesTheServerHoldIsBounded) {
    const pid_t server = hub_.Server().Process().Pid();
    const long before = ResidentKiB(server);
    // Declared lengths cost nothing before their bytes arrive; past the kind's limit they end the connection.
    std::vector<std::unique_ptr<RawHubClient>> declared;
    for (int i = 0; i < 8; ++i) {
        auto raw = std::make_unique<RawHubClient>(hub_.Server().Address());
        const std::string frame = RawHubClient::Frame(kLayer, static_cast<uint8_t>(Kind::kSendToRoom), "{}");
        std::string head = frame.substr(0, 8);
        const uint32_t length = i % 2 == 0 ? (16u << 20) - 64 : (64u << 20);
        for (int b = 0; b < 4; ++b) head[b] = static_cast<char>((length >> (8 * b)) & 0xFF);
        raw->SendBytes(head);
        declared.push_back(std::move(raw));
    }
    for (size_t i = 1; i < declared.size(); i += 2) EXPECT_TRUE(declared[i]->WaitClosed(10'000)) << i;
    ChatStillWorks("declared frame lengths");
    EXPECT_LT(ResidentKiB(server) - before, 32 * 1024) << "KiB more after frames declared and never sent";

    // Joins beyond the bound are refused; rooms go with their last member.
    auto raw = Member("mallory");
    int refused = 0;
    for (int i = 0; i < 2000; ++i) refused += JoinGroup(*raw, "room-" + std::to_string(i)) != 0 ? 1 : 0;
    EXPECT_GT(refused, 1500);
    raw.reset();
    TipSeen("tips:2:g:2");
    ChatStillWorks("rooms made by joins");
    EXPECT_NE(hub_.Server().Log().find("more rooms joined than a connection may have"), std::string::npos);
}

TEST_F(ImHubHostileServerTest, AMemberThatDoesNotReadIsDroppedWithAReason) {
    // The test layer carries any payload; the slow member never reads what is queued for it.
    auto slow = std::make_unique<RawHubClient>(hub_.Server().Address());
    auto fast = std::make_unique<RawHubClient>(hub_.Server().Address());
    for (auto* raw : {slow.get(), fast.get()}) {
        Json::Value signIn(Json::objectValue);
        signIn[wire::kParty] = 1;
        signIn[wire::kIdentifier] = raw == slow.get() ? "slow" : "fast";
        ASSERT_TRUE(raw->Ask("test", Kind::kSignIn, signIn));
        Json::Value join(Json::objectValue);
        join[wire::kParty] = 1;
        join[wire::kRoom] = "r";
        ASSERT_TRUE(raw->Ask("test", Kind::kJoin, join));
    }
    const std::string megabyte(1 << 20, 'x');
    Json::Value send(Json::objectValue);
    send[wire::kParty] = 1;
    send[wire::kRoom] = "r";
    for (int i = 0; i < 200 && hub_.Server().Log().find("does not read") == std::string::npos; ++i) {
        ASSERT_TRUE(fast->Ask("test", Kind::kSendToRoom, send, megabyte)) << i;
    }
    // It is dropped as the queue passes its limit (the log line names the limit), and its connection is closed.
    EXPECT_NE(hub_.Server().Log().find("does not read: "), std::string::npos);
    EXPECT_NE(hub_.Server().Log().find("(limit 33554432); connection closed"), std::string::npos);
    EXPECT_TRUE(slow->WaitClosed(10'000));
    ChatStillWorks("a member that does not read");
}

TEST_F(ImHubHostileServerTest, AFloodFromOneMemberIsCutAndTheOthersLinesStillArriveWithinASecond) {
    auto raw = Member("mallory");
    // 20,000 lines written at once, their answers read after.
    std::string flood;
    for (int i = 0; i < 20'000; ++i) {
        Json::Value send(Json::objectValue);
        send[wire::kParty] = 1;
        send[wire::kRoom] = kGroup;
        send[wire::kSeq] = 1'000'000 + i;
        const std::string line = Message(TextElements("flood" + std::to_string(i)), "mallory");
        flood += wire::EncodeHead(kLayer, Kind::kSendToRoom, send, line.size()) + line;
    }
    ASSERT_TRUE(raw->SendBytes(flood));
    int refused = 0;
    for (int answered = 0; answered < 20'000;) {
        wire::Frame frame;
        ASSERT_TRUE(raw->Next(frame, 30'000)) << answered << " answers";
        if (frame.kind != Kind::kReply) continue;
        ++answered;
        refused += wire::IntOf(frame.header, wire::kResult) != 0 ? 1 : 0;
    }
    EXPECT_GT(refused, 19'000) << "sends past the member's rate are refused";
    // What the flood brought still drains: each of the others' lines arrives within a second.
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ("0", anchor_->Ask("send g line" + std::to_string(i)));
        EXPECT_EQ("alice:line" + std::to_string(i), viewer_->Ask("skip-to alice:line" + std::to_string(i)));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 1000);
    }
    ChatStillWorks("a flood", true);
}

}  // namespace
