// The core-library engine's live messages on the manual clock: the sender's repetitions and pauses, the road each
// message takes (the core library in meeting and join-live rooms, the local engine otherwise), the size clamp and the
// sender's stops.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "avcore/AvCore.h"
#include "avcore/AvCoreHub.h"
#include "avcore/AvCorePeer.h"
#include "libonair/LogCapture.h"
#include "libonair/RecordingLiveControl.h"
#include "libonair/SdkProbe.h"
#include "win/Clock.h"

namespace {

using namespace NS_VelkanliveSdk;
using onair_test::LogCapture;
using onair_test::RecordingLiveControl;
using onair_test::SdkProbe;

constexpr uint64_t kPauseMs = 1000;

// Waits (real time) until `pred` holds.
bool Eventually(const std::function<bool()>& pred) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class SdkLiveMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        avcore::AvCoreHub::Instance().Reset();
        SetLiveControl(engine);
        sdk = std::make_unique<SdkProbe>();
    }
    void TearDown() override {
        sdk.reset();
        SetLiveControl(nullptr);
        avcore::AvCoreHub::Instance().Reset();
    }
    // The local engine's sends so far: (id, text, size) each.
    std::vector<std::vector<std::string>> Sends() const {
        std::vector<std::vector<std::string>> out;
        for (const auto& call : engine->CallsTo("sendUserData")) out.push_back(call.args);
        return out;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& send : Sends()) out.push_back(send[1]);
        return out;
    }
    // Waits for the `count`th send and for the sender's pause after it.
    void AwaitSend(size_t count) {
        ASSERT_TRUE(Eventually([&] { return Sends().size() >= count; })) << "sends: " << Sends().size();
        ASSERT_TRUE(clock->WaitForBlocked(1));
        EXPECT_EQ(count, Sends().size());
    }
    // Moves the clock through one pause and waits for the send it lets through.
    void NextSend(size_t count) {
        clock->Advance(kPauseMs - 1);
        EXPECT_EQ(count - 1, Sends().size());  // the pause is not over yet
        clock->Advance(1);
        AwaitSend(count);
    }

    win::ScopedManualClock clock;
    std::shared_ptr<RecordingLiveControl> engine = std::make_shared<RecordingLiveControl>();
    std::unique_ptr<SdkProbe> sdk;
};

TEST_F(SdkLiveMessageTest, OneMessageGoesOutFiveTimesOneSecondApartUnderOneId) {
    LogCapture log;
    sdk->sendLiveMessage("hello", 6);
    AwaitSend(1);
    for (size_t count = 2; count <= 5; ++count) NextSend(count);
    // The fifth send used the message up: the sender waits for the next one without a deadline.
    clock->Advance(kPauseMs);
    ASSERT_TRUE(Eventually([&] { return clock->BlockedCount() == 0; }));
    clock->Advance(10 * kPauseMs);
    const auto sends = Sends();
    ASSERT_EQ(5u, sends.size());
    EXPECT_EQ(32u, sends[0][0].size());
    for (const auto& send : sends) EXPECT_EQ((std::vector<std::string>{sends[0][0], "hello", "6"}), send);
    EXPECT_TRUE(log.Contains("strUserdata: 'hello' '" + sends[0][0] + "' 6"));
    EXPECT_EQ(5u, log.Count("udata: '" + sends[0][0] + "','hello',6")) << "one line per send";
    EXPECT_EQ(5u, log.Count("SendUserData2 :'" + sends[0][0] + "','hello',6"));
    EXPECT_TRUE(avcore::AvCoreHub::Instance().CallsOf("sendLiveMessage").empty());
}

// The engine is called with no lock of the sender held: a message queued from another thread while the engine sends
// (here, from the engine's own send) is taken at once and goes after the waiting one.
TEST_F(SdkLiveMessageTest, AMessageQueuedWhileTheEngineSendsIsTakenAtOnce) {
    std::atomic<bool> queued{false};
    std::atomic<bool> answered{false};
    std::thread other;
    engine->OnSendUserData([&] {
        if (answered.exchange(true)) return;
        other = std::thread([&] {
            sdk->sendLiveMessage("again", 6);
            queued = true;
        });
        // Bounded: a sender holding its lock across this call would keep `queued` false until it returns.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!queued.load() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    sdk->sendLiveMessage("first", 6);
    AwaitSend(1);
    EXPECT_TRUE(queued.load()) << "the queueing call waited for the engine's send";
    other.join();
    engine->OnSendUserData(nullptr);
    NextSend(2);
    NextSend(3);
    EXPECT_EQ((std::vector<std::string>{"first", "first", "again"}), Texts());
}

TEST_F(SdkLiveMessageTest, MessagesQueuedTogetherGoOnceEachAndTheLastFiveTimes) {
    sdk->sendLiveMessage("first", 6);
    AwaitSend(1);
    // Three messages arrive during the pause: the waiting message and the first two go once, the last five times.
    sdk->sendLiveMessage("a", 2);
    sdk->sendLiveMessage("b", 2);
    sdk->sendLiveMessage("c", 2);
    for (size_t count = 2; count <= 9; ++count) NextSend(count);
    clock->Advance(kPauseMs);
    ASSERT_TRUE(Eventually([&] { return clock->BlockedCount() == 0; }));
    EXPECT_EQ((std::vector<std::string>{"first", "first", "a", "b", "c", "c", "c", "c", "c"}), Texts());
    const auto sends = Sends();
    EXPECT_NE(sends[2][0], sends[3][0]);  // every message has an id of its own
    EXPECT_NE(sends[3][0], sends[4][0]);
    EXPECT_EQ(sends[4][0], sends[8][0]);
}

TEST_F(SdkLiveMessageTest, SizeIsClampedToTheTextAndItsZero) {
    struct Row {
        const char* data;
        int size;
        const char* sent;
    } rows[] = {{"abc", 100, "4"}, {"xyz", 4, "4"}, {"de", 1, "1"}, {"neg", -5, "0"}, {"", 9, "1"}};
    LogCapture log;
    sdk->sendLiveMessage(rows[0].data, rows[0].size);
    AwaitSend(1);
    // The others arrive during the first one's pause: it goes once more, then each of the others in turn.
    for (size_t i = 1; i < std::size(rows); ++i) sdk->sendLiveMessage(rows[i].data, rows[i].size);
    for (size_t count = 2; count <= 6; ++count) NextSend(count);
    const auto sends = Sends();
    // The engine reads `size` bytes: "de" with size 1 hands on "d".
    EXPECT_EQ((std::vector<std::string>{"abc", "abc", "xyz", "d", "", ""}), Texts());
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].sent, sends[i == 0 ? 0 : i + 1][2]);
    }
    EXPECT_TRUE(log.Contains("sendLiveMessage: size 100 beyond the text's 3 bytes and its zero, 4 sent"));
    EXPECT_TRUE(log.Contains("sendLiveMessage: size 9 beyond the text's 0 bytes and its zero, 1 sent"));
    sdk->sendLiveMessage(nullptr, 3);
    EXPECT_TRUE(log.Contains("sendLiveMessage: no data"));
}

TEST_F(SdkLiveMessageTest, ReleaseDuringAPauseEndsTheSenderAtOnceAndTheQueueSurvives) {
    sdk->sendLiveMessage("kept", 5);
    AwaitSend(1);
    LogCapture log;
    EXPECT_EQ(0, sdk->Release());  // no time passes: the pause ends on the quit flag
    EXPECT_TRUE(log.Contains("ques thread exit"));
    EXPECT_EQ(0u, clock->BlockedCount());
    clock->Advance(10 * kPauseMs);
    EXPECT_EQ(1u, Sends().size());
    // The next message starts a new sender, which finds the kept message first.
    sdk->sendLiveMessage("next", 5);
    AwaitSend(2);
    NextSend(3);
    EXPECT_EQ((std::vector<std::string>{"kept", "kept", "next"}), Texts());
}

TEST_F(SdkLiveMessageTest, InitAndUnInitStopTheSenderAndTheNextMessageStartsAnother) {
    sdk->sendLiveMessage("one", 4);
    AwaitSend(1);
    LogCapture log;
    EXPECT_EQ(0, sdk->unInitSdk(nullptr));
    EXPECT_EQ(1u, log.Count("ques thread exit"));
    // The queue survives the stop: the new sender finds the first message before the second.
    sdk->sendLiveMessage("two", 4);
    AwaitSend(2);
    NextSend(3);
    EXPECT_EQ((std::vector<std::string>{"one", "one", "two"}), Texts());
    EXPECT_FALSE(sdk->m_liveMsgQuit.load());
}

// The core library carries the messages in meeting and join-live rooms, once per id to each player of the sender's
// stream; elsewhere the local engine carries them.
TEST_F(SdkLiveMessageTest, RoadFollowsTheRoomAndPlayersGetEachMessageOnce) {
    using namespace VKL::AVCORE;
    constexpr uint32_t kRoom = 7;
    constexpr uint32_t kOwnStream = 70;
    constexpr char kServers[] = "10.0.0.1:1935;";
    auto& hub = avcore::AvCoreHub::Instance();
    ASSERT_EQ(0, Init(1, "", 0));
    ASSERT_EQ(0, SetServerInfo(kServers, "other"));
    ASSERT_EQ(0, LoginRoom(kRoom, kOwnStream, kLoginModeOther, 3));
    ASSERT_EQ(0, EnableExternalCapture("cam-hash", 0x9, 1));
    ASSERT_EQ(0, SetExternalVideoParam("cam-hash", 0x9, {4, 2, 15, 300'000}));
    ASSERT_EQ(0, StartPublishExternal(kOwnStream, 0x9, ";cam-hash", 0, ""));
    auto viewer = hub.AddPeer("viewer");
    ASSERT_EQ(0, viewer->Login(kServers, kRoom));
    ASSERT_EQ(0, viewer->Play(kOwnStream));
    ASSERT_TRUE(hub.Drain());

    struct Row {
        const char* name;
        bool meeting;
        bool joinLive;
        bool core;
    } rows[] = {{"meeting", true, false, true}, {"join-live", false, true, true}, {"neither", false, false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sdk->m_meeting = row.meeting;
        sdk->m_joinLive = row.joinLive;
        hub.ClearCalls();
        engine->ClearCalls();
        const size_t received = viewer->ReceivedOf(avcore::Delivery::Kind::kLiveMessage).size();
        sdk->sendLiveMessage(row.name, static_cast<int>(std::string(row.name).size()));
        ASSERT_TRUE(Eventually([&] { return hub.CallsOf("sendLiveMessage").size() + Sends().size() >= 1; }));
        ASSERT_TRUE(clock->WaitForBlocked(1));
        for (int i = 0; i < 4; ++i) {
            clock->Advance(kPauseMs);
            ASSERT_TRUE(Eventually([&] { return hub.CallsOf("sendLiveMessage").size() + Sends().size() >= 2u + i; }));
            ASSERT_TRUE(clock->WaitForBlocked(1));
        }
        clock->Advance(kPauseMs);
        ASSERT_TRUE(hub.Drain());
        const auto core = hub.CallsOf("sendLiveMessage");
        EXPECT_EQ(row.core ? 5u : 0u, core.size());
        EXPECT_EQ(row.core ? 0u : 5u, Sends().size());
        const auto messages = viewer->ReceivedOf(avcore::Delivery::Kind::kLiveMessage);
        ASSERT_EQ(received + (row.core ? 1 : 0), messages.size());
        if (row.core) {
            EXPECT_EQ(row.name, messages.back().data);
            EXPECT_EQ(core[0].args, core[4].args);  // one id, five sends
        }
    }
    EXPECT_EQ(0, UnInit());
}

}  // namespace
