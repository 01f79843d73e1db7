// The treasure-box service against the loopback platform server: the five requests and the count-down on the manual
// clock through the real timer service.
#include <gtest/gtest.h>

#include "Service/App/IApp.h"
#include "Service/Timer/ITimer.h"
#include "Service/TreasureBox/TreasureBoxService.h"
#include "src/LogCapture.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"
#include "support/ScopedTz.h"

namespace chatroomtest {
namespace {

// Each path serves both as the key given to server.Route and as the filter for RequestsTo and
// LastTo, so a test inspects the very requests its own route answered.
constexpr const char* kSavePath = "/learn/app/clientapi/live/prize/save/receive/address.do";
constexpr const char* kAddressPath = "/learn/app/clientapi/live/prize/receive/lastestAddress.do";
constexpr const char* kResultPath = "/learn/app/clientapi/live/lottery/getLiveTreasureBoxLotteryResult.do";
constexpr const char* kInfoPath = "/learn/app/clientapi/live/lottery/userLotteryInfo.do";

// Begin hooks both count-down events to vectors, so tests compare whole event sequences instead of
// reacting inside handlers. Time moves only when a test advances the clock, and events arrive only
// while the loop is pumped.
class TreasureBoxTest : public ChatRoomServerTest {
protected:
    void SetUp() override {
        ChatRoomServerTest::SetUp();
        AddRow<TreasureBoxService>();
    }
    // Kept apart from SetUp so that a test can prepare first, as the midnight test does with its
    // time zone. Until it has run, box is null and no events are recorded.
    void Begin() {
        // A fatal assertion in a helper returns from that helper only. The wrapper makes Begin
        // stop too, so box is not used after a failed login.
        ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
        box = TreasureBoxService::Create();
        box->CountDownStartEvent += [this](int seconds, int holiday) { started.emplace_back(seconds, holiday); };
        box->CountDownEvent += [this](int seconds, int holiday) { progress.emplace_back(seconds, holiday); };
    }
    void RouteInfo(const char* body) { server.Route("POST", kInfoPath, Reply("0", JsonOf(body))); }
    // RefreshUserLotteryInfo, then waits for its reply to be handled (`replied`: the reply is the platform's JSON;
    // else only for its request).
    void Refresh(bool replied = true) {
        // Counted before the request goes out, so that requests from earlier refreshes cannot
        // satisfy the wait.
        const size_t before = server.RequestsTo(kInfoPath).size();
        // A new capture for each call: the "resp:" line of an earlier refresh must not end this
        // wait. It has to exist before the request is sent.
        LogCapture log;
        box->RefreshUserLotteryInfo();
        ASSERT_TRUE(trdtest::PumpUntil([&] {
            if (!replied) return server.RequestsTo(kInfoPath).size() > before;
            for (const std::string& line : log.Lines()) {
                if (line.find("resp:") != std::string::npos && line.find(kInfoPath) != std::string::npos) return true;
            }
            return false;
        }));
        // The wait ends on a log line or on a request reaching the server, and neither shows that
        // box has finished with the reply. The extra pumps let queued work run before the caller
        // checks events or state.
        for (int i = 0; i < 10; ++i) trdtest::PumpOnce();
    }
    // One second of the count-down: waits for its progress event.
    void Tick() {
        // Waiting for "more than before" returns at the first new event even if one second brings
        // two, as the last second of the count-down does. Exact counts are therefore left to the
        // callers.
        const size_t before = progress.size();
        clock->Advance(1000);
        ASSERT_TRUE(trdtest::PumpUntil([&] { return progress.size() > before; }));
    }

    TreasureBoxService* box = nullptr;
    // Pairs of seconds and holiday type, in order of arrival. They grow for the whole test unless
    // it clears them.
    std::vector<std::pair<int, int>> started;
    std::vector<std::pair<int, int>> progress;
};

// Mixes numbers and strings on purpose of coverage: the string "2" must reach the events as the
// integer 2, and the cases further down swap the forms of the other fields.
constexpr const char* kEligible = R"({"lotteryStatus":1,"attend":"1","userIdentityAttend":1,"holidayType":"2"})";

TEST_F(TreasureBoxTest, TheCountDownTicksFrom299ToZeroThenIsOverAndRefreshesOnlyRepeatTheEnd) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    RouteInfo(kEligible);
    ASSERT_NO_FATAL_FAILURE(Refresh());
    // The start event carries the full 300 seconds, while the first progress event one second
    // later already says 299.
    ASSERT_EQ(started, (std::vector<std::pair<int, int>>{{300, 2}}));
    EXPECT_EQ(box->GetTreasureBoxState(), TreasureBox_CountDown);
    EXPECT_EQ(server.RequestsTo(kInfoPath).back().Query("lotteryType"), "1");

    for (int i = 0; i < 10; ++i) ASSERT_NO_FATAL_FAILURE(Tick());
    // A refresh during the count-down changes nothing and fires nothing.
    ASSERT_NO_FATAL_FAILURE(Refresh());
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(progress.size(), 10u);

    // Continues from the ten ticks above: 290 more make 300, and the last of them reports 0.
    for (int i = 10; i < 300; ++i) ASSERT_NO_FATAL_FAILURE(Tick());
    // Tick may return after the 300th event, so the closing event is awaited separately, without
    // moving the clock again.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return progress.size() == 301; }));
    // Event 0 must be 299 and event 299 must be 0. ASSERT stops at the first mismatch instead of
    // reporting every shifted value after it.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(progress[i], std::make_pair(299 - i, 2)) << i;
    EXPECT_EQ(progress[300], std::make_pair(0, 2));  // the count-down is over
    EXPECT_EQ(box->GetTreasureBoxState(), TreasureBox_CountDownOver);

    // After it, a refresh fires 0 again and starts no timer.
    ASSERT_NO_FATAL_FAILURE(Refresh());
    EXPECT_EQ(progress.size(), 302u);
    EXPECT_EQ(progress.back(), std::make_pair(0, 2));
    EXPECT_EQ(started.size(), 1u);
    // A timer still running would be due within these five seconds, and the pumps below would
    // deliver its events.
    clock->Advance(5000);  // no timer runs any more
    for (int i = 0; i < 20; ++i) trdtest::PumpOnce();
    EXPECT_EQ(progress.size(), 302u);
    // Stopping keeps the state over.
    box->StopTreasureBox();
    EXPECT_EQ(box->GetTreasureBoxState(), TreasureBox_CountDownOver);
}

TEST_F(TreasureBoxTest, StopAndTheDayChangeEndTheTicksAndALaterRefreshRunsOneTimer) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    {
        LogCapture log;
        box->StopTreasureBox();  // no timer: nothing happens
        // With no count-down running, a missing state-change line is the sign that the call did
        // nothing.
        EXPECT_FALSE(log.Contains("TreasureBox state changed")) << log.All();
    }
    RouteInfo(kEligible);
    // The second round starts from the state the first one left, so it also shows that a stopped
    // box can be started again.
    for (const char* stop : {"stop", "day change"}) {
        SCOPED_TRACE(stop);
        started.clear();
        progress.clear();
        ASSERT_NO_FATAL_FAILURE(Refresh());
        ASSERT_EQ(started.size(), 1u);
        for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(Tick());
        {
            // Opened only after the ticks, so that the state change made by the refresh is not
            // captured and a match must come from the stop.
            LogCapture log;
            if (std::string(stop) == "stop") {
                box->StopTreasureBox();
            } else {
                // Fires the event by hand, without moving the clock; the midnight test below
                // reaches the same event through the date check.
                Get<ITimer>()->DayChangedEvent.Fire();
            }
            EXPECT_TRUE(log.Contains("TreasureBox state changed: TreasureBox_CountDown => TreasureBox_NotOpen"))
                << log.All();
        }
        EXPECT_EQ(box->GetTreasureBoxState(), TreasureBox_NotOpen);
        clock->Advance(10'000);
        for (int i = 0; i < 20; ++i) trdtest::PumpOnce();
        EXPECT_EQ(progress.size(), 5u);
    }
    // A later refresh runs exactly one timer: one event a second.
    progress.clear();
    ASSERT_NO_FATAL_FAILURE(Refresh());
    ASSERT_NO_FATAL_FAILURE(Tick());
    ASSERT_NO_FATAL_FAILURE(Tick());
    // A timer left over from either round would add its events here and break the exact comparison
    // with 299 and 298.
    for (int i = 0; i < 20; ++i) trdtest::PumpOnce();
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{299, 2}, {298, 2}}));
}

TEST_F(TreasureBoxTest, TheTimerServicesMidnightCheckStopsTheCountDown) {
    // Local dates in UTC: the manual wall clock starts at 2023-11-14 22:13:20.
    const vktest::ScopedTz zone("UTC");
    ASSERT_NO_FATAL_FAILURE(Begin());
    RouteInfo(kEligible);
    // The timer service checks the date five seconds after start-up and after every half hour from then on.
    Get<IApp>()->StartUpEvent.Fire();
    for (int i = 0; i < 5; ++i) trdtest::PumpOnce();
    // 118 minutes after 22:13:20 is 00:11:20 on the next day. Going in one-minute steps with pumps
    // between them lets the repeated date checks run on the way.
    for (int minute = 0; minute < 118; ++minute) {
        clock->Advance(60'000);
        for (int i = 0; i < 5; ++i) trdtest::PumpOnce();
    }
    // Midnight has passed, but the last check, at 23:43:25, still saw the old date. The count-down
    // can thus start before the day change is noticed.
    ASSERT_NO_FATAL_FAILURE(Refresh());  // 00:11:20
    ASSERT_EQ(started.size(), 1u);
    // The check at 00:13:25 closes the box 125 seconds into the count-down.
    for (int second = 0; second < 200 && box->GetTreasureBoxState() == TreasureBox_CountDown; ++second) {
        const size_t before = progress.size();
        clock->Advance(1000);
        // Either outcome ends the wait, because the second in which the box closes may bring no
        // progress event. The limit of 200 seconds ends the loop if the check never comes, and the
        // state expectation then fails.
        ASSERT_TRUE(trdtest::PumpUntil(
            [&] { return progress.size() > before || box->GetTreasureBoxState() != TreasureBox_CountDown; }));
    }
    EXPECT_EQ(box->GetTreasureBoxState(), TreasureBox_NotOpen);
    // In second 125 the tick and the date check fall due together. If the check runs first there
    // are 124 events, otherwise 125, and both are accepted.
    EXPECT_GE(progress.size(), 124u);
    EXPECT_LE(progress.size(), 125u);
    // Remembered because either count is possible; the checks below are relative to it.
    const size_t ticks = progress.size();
    clock->Advance(10'000);
    for (int i = 0; i < 20; ++i) trdtest::PumpOnce();
    EXPECT_EQ(progress.size(), ticks);
    // A refresh afterwards starts the count-down again with one timer.
    ASSERT_NO_FATAL_FAILURE(Refresh());
    EXPECT_EQ(started.size(), 2u);
    ASSERT_NO_FATAL_FAILURE(Tick());
    for (int i = 0; i < 20; ++i) trdtest::PumpOnce();
    EXPECT_EQ(progress.size(), ticks + 1);
    EXPECT_EQ(progress.back(), std::make_pair(299, 2));
}

TEST_F(TreasureBoxTest, OnlyAnOpenLotteryAndAnEligibleUserStartTheCountDown) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    // The code and message are what the callback must receive, which can differ from what the
    // platform replied.
    struct Case {
        const char* name;
        vktest::ServerReply reply;
        int code;
        const char* message;
        bool open, eligible;
    };
    // Eligibility needs both attend and userIdentityAttend, and is reported apart from the open
    // flag: the closed lottery still yields an eligible user. A positive refusal such as 1003
    // loses its text "busy", a negative one such as -3 keeps its text, and HTTP 500 becomes code
    // 3.
    const std::vector<Case> cases = {
        {"identity not attending", Reply("0", JsonOf(R"({"lotteryStatus":1,"attend":1,"userIdentityAttend":0})")), 0,
         "", true, false},
        {"not attending", Reply("0", JsonOf(R"({"lotteryStatus":"1","attend":0,"userIdentityAttend":"1"})")), 0, "",
         true, false},
        {"lottery closed", Reply("0", JsonOf(R"({"lotteryStatus":2,"attend":1,"userIdentityAttend":1})")), 0, "", false,
         true},
        {"platform refusal", Reply("1003", Json::Value(), "busy"), 1003, "", false, false},
        {"negative code", Reply("-3", Json::Value(), "关闭"), -3, "关闭", false, false},
        {"network", vktest::ServerReply::Text("down", 500), 3, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Route("POST", kInfoPath, c.reply);
        int calls = 0;
        // The callback writes to locals of this loop pass by reference, so the pass must wait for
        // it before going on.
        box->QueryUserLotteryInfo([&](int code, std::string message, bool open, bool eligible, int) {
            ++calls;
            EXPECT_EQ(code, c.code);
            EXPECT_EQ(message, c.message);
            EXPECT_EQ(open, c.open);
            EXPECT_EQ(eligible, c.eligible);
        });
        ASSERT_TRUE(trdtest::PumpUntil([&] { return calls == 1; }));
        // The network case answers with plain text instead of platform JSON, so all cases wait for
        // the request only.
        ASSERT_NO_FATAL_FAILURE(Refresh(false));
        EXPECT_TRUE(started.empty());
        EXPECT_EQ(box->GetTreasureBoxState(), TreasureBox_NotOpen);
    }
}

TEST_F(TreasureBoxTest, PrizesAndAddressesAreReadAndTheAddressTravelsIntactButIsMaskedInTheLog) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    // prizeType, bonusPoint and blessingCardType come as strings and must be read as integers.
    server.Route("POST", kResultPath, Reply("0", JsonOf(R"({"winningStatementId":"w7","prize":{"id":"p1",
        "prizeName":"台灯","prizeType":"2","picUrl":"http://x/p.png","remark":"r","bonusPoint":"150",
        "blessingCardType":"3"}})")));
    int calls = 0;
    box->QueryTreasureBoxLotteryResult([&](int code, std::string, std::string statement, prizeInfo* prize) {
        ++calls;
        EXPECT_EQ(code, 0);
        EXPECT_EQ(statement, "w7");
        // Stops the callback before a null prize is dereferenced; it does not end the test itself.
        ASSERT_NE(prize, nullptr);
        EXPECT_EQ(prize->id, "p1");
        EXPECT_EQ(prize->prizeName, "台灯");
        EXPECT_EQ(prize->prizeType, 2);
        EXPECT_EQ(prize->picUrl, "http://x/p.png");
        EXPECT_EQ(prize->bonusPoint, 150);
        EXPECT_EQ(prize->blessingCardType, 3);
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return calls == 1; }));
    server.Route("POST", kResultPath, Reply("-2", Json::Value(), "已抽过"));
    // On a refusal the callback still runs, with an empty statement and a null prize. The counter
    // goes on across the queries, hence the waits for 1, 2 and 3.
    box->QueryTreasureBoxLotteryResult([&](int code, std::string message, std::string statement, prizeInfo* prize) {
        ++calls;
        EXPECT_EQ(code, -2);
        EXPECT_EQ(message, "已抽过");
        EXPECT_EQ(statement, "");
        EXPECT_EQ(prize, nullptr);
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return calls == 2; }));

    server.Route("POST", kAddressPath, Reply("0", JsonOf(R"({"receiverName":"张三","receiverPhoneNum":"13800000001",
        "receiverAddressArea":"上海","receiverAddressDetail":"一路 1 号"})")));
    box->QueryLastestAddress([&](int code, std::string, winnerInfo* winner) {
        ++calls;
        EXPECT_EQ(code, 0);
        ASSERT_NE(winner, nullptr);
        EXPECT_EQ(winner->receiverName, "张三");
        EXPECT_EQ(winner->receiverPhoneNum, "13800000001");
        EXPECT_EQ(winner->receiverAddressArea, "上海");
        EXPECT_EQ(winner->receiverAddressDetail, "一路 1 号");
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return calls == 3; }));
    EXPECT_FALSE(LastTo(kAddressPath).HasQuery("receiverName"));  // asked without parameters

    // The address arrives intact; a failed save logs its URL without the address.
    const std::vector<std::pair<std::string, std::string>> address = {{"id", "w7&x=1"},
                                                                      {"receiverName", "李四&name=x"},
                                                                      {"receiverPhoneNum", "13911112222"},
                                                                      {"receiverAddressArea", "北京 朝阳"},
                                                                      {"receiverAddressDetail", "某路=9号"}};
    // The values hold &, = and a space, so a missing escape would split or cut a parameter and the
    // comparison below would fail.
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        server.Route("POST", kSavePath,
                     fail ? vktest::ServerReply::Text("down", 500) : Reply("0", Json::Value(), "ok"));
        LogCapture log;
        sessiontest::Result r;
        box->SaveReceiveAddress(address[0].second, address[1].second, address[2].second, address[3].second,
                                address[4].second, sessiontest::Into(r));
        ASSERT_TRUE(Wait(r));
        EXPECT_EQ(r.code, fail ? 3 : 0);
        // The text is empty in both passes, even though the successful reply carries "ok".
        EXPECT_EQ(r.text, "");
        // Keeps just the address parameters, in the order they were sent, so the comparison also
        // catches swapped or repeated ones while ignoring the other parameters.
        std::vector<std::pair<std::string, std::string>> sent;
        for (const auto& [key, value] : LastTo(kSavePath).query) {
            for (const auto& expected : address) {
                if (expected.first == key) sent.emplace_back(key, value);
            }
        }
        EXPECT_EQ(sent, address);
        if (fail) {
            // Shows that the URL was logged at all; otherwise the absence checks below would pass
            // on an empty log.
            EXPECT_TRUE(log.Contains("receiverPhoneNum=")) << log.All();
            // The phone number stands as it is, while the other entries are the percent-encoded
            // beginnings of the name, area and detail, the form they would have in a logged URL.
            for (const char* clear : {"13911112222", "%E6%9D%8E%E5%9B%9B", "%E5%8C%97%E4%BA%AC", "%E6%9F%90"}) {
                EXPECT_FALSE(log.Contains(clear)) << clear << "\n" << log.All();
            }
        }
    }
}

}  // namespace
}  // namespace chatroomtest
