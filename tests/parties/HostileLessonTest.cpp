// The class against a hostile process at its hub server: the anchor and the viewer (the party programs) log in, enter
// the demo room and chat; a raw client, speaking the hub's wire protocol as any local process can, then does one thing
// after another that the IM cloud refuses (a frame that once ended the hub, the platform's commands sent with no
// sign-in or inside a member's payload, a forged end of the live, a sign-in as the platform, frames and queues meant to
// fill the hub's memory, a flood of lines). After each the hub server still runs, nobody is muted and the room stays
// open: a line still passes each way. During the flood another member's line shows within a second.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "hub/Wire.h"
#include "parties/LessonRun.h"
#include "support/RawHubClient.h"

namespace vktest {
namespace {

namespace wire = hub::wire;
using wire::Kind;

constexpr int kLoginLimitMs = 60000;
// The whole run: two logins, eight rounds of chat each way and a flood of 20 s.
constexpr int kRunLimitMs = 600000;
// The anchor's lines during the flood: one each so often.
constexpr std::chrono::milliseconds kLinePacingMs{250};
constexpr char kLayer[] = "im";
constexpr char kGroup[] = "biz_40001";    // the demo room's IM group
constexpr char kMallory[] = "biz_66666";  // a member: the platform issued her a signature, as to anyone

// An IM message to the room's group with one custom element, claiming a sender.
std::string Custom(const std::string& data, const std::string& claimedSender = "administrator") {
    Json::Value element(Json::objectValue);
    element["elem_type"] = 3;
    element["custom_elem_data"] = data;
    element["custom_elem_desc"] = "SendTxCustomMsg";
    Json::Value message(Json::objectValue);
    message["message_elem_array"].append(element);
    message["message_sender"] = claimedSender;
    message["message_conv_id"] = kGroup;
    message["message_conv_type"] = 2;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, message);
}
// The mute of the whole room, as the platform would send it.
const std::string kMuteAll = Custom(
    R"({"userAction":"7","NickName":"admin","actionParam":"13","RoomId":"40001","Content":"m","MuteUserId":"1"})");
// A viewer's chat line.
std::string Line(const std::string& text) {
    return Custom(
        R"({"userAction":"7","NickName":"mallory","actionParam":"7","RoomId":"40001","Content":")" + text + R"("})",
        kMallory);
}

Json::Value Header() { return Json::Value(Json::objectValue); }

// A raw connection that said hello, and signed in as `identifier` with the platform's signature and joined the room's
// group when one is given.
std::unique_ptr<RawHubClient> Raw(LessonRun& run, const std::string& identifier) {
    auto raw = std::make_unique<RawHubClient>(run.Hub().Address());
    Json::Value hello = Header();
    hello[wire::kPid] = 1;
    raw->Ask("hub", Kind::kHello, hello);
    if (identifier.empty()) return raw;
    Json::Value signIn = Header();
    signIn[wire::kParty] = 1;
    signIn[wire::kIdentifier] = identifier;
    signIn[wire::kCredential] = run.Hub().Signature(kLayer, identifier);
    raw->Ask(kLayer, Kind::kSignIn, signIn);
    Json::Value join = Header();
    join[wire::kParty] = 1;
    join[wire::kRoom] = kGroup;
    raw->Ask(kLayer, Kind::kJoin, join);
    return raw;
}

void SendToGroup(RawHubClient& raw, const std::string& payload) {
    Json::Value send = Header();
    send[wire::kParty] = 1;
    send[wire::kRoom] = kGroup;
    raw.Ask(kLayer, Kind::kSendToRoom, send, payload);
}

struct Attack {
    const char* name;
    std::function<void(LessonRun&)> run;
};

const Attack kAttacks[] = {
    {"a frame whose header nests 1,100 deep",
     [](LessonRun& run) {
         RawHubClient raw(run.Hub().Address());
         raw.SendFrame(kLayer, static_cast<uint8_t>(Kind::kHello),
                       R"({"a":)" + std::string(1100, '[') + std::string(1100, ']') + "}");
         raw.WaitClosed(10'000);
     }},
    {"the room's mute broadcast by a connection that never signed in",
     [](LessonRun& run) {
         auto raw = Raw(run, "");
         Json::Value broadcast = Header();
         broadcast[wire::kRoom] = kGroup;
         raw->Ask(kLayer, Kind::kBroadcast, broadcast, kMuteAll);
     }},
    {"the room's mute as a second message inside a member's payload",
     [](LessonRun& run) { SendToGroup(*Raw(run, kMallory), Line("hello") + "," + kMuteAll); }},
    {"a group report of the live's end from a member",
     [](LessonRun& run) {
         SendToGroup(*Raw(run, kMallory),
                     R"({"message_elem_array":[{"elem_type":8,"group_report_elem_report_type":5}],)"
                     R"("message_conv_id":"biz_40001","message_conv_type":2})");
     }},
    {"a sign-in as the platform without its signature, then the room's mute",
     [](LessonRun& run) {
         auto raw = Raw(run, "");
         Json::Value signIn = Header();
         signIn[wire::kParty] = 1;
         signIn[wire::kIdentifier] = "administrator";
         signIn[wire::kCredential] = run.Hub().Signature(kLayer, kMallory);
         raw->Ask(kLayer, Kind::kSignIn, signIn);
         Json::Value join = Header();
         join[wire::kParty] = 1;
         join[wire::kRoom] = kGroup;
         raw->Ask(kLayer, Kind::kJoin, join);
         SendToGroup(*raw, kMuteAll);
     }},
    {"frames declared 64 MB long, a member that does not read, joins without end",
     [](LessonRun& run) {
         for (int i = 0; i < 4; ++i) {
             RawHubClient raw(run.Hub().Address());
             std::string head = RawHubClient::Frame(kLayer, static_cast<uint8_t>(Kind::kSendToRoom), "{}").substr(0, 8);
             head[3] = 0x04;  // 64 MB
             raw.SendBytes(head);
         }
         auto slow = Raw(run, "biz_77777");  // never reads what the flood below brings it
         auto raw = Raw(run, kMallory);
         for (int i = 0; i < 1000; ++i) {
             Json::Value join = Header();
             join[wire::kParty] = 1;
             join[wire::kRoom] = "room-" + std::to_string(i);
             raw->Ask(kLayer, Kind::kJoin, join);
         }
     }},
};

TEST(HostileLessonTest, TheClassChatsOnWhateverARawClientSendsToItsHub) {
    LessonRun run(kRunLimitMs);
    ASSERT_TRUE(run.StartServers(nullptr)) << run.Error();
    ASSERT_TRUE(run.StartParty("anchor")) << run.Error();
    ASSERT_TRUE(run.StartParty("viewer")) << run.Error();
    ASSERT_TRUE(run.Run({{"anchor", "login", kLoginLimitMs},
                         {"anchor", "enter"},
                         {"viewer", "login", kLoginLimitMs},
                         {"viewer", "enter"}}))
        << run.Error() << "\n"
        << run.Logs();

    int round = 0;
    auto chatStillWorks = [&](const std::string& after) {
        ++round;
        const std::string a = "anchor line " + std::to_string(round);
        const std::string v = "viewer line " + std::to_string(round);
        ASSERT_TRUE(run.Hub().Process().Running()) << "the hub server ended after " << after << "\n" << run.Logs();
        ASSERT_TRUE(run.Run({{"anchor", "chat-send " + a},
                             {"viewer", "chat-see " + a},
                             {"viewer", "chat-send " + v},
                             {"anchor", "chat-see " + v}}))
            << "after " << after << ": " << run.Error() << "\n"
            << run.Logs();
    };
    chatStillWorks("entering");
    for (const Attack& attack : kAttacks) {
        attack.run(run);
        chatStillWorks(attack.name);
    }

    // A member floods the room with 20,000 lines over 20 s; while it does, each of the anchor's lines still shows on
    // the viewer's panel within a second.
    std::atomic<bool> flooding{true};
    std::atomic<bool> stop{false};  // a failed check ends the flood early
    std::thread flood([&] {
        auto raw = Raw(run, kMallory);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 20'000 && !stop; ++i) {
            SendToGroup(*raw, Line("flood " + std::to_string(i)));
            std::this_thread::sleep_until(start + std::chrono::milliseconds(i));  // paces the flood, waits for nothing
        }
        flooding = false;
    });
    struct Joined {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Joined() {
            stop = true;
            thread.join();
        }
    } joined{stop, flood};
    int during = 0;
    auto paced = std::chrono::steady_clock::now();
    for (bool last = false; !last; ++during) {
        last = !flooding;  // one more line once the flood has ended
        // The anchor's lines at a brisk typist's pace, well within a member's sends per second.
        std::this_thread::sleep_until(paced);
        paced = std::chrono::steady_clock::now() + kLinePacingMs;
        const std::string a = "during the flood " + std::to_string(during);
        ASSERT_TRUE(run.Run({{"anchor", "chat-send " + a}})) << run.Error();
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_TRUE(run.Run({{"viewer", "chat-see " + a}})) << run.Error() << "\n" << run.Logs();
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
        EXPECT_LT(ms, 1000) << "the anchor's line took " << ms << " ms to show during the flood";
    }
    EXPECT_GT(during, 3) << "the flood ended before the lines were checked";
    chatStillWorks("a flood of lines");

    ASSERT_TRUE(run.Run({{"viewer", "quit"}, {"anchor", "quit"}})) << run.Error() << "\n" << run.Logs();
    EXPECT_EQ(run.WaitParty("viewer"), 0) << run.Logs();
    EXPECT_EQ(run.WaitParty("anchor"), 0) << run.Logs();
    for (const auto& [name, code] : run.StopServers()) EXPECT_EQ(code, 0) << name << "\n" << run.Logs();
}

}  // namespace
}  // namespace vktest
